// The real GTK file chooser, driven as a person does, then the run on the file it gave.
#include <gtest/gtest.h>

#include "apoio_gtk.hpp"
#include "apoio_janela.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

void salvar_pdf_com(const std::filesystem::path& caminho, const std::string& texto) {
    PdfFixture pdf;
    pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos(texto), 20, 20, 3);
    pdf.salvar(caminho.string());
}

// A path typed into the chooser's location entry (Ctrl+L) names a file in another folder
// than the one the chooser shows; a file of the same name lies in the folder shown.
TEST(SeletorDeArquivo, CaminhoDigitadoDeOutraPasta) {
    PastaTemporaria pasta;
    const std::filesystem::path escolhido = pasta / "pasta com espaço" / "ação.pdf";
    std::filesystem::create_directories(escolhido.parent_path());
    salvar_pdf_com(escolhido, "o escolhido");
    salvar_pdf_com(pasta / "ação.pdf", "o outro");

    JanelaDeTeste janela(pasta.caminho());
    std::string caixa_vista;
    int etapa = 0;
    int espera = 0;
    Piloto piloto([&]() -> bool {
        if (etapa == 0) {
            GtkWidget* seletor = janela_gtk_visivel(GTK_TYPE_FILE_CHOOSER_DIALOG);
            if (seletor == nullptr) return false;
            // The person is in the folder with the other file, then types the path.
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(seletor), pasta.caminho().c_str());
            GtkWidget* widget = procurar_widget(seletor, "GtkFileChooserWidget");
            if (widget == nullptr) return false;
            g_signal_emit_by_name(widget, "location-popup", "");
            etapa = 1;
        } else if (etapa == 1) {
            GtkWidget* seletor = janela_gtk_visivel(GTK_TYPE_FILE_CHOOSER_DIALOG);
            GtkWidget* entrada = seletor != nullptr ? procurar_widget(seletor, "GtkFileChooserEntry") : nullptr;
            if (entrada == nullptr) return false;
            gtk_entry_set_text(GTK_ENTRY(entrada), escolhido.c_str());
            etapa = 2;
        } else if (etapa == 2) {
            // Let the chooser take in the folder and the text before "Abrir".
            if (++espera < 10) return false;
            GtkWidget* seletor = janela_gtk_visivel(GTK_TYPE_FILE_CHOOSER_DIALOG);
            if (seletor == nullptr) return false;
            GtkWidget* abrir = gtk_dialog_get_widget_for_response(GTK_DIALOG(seletor), GTK_RESPONSE_ACCEPT);
            if (abrir == nullptr) return false;
            gtk_button_clicked(GTK_BUTTON(abrir));
            etapa = 3;
        } else {
            GtkWidget* caixa = janela_gtk_visivel(GTK_TYPE_MESSAGE_DIALOG);
            if (caixa == nullptr) return false;
            caixa_vista = texto_da_mensagem(caixa);
            gtk_dialog_response(GTK_DIALOG(caixa), GTK_RESPONSE_OK);
            return true;
        }
        return false;
    });
    janela.clicar();
    ASSERT_TRUE(esperar_ate([&] { return piloto.terminou(); }, std::chrono::seconds(60))) << "etapa " << etapa;
    ASSERT_TRUE(janela.esperar_fim_da_execucao());

    const std::vector<std::string> caixa = linhas(utf8(janela->txt_resultado->GetValue()));
    ASSERT_GE(caixa.size(), 2u);
    EXPECT_EQ(caixa[1], "Arquivo selecionado: " + escolhido.string());
    EXPECT_NE(std::find(caixa.begin(), caixa.end(), "o escolhido"), caixa.end());
    EXPECT_EQ(std::find(caixa.begin(), caixa.end(), "o outro"), caixa.end());
    EXPECT_EQ(caixa_vista, "Processo concluído com sucesso.");
}

} // namespace
} // namespace extrator::teste
