#pragma once
#include <cstdint>

namespace extrator::plataforma {

// Bytes of memory the machine can hand out now without swapping, within this process's
// memory limit if it has one.
std::uint64_t memoria_disponivel();

}  // namespace extrator::plataforma
