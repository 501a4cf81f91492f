#pragma once
#include <cstdint>
#include <memory>

#include "scan/motor.hpp"

namespace extrator {

// Decodes variants on a pool of threads and works ahead on what the search is likely to
// need next: the later zoom steps of the page, its embedded images and the next pages.
// `trabalhadores` 0 means every hardware thread; `disponivel` is the memory the machine had
// when the scan began, half of which bounds the work in flight.
std::unique_ptr<Motor> novo_motor_paralelo(int trabalhadores, std::uint64_t disponivel);

} // namespace extrator
