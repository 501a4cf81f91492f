// Linked into every test program: before the process ends, the pool's speculative work left by
// the last test (decodings the search turned out not to need) is let finish, as the window and
// the command line do at their end, so that it does not meet the static objects being torn down.
#include <chrono>

#include <gtest/gtest.h>

#include "motor/paralelo/agenda.hpp"

namespace {

class FimDoProcesso : public ::testing::Environment {
public:
    void TearDown() override { (void)extrator::Agenda::esperar_todas(std::chrono::seconds(30)); }
};

[[maybe_unused]] const auto* const registrado = ::testing::AddGlobalTestEnvironment(new FimDoProcesso);

} // namespace
