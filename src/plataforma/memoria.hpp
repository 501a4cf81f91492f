#pragma once
#include <cstddef>
#include <cstdint>

namespace extrator::plataforma {

// Bytes of memory the machine can hand out now without swapping, within this process's
// memory limit if it has one.
std::uint64_t memoria_disponivel();

// Bytes the process may still allocate before its allocations start failing: what its
// address-space and data limits leave (ulimit -v, ulimit -d) on Linux; the commit limit and a
// job object's limits on Windows. Past it nothing is killed, every allocation fails instead, so
// it bounds how much work runs at once rather than what one picture may take. The largest
// number where there is no such limit.
std::uint64_t memoria_alocavel();

// Gives the system back the memory the process freed but its allocator still keeps: each of
// the pool's threads allocates from an arena of its own, and the freed pictures of one
// document would stay there, unused, for the rest of the process. Nothing where the platform
// has no such call.
void devolver_memoria_livre();
// How many times the process has called it (each call walks the whole heap).
std::uint64_t devolucoes_de_memoria();

// Makes large blocks (pictures, pixmaps, decoded images) go back to the system as soon as
// they are freed. glibc otherwise learns to keep blocks of up to 32 MB in each thread's arena
// once one of that size has been freed, and with a pool of threads the memory the process
// holds grows well past what it uses. Nothing where the platform has no such setting.
void preparar_alocacao_de_blocos_grandes();

// From this size on a block is large: once preparar_alocacao_de_blocos_grandes has run, it gets
// a mapping of its own from the system.
inline constexpr std::size_t BLOCO_GRANDE = std::size_t{4} << 20;

// A block of `bytes` (at least BLOCO_GRANDE) that starts on a huge page and asks the system to
// back it with huge pages when first touched: a 100 MB picture is then 50 page faults instead
// of 25,000, so the threads spend less time zeroing pages one at a time and waiting for each
// other's faults and unmaps. Null when there is no memory. Give it back with
// liberar_bloco_grande. Where the platform has no huge pages it is an ordinary aligned block.
void* alocar_bloco_grande(std::size_t bytes);
void liberar_bloco_grande(void* bloco) noexcept;

}  // namespace extrator::plataforma
