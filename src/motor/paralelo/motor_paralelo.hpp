#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "motor/motor.hpp"

namespace extrator {

// Decodes variants on a pool of threads and works ahead on what the search is likely to
// need next: the later zoom steps of the page, its embedded images and the next pages.
// `trabalhadores` 0 means every hardware thread; `disponivel` is the memory the machine had
// when the scan began, and `memoria_livre` tells what it has free as the scan goes: half of
// the smaller, counting what the pool holds, bounds what the pool runs and keeps. Once
// `parada` is set, a wait of the search ends with DecodificacaoCancelada, and so does a
// variant the search decodes itself, inside the detector.
std::unique_ptr<Motor> novo_motor_paralelo(int trabalhadores, std::uint64_t disponivel,
                                           std::function<std::uint64_t()> memoria_livre,
                                           const std::atomic<bool>* parada = nullptr);

} // namespace extrator
