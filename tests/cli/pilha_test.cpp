// The stack of the error report belongs to the failure reported: whatever other threads, or
// this one, throw between the failure's throw and its report, as the pool's workers do while
// a run fails, the report shows the failure's own throw site.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/diagnostico.hpp"

namespace extrator::teste_pilha {
namespace {

[[gnu::noinline]] void lancar_a_falha_relatada() {
    throw std::runtime_error("a falha relatada");
}

[[gnu::noinline]] void lancar_inteiro_relatado() {
    throw 42;
}

[[gnu::noinline]] void lancar_ruido(int i) {
    if (i % 2) throw std::logic_error("ruído");
    throw i;
}

// Failures thrown and caught at once, on this thread and on others, many more than a record of
// the latest throws could hold.
void lancar_muitas_outras() {
    auto lancar_e_pegar = [] {
        for (int i = 0; i < 1500; ++i) {
            try {
                lancar_ruido(i);
            } catch (...) {
            }
        }
    };
    std::vector<std::thread> fios;
    for (int f = 0; f < 4; ++f) fios.emplace_back(lancar_e_pegar);
    lancar_e_pegar();
    for (std::thread& fio : fios) fio.join();
}

std::exception_ptr capturar(void (*lancar)()) {
    try {
        lancar();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// The stack's frames up to the test's body, without the throw hook a sanitizer shows on top.
std::string quadros_de_cima(const std::string& diagnostico) {
    const std::size_t inicio = diagnostico.find("\n0# ");
    if (inicio == std::string::npos) return {};
    std::string quadros;
    std::size_t linha = inicio + 1;
    for (int i = 0; i < 3 && linha < diagnostico.size(); ++i) {
        const std::size_t fim = diagnostico.find('\n', linha);
        quadros += diagnostico.substr(linha, fim - linha + 1);
        if (fim == std::string::npos) break;
        linha = fim + 1;
    }
    return quadros;
}

TEST(PilhaDaFalha, ViajaComAExcecaoEntreOutrosLancamentos) {
    struct Caso {
        const char* nome;
        void (*lancar)();
        const char* funcao;  // the throw site: on top of the report's stack
        bool ruido_antes;    // the others are thrown before the failure, which is reported at once
    };
    const Caso casos[] = {
        {"exceção da biblioteca padrão", lancar_a_falha_relatada, "lancar_a_falha_relatada", false},
        {"objeto que não é std::exception", lancar_inteiro_relatado, "lancar_inteiro_relatado", false},
        // After thousands of throws come and gone, a new failure is still recorded.
        {"depois de milhares de outras", lancar_a_falha_relatada, "lancar_a_falha_relatada", true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.ruido_antes) lancar_muitas_outras();
        const std::exception_ptr falha = capturar(caso.lancar);
        if (!caso.ruido_antes) lancar_muitas_outras();
        plataforma::Falha f;
        try {
            std::rethrow_exception(falha);
        } catch (...) {
            f = plataforma::descrever_falha_atual();
        }
        EXPECT_EQ(f.diagnostico.find("indisponível"), std::string::npos) << f.diagnostico;
        EXPECT_NE(f.diagnostico.find("Pilha de chamadas no lançamento:\n0# "), std::string::npos) << f.diagnostico;
        const std::string topo = quadros_de_cima(f.diagnostico);
        EXPECT_NE(topo.find(caso.funcao), std::string::npos) << f.diagnostico;
        EXPECT_EQ(f.diagnostico.find("lancar_ruido"), std::string::npos) << f.diagnostico;
    }
}

// A failure met on a worker and reported on the thread that waits for it, while the other
// workers go on throwing: the report's stack is the worker's throw site.
TEST(PilhaDaFalha, FalhaDeOutroFioRelatadaDepoisDeOutrosLancamentos) {
    std::exception_ptr falha;
    std::thread([&] { falha = capturar(lancar_a_falha_relatada); }).join();
    lancar_muitas_outras();
    plataforma::Falha f;
    try {
        std::rethrow_exception(falha);
    } catch (...) {
        f = plataforma::descrever_falha_atual();
    }
    EXPECT_NE(quadros_de_cima(f.diagnostico).find("lancar_a_falha_relatada"), std::string::npos) << f.diagnostico;
}

} // namespace
} // namespace extrator::teste_pilha
