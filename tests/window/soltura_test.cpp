// Files dropped on the window: wx's drop targets of the window, driven in-process with the
// paths a file manager hands over, and the whole run that follows.
#include <gtest/gtest.h>

#include <wx/dnd.h>

#include "apoio_janela.hpp"
#include "plataforma/utf8.hpp"
#include "support/pdf_fixture.hpp"
#include "window/alvo_de_arquivos.hpp"

namespace extrator::teste {
namespace {

class Soltura : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    JanelaDeTeste janela{pasta.caminho()};

    std::filesystem::path pdf_com(const std::string& nome, const std::string& texto) {
        PdfFixture pdf;
        const int p = pdf.nova_pagina();
        if (texto.empty())
            pdf.adicionar_conteudo(p, "0 0 1 rg 40 40 120 60 re f\n");
        else
            pdf.desenhar_qr_vetorial(p, qr_modulos(texto), 20, 20, 3);
        const std::filesystem::path caminho = pasta / nome;
        pdf.salvar(caminho.string());
        return caminho;
    }

    // Where a drop can land: the panel under every control, and the text box, which would
    // take drops of its own.
    std::vector<wxWindow*> alvos() const { return {janela->txt_resultado->GetParent(), janela->txt_resultado}; }

    static wxFileDropTarget* alvo_de(wxWindow* w) { return dynamic_cast<wxFileDropTarget*>(w->GetDropTarget()); }

    static bool soltar(wxWindow* onde, const std::vector<std::filesystem::path>& arquivos) {
        wxArrayString nomes;
        for (const auto& a : arquivos) nomes.Add(nome_do_toolkit(a));
        return alvo_de(onde)->OnDropFiles(30, 30, nomes);
    }

    // Waits for the run to end, the closing box answered; the boxes shown.
    std::vector<CaixaVista> esperar_caixa() {
        std::vector<CaixaVista> caixas;
        wxTestingModalHook gancho;
        RespostaDeCaixa caixa(&caixas, &*janela);
        gancho.AddExpectation(caixa);
        EXPECT_TRUE(janela.esperar_fim_da_execucao());
        processar_pendentes();
        gancho.CheckUnmetExpectations();
        return caixas;
    }

    // A run through the button and the dialog, as the person would choose the file.
    std::string pelo_dialogo(const std::filesystem::path& pdf) {
        std::vector<CaixaVista> caixas;
        wxTestingModalHook gancho;
        RespostaDeArquivo arquivo(pdf.string(), wxID_OK, nullptr);
        RespostaDeCaixa caixa(&caixas, &*janela);
        gancho.AddExpectation(arquivo);
        gancho.AddExpectation(caixa);
        janela.clicar();
        EXPECT_TRUE(janela.esperar_fim_da_execucao());
        processar_pendentes();
        gancho.CheckUnmetExpectations();
        return utf8(janela->txt_resultado->GetValue());
    }
};

std::size_t quantas(const std::vector<std::string>& v, const std::string& prefixo) {
    return std::size_t(std::count_if(v.begin(), v.end(), [&](const std::string& l) { return l.starts_with(prefixo); }));
}

// One PDF dropped on either target: the same run, lines and box as the dialog gives.
TEST_F(Soltura, UmPdfComoPeloDialogo) {
    const auto pdf = pdf_com("solto ação.pdf", "pago com PIX");
    const std::string esperado = pelo_dialogo(pdf);
    ASSERT_NE(esperado.find("pago com PIX"), std::string::npos) << esperado;
    for (wxWindow* onde : alvos()) {
        SCOPED_TRACE(utf8(onde->GetClassInfo()->GetClassName()));
        ASSERT_NE(alvo_de(onde), nullptr);
        EXPECT_EQ(alvo_de(onde)->OnDragOver(30, 30, wxDragCopy), wxDragCopy);
        ASSERT_TRUE(soltar(onde, {pdf}));
        EXPECT_FALSE(janela->btn_selecionar->IsEnabled());
        EXPECT_EQ(utf8(janela->lbl_status->GetLabel()), "Status: Iniciando processamento...");
        const std::vector<CaixaVista> caixas = esperar_caixa();
        ASSERT_EQ(caixas.size(), 1u);
        EXPECT_EQ(caixas[0].texto, "Processo concluído com sucesso.");
        EXPECT_EQ(utf8(janela->txt_resultado->GetValue()), esperado);
    }
    // The log file has the three runs, line for line the same.
    const std::string log = ler_arquivo(pasta / "log_qrcode_pdf.txt");
    EXPECT_EQ(log, no_arquivo_de_log(esperado + "\n" + esperado + "\n" + esperado + "\n"));
}

// Several files at once: the first is run, and the status line says why the rest are not. The
// notice stays: in the log, a line of its own after the run header.
TEST_F(Soltura, VariosArquivosSoOPrimeiro) {
    const auto primeiro = pdf_com("primeiro.pdf", "o primeiro");
    const auto segundo = pdf_com("segundo.pdf", "o segundo");
    ASSERT_TRUE(soltar(alvos()[0], {primeiro, segundo}));
    EXPECT_EQ(utf8(janela->lbl_status->GetLabel()), janela::STATUS_SO_UM_ARQUIVO);
    esperar_caixa();
    const std::vector<std::string> caixa = linhas(utf8(janela->txt_resultado->GetValue()));
    ASSERT_GE(caixa.size(), 5u);
    EXPECT_EQ(caixa[1], "Arquivo selecionado: " + primeiro.string());
    EXPECT_EQ(caixa[2], "Iniciando processamento...");
    EXPECT_EQ(caixa[3], "Só um arquivo é processado por vez: os demais foram ignorados.");
    EXPECT_EQ(caixa[4], "Abrindo PDF...");
    EXPECT_EQ(quantas(caixa, "Arquivo selecionado:"), 1u);
    EXPECT_NE(std::find(caixa.begin(), caixa.end(), "o primeiro"), caixa.end());
    EXPECT_EQ(std::find(caixa.begin(), caixa.end(), "o segundo"), caixa.end());
    EXPECT_EQ(ler_arquivo(pasta / "log_qrcode_pdf.txt"), no_arquivo_de_log(utf8(janela->txt_resultado->GetValue()) + "\n"));
}

// During a run, a drag over either target, a drop on it, or a file handed to the window as at
// start, is refused: the status line says so until the run's next status, and nothing else
// changes. Once the run is over a drop is taken again.
TEST_F(Soltura, DuranteUmaExecucaoRecusaEDizPorque) {
    const auto lento = pdf_com("sem código.pdf", "");
    const auto outro = pdf_com("outro.pdf", "o outro");
    ASSERT_TRUE(soltar(alvos()[0], {lento}));
    const std::string marca = "Status: marcado pelo teste";
    auto marcar = [&] { janela->lbl_status->SetLabel(marca); };
    auto recusou = [&] { return utf8(janela->lbl_status->GetLabel()) == janela::STATUS_RECUSA_EM_ANDAMENTO; };
    for (wxWindow* onde : alvos()) {
        marcar();
        EXPECT_EQ(alvo_de(onde)->OnDragOver(30, 30, wxDragCopy), wxDragNone);
        EXPECT_TRUE(recusou());
        marcar();
        EXPECT_FALSE(soltar(onde, {outro}));
        EXPECT_TRUE(recusou());
        marcar();
        EXPECT_FALSE(soltar(onde, {outro, lento}));
        EXPECT_TRUE(recusou());
    }
    marcar();
    EXPECT_FALSE(janela->abrir_arquivo(outro.string()));
    EXPECT_TRUE(recusou());
    const std::vector<CaixaVista> caixas = esperar_caixa();
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, "Processo concluído, mas nenhum QRCode foi identificado.");
    const std::vector<std::string> caixa = linhas(utf8(janela->txt_resultado->GetValue()));
    EXPECT_EQ(quantas(caixa, "Arquivo selecionado:"), 1u);
    EXPECT_EQ(std::find(caixa.begin(), caixa.end(), "o outro"), caixa.end());
    EXPECT_EQ(ler_arquivo(pasta / "log_qrcode_pdf.txt"), no_arquivo_de_log(utf8(janela->txt_resultado->GetValue()) + "\n"));

    EXPECT_EQ(alvo_de(alvos()[1])->OnDragOver(30, 30, wxDragCopy), wxDragCopy);
    ASSERT_TRUE(soltar(alvos()[1], {outro}));
    esperar_caixa();
    EXPECT_NE(utf8(janela->txt_resultado->GetValue()).find("\no outro\n"), std::string::npos);
}

// GTK delivers a drop on the window while the file chooser is open: the dropped file starts
// its run, and the file the chooser then gives is refused, as a click during that run would
// be. One run, one worker on the scan.
TEST_F(Soltura, SolturaComOSeletorAbertoFicaSozinha) {
    const auto solto = pdf_com("solto.pdf", "o solto");
    const auto escolhido = pdf_com("escolhido.pdf", "o escolhido");
    std::vector<CaixaVista> caixas;
    {
        wxTestingModalHook gancho;
        RespostaDeArquivo arquivo(escolhido.string(), wxID_OK, nullptr, [&] {
            EXPECT_EQ(alvo_de(alvos()[0])->OnDragOver(30, 30, wxDragCopy), wxDragCopy);
            EXPECT_TRUE(soltar(alvos()[0], {solto}));
        });
        RespostaDeCaixa caixa(&caixas, &*janela);
        gancho.AddExpectation(arquivo);
        gancho.AddExpectation(caixa);
        janela.clicar();
        EXPECT_EQ(janela::execucoes_em_andamento(), 1);
        EXPECT_EQ(utf8(janela->lbl_status->GetLabel()), janela::STATUS_RECUSA_EM_ANDAMENTO);
        EXPECT_TRUE(janela.esperar_fim_da_execucao());
        processar_pendentes();
        gancho.CheckUnmetExpectations();
    }
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, "Processo concluído com sucesso.");
    const std::vector<std::string> caixa = linhas(utf8(janela->txt_resultado->GetValue()));
    ASSERT_GE(caixa.size(), 2u);
    EXPECT_EQ(caixa[1], "Arquivo selecionado: " + solto.string());
    EXPECT_EQ(quantas(caixa, "Arquivo selecionado:"), 1u);
    EXPECT_NE(std::find(caixa.begin(), caixa.end(), "o solto"), caixa.end());
    EXPECT_EQ(std::find(caixa.begin(), caixa.end(), "o escolhido"), caixa.end());
    EXPECT_EQ(ler_arquivo(pasta / "log_qrcode_pdf.txt"), no_arquivo_de_log(utf8(janela->txt_resultado->GetValue()) + "\n"));
}

#ifndef _WIN32
// A file whose name is not UTF-8 (saved in Latin-1): chosen in the dialog or dropped, it runs
// like any other; the log names it with each stray byte as U+FFFD.
TEST_F(Soltura, NomeQueNaoEhUTF8) {
    const auto pdf = pdf_com("mar\xE7o.pdf", "nome latino");
    const std::vector<std::string> esperado{std::string(52, '='),
                                            "Arquivo selecionado: " + plataforma::utf8_saneado(pdf.string()),
                                            "Iniciando processamento...", "Abrindo PDF..."};
    const std::string pelo = pelo_dialogo(pdf);
    EXPECT_TRUE(std::equal(esperado.begin(), esperado.end(), linhas(pelo).begin())) << pelo;
    EXPECT_NE(pelo.find("\nnome latino\n"), std::string::npos) << pelo;
    ASSERT_TRUE(soltar(alvos()[0], {pdf}));
    esperar_caixa();
    EXPECT_EQ(utf8(janela->txt_resultado->GetValue()), pelo);
    EXPECT_EQ(ler_arquivo(pasta / "log_qrcode_pdf.txt"), pelo + "\n" + pelo + "\n");
}
#endif

// A path as the command line gives it, relative to the working folder: the run names the
// absolute path, as the dialog does.
TEST_F(Soltura, CaminhoRelativoViraAbsoluto) {
    const auto pdf = pdf_com("relativo.pdf", "relativo");
    {
        DiretorioDeTrabalho aqui(pasta.caminho());
        ASSERT_TRUE(janela->abrir_arquivo("./relativo.pdf"));
    }
    esperar_caixa();
    const std::vector<std::string> caixa = linhas(utf8(janela->txt_resultado->GetValue()));
    ASSERT_GE(caixa.size(), 2u);
    EXPECT_EQ(caixa[1], "Arquivo selecionado: " + pdf.string());
    EXPECT_NE(std::find(caixa.begin(), caixa.end(), "relativo"), caixa.end());
}

} // namespace
} // namespace extrator::teste
