// The diagnostic text of the error report: kind, message and the stack of the throw site.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <thread>

#include "plataforma/diagnostico.hpp"

namespace extrator::teste_diagnostico {

struct ErroDoTeste : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[gnu::noinline]] void lancar_runtime_error() {
    throw std::runtime_error("falhou aqui");
}

[[gnu::noinline]] void lancar_erro_proprio() {
    throw ErroDoTeste("erro próprio");
}

[[gnu::noinline]] void lancar_inteiro() {
    throw 42;
}

// While the failure unwinds, a destructor throws and catches one of its own.
struct LancaAoSair {
    ~LancaAoSair() {
        try {
            throw std::logic_error("interno");
        } catch (const std::exception&) {
        }
    }
};
[[gnu::noinline]] void lancar_com_outro_no_caminho() {
    LancaAoSair s;
    throw std::out_of_range("fora do intervalo");
}

[[gnu::noinline]] void lancar_em_outro_fio() {
    std::exception_ptr capturada;
    std::thread([&] {
        try {
            lancar_erro_proprio();
        } catch (...) {
            capturada = std::current_exception();
        }
    }).join();
    std::rethrow_exception(capturada);
}

plataforma::Falha descrever(void (*lancar)()) {
    try {
        lancar();
    } catch (...) {
        return plataforma::descrever_falha_atual();
    }
    return {};
}

TEST(Diagnostico, TipoMensagemEPilhaDoLancamento) {
    struct Caso {
        void (*lancar)();
        std::string tipo;
        std::string mensagem;
        std::string funcao;  // where it was thrown: must be on the stack
    };
    const Caso casos[] = {
        {lancar_runtime_error, "std::runtime_error", "falhou aqui", "lancar_runtime_error"},
        {lancar_erro_proprio, "extrator::teste_diagnostico::ErroDoTeste", "erro próprio", "lancar_erro_proprio"},
        {lancar_inteiro, "int", "Falha sem mensagem do tipo int.", "lancar_inteiro"},
        {lancar_com_outro_no_caminho, "std::out_of_range", "fora do intervalo", "lancar_com_outro_no_caminho"},
        {lancar_em_outro_fio, "extrator::teste_diagnostico::ErroDoTeste", "erro próprio", "lancar_erro_proprio"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.funcao);
        const plataforma::Falha f = descrever(caso.lancar);
        EXPECT_EQ(f.mensagem, caso.mensagem);
        const std::string inicio = "Tipo: " + caso.tipo + "\nMensagem: " + caso.mensagem +
                                   "\nPilha de chamadas no lançamento:\n0# ";
        EXPECT_EQ(f.diagnostico.substr(0, inicio.size()), inicio) << f.diagnostico;
        EXPECT_TRUE(f.diagnostico.ends_with("\n"));
        // The throw site's function is on top, not the handler's.
        const std::size_t primeira = f.diagnostico.find("\n0# ");
        const std::size_t fim = f.diagnostico.find('\n', primeira + 1);
        EXPECT_NE(f.diagnostico.substr(primeira, fim - primeira).find(caso.funcao), std::string::npos)
            << f.diagnostico;
        EXPECT_EQ(f.diagnostico.find("interno"), std::string::npos);
    }
}

} // namespace extrator::teste_diagnostico
