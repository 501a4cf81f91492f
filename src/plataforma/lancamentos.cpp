#include "plataforma/lancamentos.hpp"

#include <cstring>
#include <mutex>

namespace extrator::plataforma {

namespace {

// One live failure's record; a free place has no object.
struct Registro {
    void* objeto = nullptr;
    Destrutor destrutor = nullptr;
    EnderecosDoLancamento pilha;
};

// Failures live from their throw to the end of their last handler or std::exception_ptr: a
// run holds a few at a time (one per worker result that failed), far fewer than this.
constexpr int VAGAS = 1024;
std::mutex guarda;
std::array<Registro, VAGAS> registros;
int cursor = 0;  // where the search for a free place starts: past the one taken last

// What the runtime calls when the failure's last reference goes.
void destruir(void* objeto) {
    Destrutor original = nullptr;
    {
        std::lock_guard trava(guarda);
        for (Registro& r : registros) {
            if (r.objeto == objeto) {
                original = r.destrutor;
                r = Registro{};
                break;
            }
        }
    }
    if (original != nullptr) original(objeto);
}

// GCC's std::exception_ptr is the address of the thrown object, the one __cxa_throw is given.
const void* objeto_de(const std::exception_ptr& falha) {
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    const void* objeto = nullptr;
    std::memcpy(&objeto, static_cast<const void*>(&falha), sizeof objeto);
    return objeto;
}

} // namespace

Destrutor registrar_lancamento(void* objeto, Destrutor destrutor, const EnderecosDoLancamento& pilha) {
    std::lock_guard trava(guarda);
    for (int k = 0; k < VAGAS; ++k) {
        Registro& r = registros[(cursor + k) % VAGAS];
        if (r.objeto != nullptr) continue;
        r.objeto = objeto;
        r.destrutor = destrutor;
        r.pilha = pilha;
        cursor = (cursor + k + 1) % VAGAS;
        return destruir;
    }
    return destrutor;
}

EnderecosDoLancamento lancamento_de(const std::exception_ptr& falha) {
    const void* objeto = objeto_de(falha);
    if (objeto == nullptr) return {};
    std::lock_guard trava(guarda);
    for (const Registro& r : registros)
        if (r.objeto == objeto) return r.pilha;
    return {};
}

} // namespace extrator::plataforma
