// The pool's admission and ordering rules, with made-up task sizes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "motor/paralelo/agenda.hpp"
#include "pdf/alocador.hpp"
#include "pdf/mupdf.hpp"

using namespace extrator;

namespace {

auto grupo(int nivel = GrupoTarefas::NECESSARIO, int pagina = 0) {
    return std::make_shared<GrupoTarefas>(nivel, pagina);
}

// Counts how many tasks run at once.
struct Concorrencia {
    std::atomic<int> agora{0};
    std::atomic<int> maximo{0};
    std::atomic<int> feitas{0};
    void tarefa() {
        const int n = ++agora;
        int m = maximo.load();
        while (n > m && !maximo.compare_exchange_weak(m, n)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --agora;
        ++feitas;
    }
};

} // namespace

TEST(Agenda, TarefasQueNaoCabemJuntasNoOrcamentoRodamUmaDeCadaVez) {
    Concorrencia c;
    {
        Agenda agenda(4, 100);
        for (int i = 0; i < 12; ++i)
            agenda.enviar(grupo(), 1, 60, [&](int) { c.tarefa(); });
        agenda.esperar_ociosa();
        EXPECT_LE(agenda.pico_em_uso(), 100u);
    }
    EXPECT_EQ(c.feitas, 12);
    EXPECT_EQ(c.maximo, 1);
}

TEST(Agenda, TarefasPequenasUsamTodosOsTrabalhadores) {
    Concorrencia c;
    Agenda agenda(4, 1000);
    std::promise<void> solta;
    std::shared_future<void> sinal = solta.get_future().share();
    std::atomic<int> esperando{0};
    for (int i = 0; i < 4; ++i)
        agenda.enviar(grupo(), 1, 100, [&](int) {
            ++esperando;
            sinal.wait();
        });
    while (esperando < 4)
        std::this_thread::yield();
    EXPECT_EQ(agenda.pico_em_uso(), 400u);
    solta.set_value();
    agenda.esperar_ociosa();
}

TEST(Agenda, TarefaMaiorQueOOrcamentoRodaSozinha) {
    Concorrencia c;
    Agenda agenda(3, 100);
    for (int i = 0; i < 4; ++i)
        agenda.enviar(grupo(), 1, 500, [&](int) { c.tarefa(); });
    agenda.esperar_ociosa();
    EXPECT_EQ(c.feitas, 4);
    EXPECT_EQ(c.maximo, 1);
}

// With one worker held busy, the queue's order shows: needed before speculative, earlier
// pages first, costlier first within a page; a group raised while waiting moves up, and a
// cancelled one never runs.
TEST(Agenda, OrdemDePrioridadeEGruposCanceladosOuPromovidos) {
    Agenda agenda(1, 1000);
    std::promise<void> solta;
    std::atomic<bool> ocupado{false};
    agenda.enviar(grupo(), 1, 1, [&, f = solta.get_future().share()](int) {
        ocupado = true;
        f.wait();
    });
    while (!ocupado)
        std::this_thread::yield();

    std::vector<std::string> ordem;
    auto anotar = [&](std::string nome) { return [&ordem, nome](int) { ordem.push_back(nome); }; };
    auto especulativo_p0 = grupo(GrupoTarefas::ESPECULATIVO, 0);
    auto promovido = grupo(GrupoTarefas::ESPECULATIVO, 0);
    auto cancelado = grupo(GrupoTarefas::NECESSARIO, 0);
    agenda.enviar(especulativo_p0, 5, 1, anotar("especulativo"));
    agenda.enviar(grupo(GrupoTarefas::NECESSARIO, 1), 9, 1, anotar("necessario-p1"));
    agenda.enviar(grupo(GrupoTarefas::NECESSARIO, 0), 1, 1, anotar("necessario-p0-barato"));
    agenda.enviar(grupo(GrupoTarefas::NECESSARIO, 0), 7, 1, anotar("necessario-p0-caro"));
    agenda.enviar(promovido, 1, 1, anotar("promovido"));
    agenda.enviar(cancelado, 100, 1, anotar("cancelado"));
    promovido->nivel = GrupoTarefas::NECESSARIO;
    cancelado->cancelado = true;
    agenda.reavaliar();

    solta.set_value();
    agenda.esperar_ociosa();
    EXPECT_EQ(ordem, (std::vector<std::string>{"necessario-p0-caro", "necessario-p0-barato", "promovido",
                                               "necessario-p1", "especulativo"}));
}

// Two documents on the pool at once, the first one ending as the next begins: the first one's
// needed work runs first, then the next one's needed work, whatever its pages, and only then
// speculation, again the first document's before the next one's.
TEST(Agenda, DoisDocumentosOPrimeiroNecessarioAntesDoSeguinteEDaEspeculacao) {
    Agenda agenda(1, 1000);
    std::promise<void> solta;
    std::atomic<bool> ocupado{false};
    agenda.enviar(grupo(), 1, 1, [&, f = solta.get_future().share()](int) {
        ocupado = true;
        f.wait();
    });
    while (!ocupado)
        std::this_thread::yield();

    const std::uint64_t atual = Agenda::novo_documento();
    const std::uint64_t seguinte = Agenda::novo_documento();
    EXPECT_LT(atual, seguinte);
    std::vector<std::string> ordem;
    auto anotar = [&](std::string nome) { return [&ordem, nome](int) { ordem.push_back(nome); }; };
    auto de = [](std::uint64_t documento, int nivel, int pagina) {
        return std::make_shared<GrupoTarefas>(nivel, pagina, 0, documento);
    };
    // Sent in the worst order: the next document's work first, on earlier pages, costlier.
    agenda.enviar(de(seguinte, GrupoTarefas::ESPECULATIVO, 0), 9, 1, anotar("seguinte-especulativo"));
    agenda.enviar(de(seguinte, GrupoTarefas::NECESSARIO, 0), 9, 1, anotar("seguinte-necessario"));
    agenda.enviar(de(atual, GrupoTarefas::ESPECULATIVO, 7), 9, 1, anotar("atual-especulativo"));
    agenda.enviar(de(atual, GrupoTarefas::NECESSARIO, 7), 1, 1, anotar("atual-necessario"));
    auto promovido = de(seguinte, GrupoTarefas::ESPECULATIVO, 1);
    agenda.enviar(promovido, 1, 1, anotar("seguinte-promovido"));
    promovido->nivel = GrupoTarefas::NECESSARIO;
    agenda.reavaliar();

    solta.set_value();
    agenda.esperar_ociosa();
    EXPECT_EQ(ordem, (std::vector<std::string>{"atual-necessario", "seguinte-necessario", "seguinte-promovido",
                                               "atual-especulativo", "seguinte-especulativo"}));
}

// Pictures the engine keeps between tasks count against the budget: speculation waits for
// room, while needed work runs alone rather than never; a cancelled task that held the last
// reference to a reservation gives it back without blocking the pool.
TEST(Agenda, ReservasContamNoOrcamento) {
    Agenda agenda(2, 100);
    auto reserva = std::make_shared<Agenda::Reserva>(agenda.reservar(80));
    EXPECT_EQ(agenda.em_uso(), 80u);
    EXPECT_TRUE(agenda.cabe(20));
    EXPECT_FALSE(agenda.cabe(21));

    std::atomic<bool> especulativa{false}, necessaria{false};
    agenda.enviar(grupo(GrupoTarefas::ESPECULATIVO), 1, 30, [&](int) { especulativa = true; });
    agenda.enviar(grupo(GrupoTarefas::NECESSARIO, 1), 1, 30, [&](int) { necessaria = true; });
    auto cancelado = grupo(GrupoTarefas::ESPECULATIVO);
    agenda.enviar(cancelado, 1, 30, [r = std::move(reserva)](int) {});
    const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!necessaria && std::chrono::steady_clock::now() < ate)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(necessaria);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(especulativa);
    EXPECT_LE(agenda.pico_em_uso(), 110u);

    // Dropping the cancelled task frees its reservation, and the speculation fits.
    cancelado->cancelado = true;
    agenda.reavaliar();
    ASSERT_TRUE(agenda.esperar_ociosa(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_TRUE(especulativa);
    EXPECT_EQ(agenda.em_uso(), 0u);
}

// A needed task that will send tasks of its own keeps that many workers from speculation, so
// what it sends finds them idle; a promise of speculative or cancelled work keeps none.
TEST(Agenda, EspeculacaoDeixaLivresOsTrabalhadoresPrometidos) {
    struct Caso {
        const char* nome;
        int nivel_de_quem_promete;
        bool cancelado;
        int prometidas;
        bool especulacao_roda_junto;
    };
    const Caso casos[] = {
        {"necessaria, promete 2 de 2 livres", GrupoTarefas::NECESSARIO, false, 2, false},
        {"necessaria, promete 1 de 2 livres", GrupoTarefas::NECESSARIO, false, 1, true},
        {"necessaria, nada prometido", GrupoTarefas::NECESSARIO, false, 0, true},
        {"especulativa, promete 2", GrupoTarefas::ESPECULATIVO, false, 2, true},
        {"necessaria cancelada, promete 2", GrupoTarefas::NECESSARIO, true, 2, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Agenda agenda(3, 1000);
        std::promise<void> solta;
        std::shared_future<void> sinal = solta.get_future().share();
        std::atomic<bool> comecou{false}, especulou{false};
        auto quem_promete = grupo(caso.nivel_de_quem_promete);
        agenda.enviar(
            quem_promete, 1, 1,
            [&, sinal](int) {
                comecou = true;
                sinal.wait();
            },
            caso.prometidas);
        const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!comecou && std::chrono::steady_clock::now() < ate)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(comecou);
        // Cancelling a running task's group leaves it running (it stops at its own checks).
        quem_promete->cancelado = caso.cancelado;
        agenda.enviar(grupo(GrupoTarefas::ESPECULATIVO, 1), 1, 1, [&](int) { especulou = true; });
        if (caso.especulacao_roda_junto) {
            while (!especulou && std::chrono::steady_clock::now() < ate)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(especulou);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(especulou);
        }
        solta.set_value();
        ASSERT_TRUE(agenda.esperar_ociosa(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
        EXPECT_TRUE(especulou);  // once the promise is kept, or the promising task ends
    }
}

namespace {

// A running task's work in parts: whoever takes a part runs it, once.
class PartesDeTeste : public Agenda::Oferta {
public:
    PartesDeTeste(int partes, std::uint64_t bytes) : restam_(partes), bytes_(bytes) {}
    bool ajudar() override {
        if (!tomar())
            return false;
        ++pelos_ajudantes;
        fazer();
        return true;
    }
    bool resta_parte() const override { return restam_.load() > 0; }
    std::uint64_t bytes_por_ajudante() const override { return bytes_; }
    // The offering task's own share: the parts no helper took.
    void fazer_as_que_restam() {
        while (tomar())
            fazer();
    }
    std::atomic<int> feitas{0}, pelos_ajudantes{0};

private:
    bool tomar() {
        int r = restam_.load();
        while (r > 0 && !restam_.compare_exchange_weak(r, r - 1)) {
        }
        return r > 0;
    }
    void fazer() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++feitas;
    }
    std::atomic<int> restam_;
    const std::uint64_t bytes_;
};

bool ate_que(const std::function<bool()>& condicao) {
    const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condicao() && std::chrono::steady_clock::now() < ate)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condicao();
}

} // namespace

// Idle workers take parts of a running task's offer; each part runs once, and retirar returns
// only once no helper is in one.
TEST(Agenda, OfertaDeUmaTarefaAjudadaPelosOciosos) {
    Agenda agenda(3, 1000);
    PartesDeTeste partes(40, 1);
    int feitas_ao_retirar = -1;
    bool ajudada = false;
    agenda.enviar(grupo(), 1, 1, [&](int trabalhador) {
        agenda.oferecer(partes, trabalhador);
        ajudada = ate_que([&] { return partes.pelos_ajudantes.load() > 0; });
        partes.fazer_as_que_restam();
        agenda.retirar(partes);
        feitas_ao_retirar = partes.feitas.load();
    });
    ASSERT_TRUE(agenda.esperar_ociosa(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    EXPECT_TRUE(ajudada);
    EXPECT_EQ(feitas_ao_retirar, 40);
    EXPECT_EQ(partes.feitas.load(), 40);
}

// Helping never passes the pool's rules: a cancelled picture gets no help, speculation's offers
// leave the promised workers free, a helper's bytes must fit in the budget; and a task that may
// start goes before the help.
TEST(Agenda, AjudaObedeceAsRegrasDaAgenda) {
    struct Caso {
        const char* nome;
        int nivel;
        bool cancelado;
        int prometidas_por_outra;  // by a needed task running beside it
        std::uint64_t bytes_por_ajudante;
        bool ajudada;
    };
    const Caso casos[] = {
        {"necessária", GrupoTarefas::NECESSARIO, false, 0, 10, true},
        {"especulativa, nada prometido", GrupoTarefas::ESPECULATIVO, false, 0, 10, true},
        {"especulativa, 2 prometidas com 1 livre", GrupoTarefas::ESPECULATIVO, false, 2, 10, false},
        {"necessária, 2 prometidas com 1 livre", GrupoTarefas::NECESSARIO, false, 2, 10, true},
        {"cancelada", GrupoTarefas::NECESSARIO, true, 0, 10, false},
        {"ajudante além do orçamento", GrupoTarefas::NECESSARIO, false, 0, 95, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Agenda agenda(3, 100);
        std::promise<void> solta;
        std::shared_future<void> sinal = solta.get_future().share();
        std::atomic<bool> comecou{false}, pode_oferecer{false}, outra_comecou{false}, ajudada{false};
        PartesDeTeste partes(20, caso.bytes_por_ajudante);
        auto g = grupo(caso.nivel, 1);
        agenda.enviar(g, 1, 10, [&](int trabalhador) {
            comecou = true;
            ate_que([&] { return pode_oferecer.load(); });
            g->cancelado = caso.cancelado;  // the task runs on; its offer is another matter
            agenda.oferecer(partes, trabalhador);
            if (caso.ajudada)
                ate_que([&] { return partes.pelos_ajudantes.load() > 0; });
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ajudada = partes.pelos_ajudantes.load() > 0;
            partes.fazer_as_que_restam();
            agenda.retirar(partes);
        });
        ASSERT_TRUE(ate_que([&] { return comecou.load(); }));
        if (caso.prometidas_por_outra > 0) {
            agenda.enviar(
                grupo(GrupoTarefas::NECESSARIO, 0), 1, 1,
                [&, sinal](int) {
                    outra_comecou = true;
                    sinal.wait();
                },
                caso.prometidas_por_outra);
            ASSERT_TRUE(ate_que([&] { return outra_comecou.load(); }));
        }
        pode_oferecer = true;
        ASSERT_TRUE(ate_que([&] { return partes.feitas.load() == 20; }));
        EXPECT_EQ(ajudada.load(), caso.ajudada);
        solta.set_value();
        ASSERT_TRUE(agenda.esperar_ociosa(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    }

    // A task sent while the workers help starts after their current part, long before the
    // offer runs out.
    Agenda agenda(2, 100);
    PartesDeTeste partes(200, 1);
    std::atomic<bool> restava_ao_comecar{false}, comecou{false};
    agenda.enviar(grupo(), 1, 1, [&](int trabalhador) {
        agenda.oferecer(partes, trabalhador);
        ate_que([&] { return partes.pelos_ajudantes.load() > 0; });
        agenda.enviar(grupo(GrupoTarefas::ESPECULATIVO, 5), 1, 1, [&](int) {
            restava_ao_comecar = partes.resta_parte();
            comecou = true;
        });
        ate_que([&] { return comecou.load(); });
        partes.fazer_as_que_restam();
        agenda.retirar(partes);
    });
    ASSERT_TRUE(agenda.esperar_ociosa(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    EXPECT_TRUE(comecou);
    EXPECT_TRUE(restava_ao_comecar);
}

TEST(Agenda, OrcamentoMudaParaOQueVem) {
    Agenda agenda(1, 10);
    std::atomic<bool> rodou{false};
    agenda.enviar(grupo(GrupoTarefas::ESPECULATIVO), 1, 50, [&](int) { rodou = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(rodou);
    agenda.definir_orcamento(100);
    ASSERT_TRUE(agenda.esperar_ociosa(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_TRUE(rodou);
    EXPECT_EQ(agenda.orcamento(), 100u);
}

namespace {

// Speculative decodings that a scan no longer needed may still run when the tests end; the
// process waits for them before its static objects go.
class EsperarPools : public ::testing::Environment {
public:
    void TearDown() override { Agenda::esperar_todas(std::chrono::minutes(5)); }
};
const auto* const esperar_pools = ::testing::AddGlobalTestEnvironment(new EsperarPools);

} // namespace

// A reservation for work done ahead is refused past the budget, counting what runs, what is
// reserved and what MuPDF holds for work done ahead; the comprometido figure MuPDF's
// allocator reads follows the reservations.
TEST(Agenda, ReservaSeCouberRecusaAlemDoOrcamento) {
    Agenda agenda(1, 100);
    auto primeira = agenda.reservar_se_couber(70);
    ASSERT_TRUE(primeira.has_value());
    EXPECT_EQ(agenda.comprometido().load(), 70u);
    EXPECT_FALSE(agenda.reservar_se_couber(31).has_value());
    auto segunda = agenda.reservar_se_couber(30);
    ASSERT_TRUE(segunda.has_value());
    EXPECT_EQ(agenda.comprometido().load(), 100u);
    primeira.reset();
    EXPECT_EQ(agenda.comprometido().load(), 30u);

    pdf::Contexto ctx;
    fz_context* c = ctx.get();
    fz_buffer* adiantado = nullptr;
    {
        const pdf::TrabalhoAdiantado t;
        adiantado = pdf::chamar(c, [=] { return fz_new_buffer(c, 50); });
    }
    EXPECT_FALSE(agenda.cabe(100 - 30 - 50 + 1));
    fz_drop_buffer(c, adiantado);
    EXPECT_TRUE(agenda.cabe(70));
}

// A task that lets a failure escape gave its group no answer: the group is given up with that
// failure, so no one waits for it, and the other groups' tasks go on.
TEST(Agenda, FalhaQueEscapaDaTarefaCancelaSoOSeuGrupo) {
    Agenda agenda(2, 1000);
    const auto falhou = grupo();
    const auto outro = grupo();
    std::atomic<int> feitas{0};
    agenda.enviar(falhou, 1, 1, [](int) { throw std::runtime_error("preparo falhou"); });
    for (int i = 0; i < 3; ++i)
        agenda.enviar(outro, 1, 1, [&](int) { ++feitas; });
    ASSERT_TRUE(agenda.esperar_ociosa(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    EXPECT_TRUE(falhou->cancelado);
    ASSERT_TRUE(falhou->falha);
    EXPECT_THROW(std::rethrow_exception(falhou->falha), std::runtime_error);
    EXPECT_FALSE(outro->cancelado);
    EXPECT_FALSE(outro->falha);
    EXPECT_EQ(feitas, 3);
}

// While a pause lives, no task starts and the running ones are waited for; once it ends, the
// queue goes on.
TEST(Agenda, PausaEsperaAsQueRodamENaoComecaOutras) {
    Agenda agenda(2, 1000);
    std::promise<void> solta;
    std::shared_future<void> sinal = solta.get_future().share();
    std::atomic<bool> comecou{false};
    std::atomic<int> depois{0};
    agenda.enviar(grupo(), 1, 1, [&](int) {
        comecou = true;
        sinal.wait();
    });
    while (!comecou)
        std::this_thread::yield();
    std::optional<Agenda::Pausa> pausa(agenda.pausar());
    for (int i = 0; i < 3; ++i)
        agenda.enviar(grupo(), 1, 1, [&](int) { ++depois; });
    EXPECT_FALSE(agenda.esperar_sem_tarefas(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
    solta.set_value();
    ASSERT_TRUE(agenda.esperar_sem_tarefas(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    EXPECT_EQ(depois, 0);
    pausa.reset();
    ASSERT_TRUE(agenda.esperar_ociosa(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    EXPECT_EQ(depois, 3);
}
