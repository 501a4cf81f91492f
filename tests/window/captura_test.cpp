// The picture of the window for the README: a run that finds two codes (a PIX code and an
// NF-e link), saved as PNG. Only
// when scripts/screenshot asks for it (the output path in EXTRATOR_CAPTURA).
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/utils.h>

#include "apoio_janela.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

TEST(Captura, JanelaDepoisDeUmaExecucaoComDoisCodigos) {
    const char* destino = std::getenv("EXTRATOR_CAPTURA");
    if (destino == nullptr) GTEST_SKIP() << "scripts/screenshot sets EXTRATOR_CAPTURA";

    // A short, stable path for the picture.
    const std::filesystem::path pasta = std::filesystem::temp_directory_path() / "Documentos";
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::filesystem::path pdf = pasta / "boleto.pdf";
    {
        PdfFixture doc;
        const int p = doc.nova_pagina(300, 200);
        doc.desenhar_qr_vetorial(p, qr_modulos("https://www.exemplo.com.br/nfe?chave=35240612345678000190550010000012341000012345"), 10, 10, 2.2f);
        doc.desenhar_qr_vetorial(p, qr_modulos("00020126360014BR.GOV.BCB.PIX0114+5511999999999520400005303986540510.005802BR5912Loja Exemplo6009Sao Paulo62070503***6304288F"), 160, 10, 2.2f);
        doc.salvar(pdf.string());
    }

    JanelaDeTeste janela(pasta);
    std::vector<CaixaVista> caixas;
    {
        wxTestingModalHook gancho;
        RespostaDeArquivo arquivo(pdf.string(), wxID_OK, nullptr);
        RespostaDeCaixa caixa(&caixas, &*janela);
        gancho.AddExpectation(arquivo);
        gancho.AddExpectation(caixa);
        janela.clicar();
        ASSERT_TRUE(janela.esperar_fim_da_execucao());
        gancho.CheckUnmetExpectations();
    }
    ASSERT_EQ(utf8(janela->lbl_status->GetLabel()), "Status: Concluído. 2 QRCode(s) encontrado(s).");

    // As the user finds it: the codes in the list, the log box ending on the report, nothing
    // scrolled by hand.
    janela->Refresh();
    // Let GTK draw the last changes (the button enabled again, the scrolled box).
    for (int i = 0; i < 30; ++i) {
        processar_pendentes();
        wxMilliSleep(10);
    }

    const wxRect area = janela->GetScreenRect();
    wxBitmap imagem(area.width, area.height, 24);
    {
        wxMemoryDC memoria(imagem);
        wxScreenDC tela;
        memoria.Blit(0, 0, area.width, area.height, &tela, area.x, area.y);
    }
    wxImage::AddHandler(new wxPNGHandler());
    ASSERT_TRUE(imagem.SaveFile(wxString::FromUTF8(destino), wxBITMAP_TYPE_PNG));
    std::filesystem::copy_file(pasta / "log_qrcode_pdf.txt", std::string(destino) + ".log.txt",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(pasta);
}

} // namespace
} // namespace extrator::teste
