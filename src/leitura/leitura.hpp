#pragma once
// What decoding one variant of a picture came to, as a value: the texts it read (none: no
// code there), or a failure of its kind. A reading is made where the decoding ran, on whatever
// thread, and handed over whole; who asked decides what a failure means: the search ends the
// document on it, the parallel engine redoes work of its own that ran out of memory or was
// given up.
#include <exception>
#include <utility>

#include "leitura/texto.hpp"

namespace extrator {

struct Leitura {
    enum class Falha {
        nenhuma,
        memoria,    // memory ran out (std::bad_alloc, OpenCV's out-of-memory): says nothing of the picture
        cancelada,  // given up on request (DecodificacaoCancelada): no answer at all
        outra,      // anything else the decoding threw (the detector could not be made)
    };
    TextosLidos textos;
    Falha falha = Falha::nenhuma;
    std::exception_ptr erro;  // the failure itself, for the report; null when there is none

    // The failure being handled, by its kind.
    static Leitura da_falha(std::exception_ptr erro);
    // Whether the decoding ended in an answer: some texts or none.
    bool respondida() const { return falha == Falha::nenhuma; }
    // The texts; a failure is thrown again.
    TextosLidos textos_ou_falha() &&;
};

// Calls `decodificar` (which returns the texts read) and makes its outcome a reading.
template <typename Decodificar>
Leitura ler(Decodificar&& decodificar) {
    try {
        return Leitura{std::forward<Decodificar>(decodificar)(), Leitura::Falha::nenhuma, nullptr};
    } catch (...) {
        return Leitura::da_falha(std::current_exception());
    }
}

} // namespace extrator
