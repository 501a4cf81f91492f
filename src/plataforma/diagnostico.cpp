#include "plataforma/diagnostico.hpp"

#include <exception>
#include <typeinfo>

#include <boost/core/demangle.hpp>

#include "plataforma/plataforma.hpp"
#include "plataforma/utf8.hpp"

namespace extrator::plataforma {

namespace {

// One failure of the chain: its type, its message, and the failure itself, by which its
// throw site is known.
struct Elo {
    std::string tipo = "desconhecido";
    std::string mensagem;
    std::exception_ptr falha;
    std::exception_ptr aninhada;  // the failure nested inside it, if any
};

// The failure being handled, read inside a catch block.
Elo ler_atual() {
    Elo elo;
    elo.falha = std::current_exception();
    try {
        throw;
    } catch (const std::exception& e) {
        elo.tipo = boost::core::demangle(typeid(e).name());
        elo.mensagem = e.what();
        if (const auto* n = dynamic_cast<const std::nested_exception*>(&e)) elo.aninhada = n->nested_ptr();
    } catch (...) {
        if (const std::type_info* t = tipo_da_excecao_atual()) {
            elo.tipo = boost::core::demangle(t->name());
        }
        elo.mensagem = "Falha sem mensagem do tipo " + elo.tipo + ".";
    }
    return elo;
}

Elo ler(const std::exception_ptr& falha) {
    try {
        std::rethrow_exception(falha);
    } catch (...) {
        return ler_atual();
    }
}

} // namespace

Falha descrever_falha_atual() {
    Elo externa = ler_atual();
    Elo interna = externa;
    // A chain is short; the bound only guards against a failure nested in itself.
    for (int i = 0; i < 32 && interna.aninhada; ++i) interna = ler(interna.aninhada);
    const std::string pilha = pilha_do_lancamento(interna.falha);

    Falha falha;
    falha.mensagem = utf8_saneado(externa.mensagem);
    falha.tipo = utf8_saneado(interna.tipo);
    falha.diagnostico = "Tipo: " + falha.tipo + "\n" + "Mensagem: " + utf8_saneado(interna.mensagem) + "\n";
    if (pilha.empty()) {
        falha.diagnostico += "Pilha de chamadas: indisponível.\n";
    } else {
        falha.diagnostico += pilha_vista_no_lancamento() ? "Pilha de chamadas no lançamento:\n"
                                                         : "Pilha de chamadas no tratamento:\n";
        falha.diagnostico += utf8_saneado(pilha);
    }
    return falha;
}

} // namespace extrator::plataforma
