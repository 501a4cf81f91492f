#pragma once
#include <cstdint>

namespace extrator::plataforma {

// Bytes of memory the machine can hand out now without swapping, within this process's
// memory limit if it has one.
std::uint64_t memoria_disponivel();

// Gives the system back the memory the process freed but its allocator still keeps: each of
// the pool's threads allocates from an arena of its own, and the freed pictures of one
// document would stay there, unused, for the rest of the process. Nothing where the platform
// has no such call.
void devolver_memoria_livre();

// Makes large blocks (pictures, pixmaps, decoded images) go back to the system as soon as
// they are freed. glibc otherwise learns to keep blocks of up to 32 MB in each thread's arena
// once one of that size has been freed, and with a pool of threads the memory the process
// holds grows well past what it uses. Nothing where the platform has no such setting.
void preparar_alocacao_de_blocos_grandes();

}  // namespace extrator::plataforma
