// Closing the window while a run is going: the process ends at once with status 0, the run is
// abandoned and the log file holds whole lines only. Each case is its own process: this test
// binary started again on the child test below, which drives the window as the user would.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "apoio_gtk.hpp"
#include "apoio_janela.hpp"
#include "support/pdf_fixture.hpp"

extern char** environ;

namespace extrator::teste {
namespace {

const char* const VAR_PDF = "EXTRATOR_TESTE_FECHAR_PDF";
const char* const VAR_PASTA = "EXTRATOR_TESTE_FECHAR_PASTA";
const char* const VAR_MOMENTO = "EXTRATOR_TESTE_FECHAR_MOMENTO";

bool arquivo_contem(const std::filesystem::path& arquivo, const std::string& trecho) {
    return ler_arquivo(arquivo).find(trecho) != std::string::npos;
}

// The child: a run on the given file, the window closed at the given moment, then the main
// loop as the program runs it. Only the window's going may end this process.
TEST(FechamentoFilho, FechaDuranteAExecucao) {
    const char* pdf = std::getenv(VAR_PDF);
    if (pdf == nullptr) GTEST_SKIP() << "only as the child of Fechamento";
    const std::filesystem::path pasta = std::getenv(VAR_PASTA);
    const std::string momento = std::getenv(VAR_MOMENTO);
    const std::filesystem::path log = pasta / "log_qrcode_pdf.txt";

    QRCodePDFFrame* janela;
    {
        DiretorioDeTrabalho aqui(pasta);
        janela = new QRCodePDFFrame();
    }
    janela->Show();
    wxTestingModalHook gancho;
    RespostaDeArquivo arquivo(pdf, wxID_OK, nullptr);
    gancho.AddExpectation(arquivo);
    // A message box after the close would be a call of the abandoned run reaching the screen.
    std::vector<CaixaVista> caixas;
    RespostaDeCaixa caixa(&caixas, janela);
    const auto opcional = caixa.Optional();
    gancho.AddExpectation(opcional);

    wxCommandEvent clique(wxEVT_BUTTON, janela->btn_selecionar->GetId());
    clique.SetEventObject(janela->btn_selecionar);
    janela->btn_selecionar->ProcessWindowEvent(clique);

    const bool depois_do_fim = momento == "depois do fim";
    if (depois_do_fim) {
        ASSERT_TRUE(esperar_ate([&] {
            return janela::execucoes_em_andamento() == 0 && janela->btn_selecionar->IsEnabled();
        }));
    } else if (momento != "logo") {
        ASSERT_TRUE(esperar_ate([&] { return arquivo_contem(log, momento); }));
    }
    janela->Close();
    app().antes_de_cada_postado = [&] {
        if (!caixas.empty()) ADD_FAILURE() << "message box after the close: " << caixas[0].texto;
    };
    wxTheApp->OnRun();
    // With no run going the main loop returns, and the process ends the ordinary way.
    if (!depois_do_fim) ADD_FAILURE() << "the main loop returned while the run was going";
}

// Starts the child and waits for its end; its exit status, or -1 when it did not end in time.
int executar_filho(const std::map<std::string, std::string>& variaveis) {
    std::vector<std::string> ambiente;
    for (char** e = environ; *e != nullptr; ++e) ambiente.emplace_back(*e);
    for (const auto& [nome, valor] : variaveis) ambiente.push_back(nome + "=" + valor);
    std::vector<char*> envp;
    for (std::string& v : ambiente) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string programa = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filtro = "--gtest_filter=FechamentoFilho.FechaDuranteAExecucao";
    char* argv[] = {programa.data(), filtro.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -2;
    int estado = 0;
    const bool terminou = esperar_ate([&] { return waitpid(pid, &estado, WNOHANG) == pid; },
                                      std::chrono::seconds(60));
    if (!terminou) {
        kill(pid, SIGKILL);
        waitpid(pid, &estado, 0);
        return -1;
    }
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

class Fechamento : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        // Many blank pages: every zoom is tried on each, so the whole run takes far longer
        // than starting, closing and ending the process.
        PdfFixture pdf;
        for (int i = 0; i < 40; ++i) {
            const int p = pdf.nova_pagina();
            pdf.adicionar_conteudo(p, "0.8 0.8 0.8 rg 40 40 120 60 re f\n");
        }
        longo = new ArquivoTemporario("longo.pdf");
        pdf.salvar(longo->caminho());
    }
    static void TearDownTestSuite() { delete longo; }
    static ArquivoTemporario* longo;
};
ArquivoTemporario* Fechamento::longo = nullptr;

TEST_P(Fechamento, TerminaComStatusZeroELinhasInteiras) {
    PastaTemporaria pasta;
    const std::string momento = GetParam();
    const int status = executar_filho({{VAR_PDF, longo->caminho()},
                                       {VAR_PASTA, pasta.caminho().string()},
                                       {VAR_MOMENTO, momento}});
    EXPECT_EQ(status, 0);
    const std::string log = ler_arquivo(pasta / "log_qrcode_pdf.txt");
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.ends_with("\n")) << "a line cut short at the end: " << log.substr(log.size() - std::min<std::size_t>(80, log.size()));
    const std::vector<std::string> l = linhas(log);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], std::string(52, '='));
    EXPECT_EQ(l[1], "Arquivo selecionado: " + longo->caminho());
    EXPECT_EQ(l[2], "Iniciando processamento...");
    // Abandoned, not finished: the scan never got to close the document.
    EXPECT_EQ(log.find("PDF fechado."), std::string::npos);
    EXPECT_EQ(log.find("ERRO DURANTE O PROCESSAMENTO:"), std::string::npos);
    if (momento != "logo") EXPECT_NE(log.find(momento), std::string::npos);
    // Its last line says the run was cut off by the close.
    EXPECT_EQ(l.back(), "Processamento interrompido: a janela foi fechada antes do fim da execução.");
}

// Closed once the run is over: the ordinary end of the toolkit and of the process, also with
// the scan's own threads left from the run.
TEST(FechamentoDepoisDoFim, TerminaComStatusZero) {
    PastaTemporaria pasta;
    PdfFixture pdf;
    pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos("um código"), 20, 20, 3);
    const std::string caminho = (pasta / "curto.pdf").string();
    pdf.salvar(caminho);
    const int status = executar_filho({{VAR_PDF, caminho},
                                       {VAR_PASTA, pasta.caminho().string()},
                                       {VAR_MOMENTO, "depois do fim"}});
    EXPECT_EQ(status, 0);
    const std::string log = ler_arquivo(pasta / "log_qrcode_pdf.txt");
    EXPECT_TRUE(log.ends_with("PDF fechado.\n\n=== QRCode(s) encontrado(s) ===\nPágina: 1\n"
                              "Origem: renderização da página\nConteúdo:\num código\n" +
                              std::string(60, '-') + "\n"))
        << log;
}

INSTANTIATE_TEST_SUITE_P(Momentos, Fechamento,
                         ::testing::Values("logo", "Abrindo PDF...", "Processando página 1 de 40...",
                                           "Processando página 2 de 40...", "Processando página 3 de 40..."),
                         [](const auto& info) { return "momento" + std::to_string(info.index); });

} // namespace
} // namespace extrator::teste

namespace extrator::teste {
namespace {

// A close asked for while the message box that ends a run is up: GTK holds it back while the
// box has the grab; once the box is answered the window closes, with no second request.
TEST(FechamentoNaCaixa, FechaDepoisDaCaixa) {
    PastaTemporaria pasta;
    PdfFixture pdf;
    pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos("um código"), 20, 20, 3);
    const std::string caminho = (pasta / "curto.pdf").string();
    pdf.salvar(caminho);

    QRCodePDFFrame* janela;
    {
        DiretorioDeTrabalho aqui(pasta.caminho());
        janela = new QRCodePDFFrame();
    }
    janela->Show();
    ASSERT_TRUE(esperar_ate([&] { return janela->IsShownOnScreen(); }));

    bool pedido = false;
    bool aberta_depois_do_pedido = false;
    int espera = 0;
    Piloto piloto([&]() -> bool {
        GtkWidget* caixa = janela_gtk_visivel(GTK_TYPE_MESSAGE_DIALOG);
        if (caixa == nullptr) return false;
        // The worker is done by the time the box is up; the close waits for nothing else.
        if (janela::execucoes_em_andamento() != 0) return false;
        if (!pedido) {
            pedir_fechamento(janela->GetHandle());
            pedido = true;
            return false;
        }
        if (++espera < 10) return false;
        aberta_depois_do_pedido = wxTopLevelWindows.Find(janela) != nullptr && !janela->IsBeingDeleted();
        gtk_dialog_response(GTK_DIALOG(caixa), GTK_RESPONSE_OK);
        return true;
    });
    {
        wxTestingModalHook gancho;
        RespostaDeArquivo arquivo(caminho, wxID_OK, nullptr);
        gancho.AddExpectation(arquivo);
        wxCommandEvent clique(wxEVT_BUTTON, janela->btn_selecionar->GetId());
        clique.SetEventObject(janela->btn_selecionar);
        janela->btn_selecionar->ProcessWindowEvent(clique);
        gancho.CheckUnmetExpectations();
    }
    ASSERT_TRUE(esperar_ate([&] { return piloto.terminou(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(piloto.desistiu());
    EXPECT_TRUE(aberta_depois_do_pedido);
    const bool fechou = esperar_ate([&] { return wxTopLevelWindows.Find(janela) == nullptr; }, std::chrono::seconds(10));
    EXPECT_TRUE(fechou) << "the window stayed after the box";
    if (!fechou) {
        janela->Destroy();
        esperar_ate([&] { return wxTopLevelWindows.Find(janela) == nullptr; });
    }
}

} // namespace
} // namespace extrator::teste
