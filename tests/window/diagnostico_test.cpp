// The diagnostic text of the error report: kind, message and the stack of the throw site.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <thread>

#include "plataforma/diagnostico.hpp"
#include "busca/erros.hpp"

namespace extrator::teste_diagnostico {

using extrator::ErroLegivel;
using extrator::MSG_PDF_DANIFICADO;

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

// The top frame of the stack in a diagnostic. A sanitizer intercepts the throw and the stack
// walk, and then the hook that records the throw shows as the first frame: it is skipped.
std::string primeiro_quadro(const std::string& diagnostico) {
    std::size_t inicio = diagnostico.find("\n0# ");
    if (inicio == std::string::npos) return {};
    ++inicio;
    std::size_t fim = diagnostico.find('\n', inicio);
    std::string quadro = diagnostico.substr(inicio, fim - inicio);
    if (quadro.find("__cxa_throw") != std::string::npos && fim != std::string::npos) {
        const std::size_t seguinte = diagnostico.find('\n', fim + 1);
        quadro = diagnostico.substr(fim + 1, seguinte - fim - 1);
    }
    return quadro;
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
        EXPECT_NE(primeiro_quadro(f.diagnostico).find(caso.funcao), std::string::npos) << f.diagnostico;
        EXPECT_EQ(f.diagnostico.find("interno"), std::string::npos);
    }
}

// A library's failure, wrapped by the search in one for the person, as the scan does.
struct ErroDaBiblioteca : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[gnu::noinline]] void lancar_da_biblioteca() {
    throw ErroDaBiblioteca("no objects found");
}

[[gnu::noinline]] void lancar_aninhado() {
    try {
        lancar_da_biblioteca();
    } catch (...) {
        std::throw_with_nested(ErroLegivel(MSG_PDF_DANIFICADO));
    }
}

// Three levels: the person's message over an intermediate one over the library's.
[[gnu::noinline]] void lancar_aninhado_duas_vezes() {
    try {
        try {
            lancar_da_biblioteca();
        } catch (...) {
            std::throw_with_nested(std::runtime_error("ao abrir o documento"));
        }
    } catch (...) {
        std::throw_with_nested(ErroLegivel(MSG_PDF_DANIFICADO));
    }
}

// The library's failure met on a worker thread, wrapped on the thread that reports it.
[[gnu::noinline]] void lancar_aninhado_de_outro_fio() {
    std::exception_ptr capturada;
    std::thread([&] {
        try {
            lancar_da_biblioteca();
        } catch (...) {
            capturada = std::current_exception();
        }
    }).join();
    try {
        std::rethrow_exception(capturada);
    } catch (...) {
        std::throw_with_nested(ErroLegivel(MSG_PDF_DANIFICADO));
    }
}

[[gnu::noinline]] void lancar_aninhado_sem_mensagem() {
    try {
        throw 7;
    } catch (...) {
        std::throw_with_nested(ErroLegivel(MSG_PDF_DANIFICADO));
    }
}

TEST(Diagnostico, FalhaAninhadaMostraAMensagemDeForaEAFalhaDeDentro) {
    struct Caso {
        void (*lancar)();
        std::string tipo;
        std::string mensagem_interna;
        std::string funcao;  // the innermost throw: on top of the stack
    };
    const std::string biblioteca = "extrator::teste_diagnostico::ErroDaBiblioteca";
    const Caso casos[] = {
        {lancar_aninhado, biblioteca, "no objects found", "lancar_da_biblioteca"},
        {lancar_aninhado_duas_vezes, biblioteca, "no objects found", "lancar_da_biblioteca"},
        {lancar_aninhado_de_outro_fio, biblioteca, "no objects found", "lancar_da_biblioteca"},
        {lancar_aninhado_sem_mensagem, "int", "Falha sem mensagem do tipo int.", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.mensagem_interna + " " + caso.funcao);
        const plataforma::Falha f = descrever(caso.lancar);
        EXPECT_EQ(f.mensagem, MSG_PDF_DANIFICADO);
        EXPECT_EQ(f.tipo, caso.tipo);
        const std::string inicio = "Tipo: " + caso.tipo + "\nMensagem: " + caso.mensagem_interna +
                                   "\nPilha de chamadas no lançamento:\n0# ";
        EXPECT_EQ(f.diagnostico.substr(0, inicio.size()), inicio) << f.diagnostico;
        if (!caso.funcao.empty())
            EXPECT_NE(primeiro_quadro(f.diagnostico).find(caso.funcao), std::string::npos) << f.diagnostico;
        EXPECT_EQ(f.diagnostico.find(MSG_PDF_DANIFICADO), std::string::npos) << f.diagnostico;
    }
}

[[gnu::noinline]] void lancar_bytes_invalidos() {
    throw std::runtime_error("nome \xE7\xE3o: \xFF fim \xE2\x82");
}

TEST(Diagnostico, MensagemQueNaoEhUTF8FicaVisivel) {
    const plataforma::Falha f = descrever(lancar_bytes_invalidos);
    // One replacement character per stray byte; the rest as it was.
    const std::string visivel = "nome \uFFFD\uFFFDo: \uFFFD fim \uFFFD\uFFFD";
    EXPECT_EQ(f.mensagem, visivel);
    EXPECT_EQ(f.diagnostico.rfind("Tipo: std::runtime_error\nMensagem: " + visivel + "\n", 0), 0u) << f.diagnostico;
}

} // namespace extrator::teste_diagnostico
