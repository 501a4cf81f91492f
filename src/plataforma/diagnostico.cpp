#include "plataforma/diagnostico.hpp"

#include <exception>
#include <typeinfo>

#include <boost/core/demangle.hpp>

#include "plataforma/plataforma.hpp"

namespace extrator::plataforma {

Falha descrever_falha_atual() {
    Falha falha;
    std::string tipo = "desconhecido";
    const void* objeto = nullptr;
    try {
        throw;
    } catch (const std::exception& e) {
        tipo = boost::core::demangle(typeid(e).name());
        falha.mensagem = e.what();
        objeto = dynamic_cast<const void*>(&e);
    } catch (...) {
        if (const std::type_info* t = tipo_da_excecao_atual()) {
            tipo = boost::core::demangle(t->name());
        }
        falha.mensagem = "Falha sem mensagem do tipo " + tipo + ".";
    }
    std::string pilha = pilha_do_lancamento(objeto);
    falha.diagnostico = "Tipo: " + tipo + "\n" + "Mensagem: " + falha.mensagem + "\n";
    if (pilha.empty()) {
        falha.diagnostico += "Pilha de chamadas: indisponível.\n";
    } else {
        falha.diagnostico += pilha_vista_no_lancamento() ? "Pilha de chamadas no lançamento:\n"
                                                                      : "Pilha de chamadas no tratamento:\n";
        falha.diagnostico += pilha;
    }
    return falha;
}

} // namespace extrator::plataforma
