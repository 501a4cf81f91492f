// The scan against what happens around it: the file changing on disk while it is read, the
// machine's free memory, and the memory the pool keeps. Each case runs in the sequential
// order and on the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "motor/paralelo/agenda.hpp"
#include "scan/apoio_varredura.hpp"

using namespace extrator;
using namespace extrator::teste;

namespace {

constexpr std::uint64_t MIB = 1024 * 1024;
constexpr std::uint64_t GIB = 1024 * MIB;

// Does something to the file the moment the scan says it has opened it.
class AoAbrir : public Gravador {
public:
    explicit AoAbrir(std::function<void()> acao) : acao_(std::move(acao)) {}
    void log(const std::string& mensagem) override {
        Gravador::log(mensagem);
        if (mensagem.starts_with("PDF aberto com sucesso."))
            acao_();
    }

private:
    std::function<void()> acao_;
};

void salvar_com_codigo(const std::string& caminho, const std::string& texto, int paginas = 2) {
    PdfFixture f;
    for (int i = 0; i < paginas; ++i)
        f.desenhar_qr_vetorial(f.nova_pagina(100, 100), qr_modulos(texto + "-" + std::to_string(i + 1)), 10, 10,
                               3.0f);
    f.salvar(caminho);
}

class Robustez : public ::testing::TestWithParam<int> {};

} // namespace

// What is read is the file as it was opened: replaced or removed afterwards, every page still
// comes from the same bytes.
TEST_P(Robustez, ArquivoTrocadoOuApagadoDepoisDeAberto) {
    for (const bool apagar : {false, true}) {
        ArquivoTemporario arq("trocado.pdf"), outro("outro.pdf");
        salvar_com_codigo(arq.caminho(), "original");
        salvar_com_codigo(outro.caminho(), "impostor", 3);
        AoAbrir g([&] {
            if (apagar)
                std::filesystem::remove(arq.caminho());
            else  // rewritten in place (copy_file cannot overwrite with every standard library)
                std::ofstream(arq.caminho(), std::ios::binary | std::ios::trunc)
                    << std::ifstream(outro.caminho(), std::ios::binary).rdbuf();
        });
        Varredura v(g, GetParam());
        const auto resultados = v.extrair_qrcode_do_pdf(arq.caminho());
        EXPECT_EQ(resultados, (std::vector<QRCodeResult>{{1, ORIGEM_RENDERIZACAO, "original-1"},
                                                         {2, ORIGEM_RENDERIZACAO, "original-2"}}))
            << (apagar ? "apagado" : "trocado");
    }
}

INSTANTIATE_TEST_SUITE_P(Trabalhos, Robustez, ::testing::Values(1, 3),
                         [](const auto& info) { return info.param == 1 ? "sequencial" : "paralelo"; });

// The budget is taken again at each scan, from the memory free then, and follows it as the
// scan goes; a long-lived window does not keep the figure of its first run.
TEST(OrcamentoDaVarredura, TomadoACadaVarreduraESegueAMemoriaLivre) {
    ArquivoTemporario arq("orcamento.pdf");
    salvar_com_codigo(arq.caminho(), "orcamento", 3);
    Agenda& agenda = Agenda::compartilhada(3);
    agenda.definir_orcamento(1);
    Gravador g;
    std::atomic<int> chamadas{0};
    // 6 GiB when the scan begins, then only 1 GiB.
    Varredura v(g, 3, [&] { return chamadas++ == 0 ? 6 * GIB : 1 * GIB; });
    ASSERT_EQ(v.extrair_qrcode_do_pdf(arq.caminho()).size(), 3u);
    EXPECT_GE(agenda.orcamento(), GIB / 2);
    EXPECT_LT(agenda.orcamento(), GIB);

    Varredura de_novo(g, 3, [] { return 6 * GIB; });
    de_novo.extrair_qrcode_do_pdf(arq.caminho());
    EXPECT_GE(agenda.orcamento(), 3 * GIB);
    EXPECT_LT(agenda.orcamento(), 4 * GIB);
}

// Everything the pool keeps, pictures waiting for their decoding included, stays within the
// budget: a page of many images on a machine with little memory free.
TEST(OrcamentoDaVarredura, MuitasImagensCabemNoOrcamento) {
    PdfFixture f;
    const int p = f.nova_pagina(60, 60);
    for (int i = 0; i < 12; ++i)
        f.adicionar_imagem(p, ImagemFixture::flate_cinza(qr_imagem("imagem-" + std::to_string(i), 8, 4)),
                           float(4 * (i % 4)), float(4 * (i / 4)), 3, 3);
    ArquivoTemporario arq("muitas.pdf");
    f.salvar(arq.caminho());

    Gravador sequencial;
    const auto esperado = Varredura(sequencial, 1).extrair_qrcode_do_pdf(arq.caminho());
    ASSERT_EQ(esperado.size(), 12u);

    Agenda& agenda = Agenda::compartilhada(4);
    ASSERT_TRUE(Agenda::esperar_todas(std::chrono::minutes(2)));
    agenda.zerar_pico();
    Gravador paralela;
    const auto resultados = Varredura(paralela, 4, [] { return 300 * MIB; }).extrair_qrcode_do_pdf(arq.caminho());
    EXPECT_EQ(resultados, esperado);
    EXPECT_EQ(paralela.linhas, sequencial.linhas);
    EXPECT_GT(agenda.pico_em_uso(), 0u);
    EXPECT_LE(agenda.pico_em_uso(), agenda.orcamento_no_pico());
    EXPECT_LE(agenda.orcamento_no_pico(), 150 * MIB);
}
