#pragma once
// The record of where each failure was thrown, kept with the failure itself: the throw hook of
// the platform layer records the return addresses of every throw under the thrown object, and
// the record lasts exactly as long as the object. A failure handed from a worker to the thread
// that reports it (std::exception_ptr) keeps its record however many throws other threads make
// meanwhile. Both platforms' C++ runtime is GCC's (the Itanium C++ ABI), which this relies on.
#include <array>
#include <exception>

namespace extrator::plataforma {

// Return addresses at a throw site, innermost first, as the platform captured them.
struct EnderecosDoLancamento {
    std::array<void*, 64> enderecos{};
    int quantos = 0;
};

// The object's destructor as the runtime is to call it from now on (in place of `destrutor`,
// which may be null): it ends the record, then destroys the object. Called by the throw hook,
// before the throw itself; fixed-size, no allocation. When every place is taken by a live
// failure, nothing is recorded and `destrutor` comes back unchanged.
using Destrutor = void (*)(void*);
Destrutor registrar_lancamento(void* objeto, Destrutor destrutor, const EnderecosDoLancamento& pilha);

// The addresses recorded at the throw of the failure; none (quantos 0) when it was not seen
// thrown (std::make_exception_ptr, a throw the hook does not see) or when `falha` is empty.
EnderecosDoLancamento lancamento_de(const std::exception_ptr& falha);

} // namespace extrator::plataforma
