// A measurement, run by hand through bench/janela_log_longo (skipped otherwise): the window's
// time to its closing box on a page whose 4,000 embedded images each fail, about 8,000 log
// lines. It checks no time; the script sets it beside the command line's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "apoio_janela.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

TEST(MedidaDoLogLongo, JanelaAteACaixaFinal) {
    const char* pasta_env = std::getenv("EXTRATOR_MEDIR_LOG_LONGO");
    if (pasta_env == nullptr) GTEST_SKIP() << "bench/janela_log_longo sets EXTRATOR_MEDIR_LOG_LONGO";
    const std::filesystem::path pasta = pasta_env;
    const std::filesystem::path pdf = pasta / "imagens_com_erro.pdf";
    if (!std::filesystem::exists(pdf)) {
        PdfFixture doc;
        const int p = doc.nova_pagina();
        for (int i = 0; i < 4000; ++i)
            doc.adicionar_imagem(p, ImagemFixture::cor_desconhecida(4, 4), float(i % 50) * 4, float(i / 50) * 2, 3, 2);
        doc.salvar(pdf.string());
    }
    JanelaDeTeste janela(pasta);
    std::vector<CaixaVista> caixas;
    wxTestingModalHook gancho;
    RespostaDeCaixa caixa(&caixas, &*janela);
    gancho.AddExpectation(caixa);
    const auto inicio = std::chrono::steady_clock::now();
    ASSERT_TRUE(janela->abrir_arquivo(pdf.string()));
    ASSERT_TRUE(esperar_ate([&] { return !caixas.empty(); }, std::chrono::minutes(10)));
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    ASSERT_TRUE(janela.esperar_fim_da_execucao());
    const std::size_t n = linhas(utf8(janela->txt_resultado->GetValue())).size();
    std::printf("janela: %.2f s até a caixa final, %zu linhas no log\n", segundos, n);
}

} // namespace
} // namespace extrator::teste

namespace extrator::teste {
namespace {

// Cancelar on a long document (EXTRATOR_MEDIR_CANCELAR: its path), clicked once the second
// page has begun: the time until the window is idle again.
TEST(MedidaDoCancelamento, AteAJanelaOciosa) {
    const char* pdf = std::getenv("EXTRATOR_MEDIR_CANCELAR");
    if (pdf == nullptr) GTEST_SKIP() << "set EXTRATOR_MEDIR_CANCELAR to a long PDF";
    PastaTemporaria pasta;
    JanelaDeTeste janela(pasta.caminho());
    wxTestingModalHook gancho;
    ASSERT_TRUE(janela->abrir_arquivo(pdf));
    const std::string processando = "Status: Processando página ";
    ASSERT_TRUE(esperar_ate([&] {
        const std::string s = utf8(janela->lbl_status->GetLabel());
        return s.starts_with(processando) && std::atoi(s.c_str() + processando.size()) >= 2;
    }, std::chrono::minutes(5)));
    const auto inicio = std::chrono::steady_clock::now();
    wxCommandEvent clique(wxEVT_BUTTON, janela->btn_cancelar->GetId());
    clique.SetEventObject(janela->btn_cancelar);
    janela->btn_cancelar->ProcessWindowEvent(clique);
    ASSERT_TRUE(janela.esperar_fim_da_execucao());
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    std::printf("cancelamento: %.2f s até a janela ociosa; %s\n", segundos,
                utf8(janela->lbl_status->GetLabel()).c_str());
}

} // namespace
} // namespace extrator::teste
