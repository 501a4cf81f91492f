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
    ASSERT_FALSE(piloto.desistiu()) << "etapa " << etapa;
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

namespace extrator::teste {
namespace {

// The row of the chooser's file list that shows `arquivo`; null when none does. One column of
// the list holds each row's GFile.
GtkTreePath* linha_do_arquivo(GtkTreeModel* modelo, const std::filesystem::path& arquivo) {
    int coluna = -1;
    for (int c = 0; c < gtk_tree_model_get_n_columns(modelo) && coluna < 0; ++c)
        if (g_type_is_a(gtk_tree_model_get_column_type(modelo, c), G_TYPE_FILE)) coluna = c;
    if (coluna < 0) return nullptr;
    GtkTreeIter iter;
    for (gboolean ha = gtk_tree_model_get_iter_first(modelo, &iter); ha; ha = gtk_tree_model_iter_next(modelo, &iter)) {
        GFile* f = nullptr;
        gtk_tree_model_get(modelo, &iter, coluna, &f, -1);
        if (f == nullptr) continue;
        gchar* caminho = g_file_get_path(f);
        const bool e_ele = caminho != nullptr && arquivo == caminho;
        g_free(caminho);
        g_object_unref(f);
        if (e_ele) return gtk_tree_model_get_path(modelo, &iter);
    }
    return nullptr;
}

// A file picked from the chooser's "Recent" list, while a file of the same name lies in the
// folder the chooser was in before.
TEST(SeletorDeArquivo, ArquivoDosRecentes) {
    PastaTemporaria pasta;
    const std::filesystem::path escolhido = pasta / "recentes" / "ação.pdf";
    std::filesystem::create_directories(escolhido.parent_path());
    salvar_pdf_com(escolhido, "o recente");
    salvar_pdf_com(pasta / "ação.pdf", "o outro");
    gchar* uri = g_filename_to_uri(escolhido.c_str(), nullptr, nullptr);
    ASSERT_NE(uri, nullptr);
    ASSERT_TRUE(gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri));
    g_free(uri);

    JanelaDeTeste janela(pasta.caminho());
    int etapa = 0;
    int espera = 0;
    Piloto piloto([&]() -> bool {
        GtkWidget* seletor = janela_gtk_visivel(GTK_TYPE_FILE_CHOOSER_DIALOG);
        GtkWidget* lista = seletor != nullptr ? procurar_widget(seletor, "GtkTreeView") : nullptr;
        GtkTreeModel* modelo = lista != nullptr ? gtk_tree_view_get_model(GTK_TREE_VIEW(lista)) : nullptr;
        auto mostra = [&](const std::filesystem::path& arquivo) -> GtkTreePath* {
            return modelo != nullptr ? linha_do_arquivo(modelo, arquivo) : nullptr;
        };
        if (etapa == 0) {
            if (seletor == nullptr) return false;
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(seletor), pasta.caminho().c_str());
            etapa = 1;
        } else if (etapa == 1) {
            // In the folder with the other file, once it is listed, the person goes to "Recent".
            GtkTreePath* outro = mostra(pasta / "ação.pdf");
            if (outro == nullptr) return false;
            gtk_tree_path_free(outro);
            g_signal_emit_by_name(procurar_widget(seletor, "GtkFileChooserWidget"), "recent-shortcut");  // Alt+R
            etapa = 2;
        } else if (etapa == 2) {
            // The recent list, once it has replaced the folder's: the row of the file.
            GtkTreePath* linha = mostra(escolhido);
            if (linha == nullptr) return false;
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(lista), linha, nullptr, FALSE);
            gtk_tree_path_free(linha);
            etapa = 3;
        } else if (etapa == 3) {
            if (++espera < 10 || seletor == nullptr) return false;
            gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(seletor), GTK_RESPONSE_ACCEPT)));
            etapa = 4;
        } else {
            GtkWidget* caixa = janela_gtk_visivel(GTK_TYPE_MESSAGE_DIALOG);
            if (caixa == nullptr) return false;
            gtk_dialog_response(GTK_DIALOG(caixa), GTK_RESPONSE_OK);
            return true;
        }
        return false;
    });
    janela.clicar();
    ASSERT_TRUE(esperar_ate([&] { return piloto.terminou(); }, std::chrono::seconds(60))) << "etapa " << etapa;
    ASSERT_FALSE(piloto.desistiu()) << "etapa " << etapa;
    ASSERT_TRUE(janela.esperar_fim_da_execucao());

    const std::vector<std::string> caixa = linhas(utf8(janela->txt_resultado->GetValue()));
    ASSERT_GE(caixa.size(), 2u);
    EXPECT_EQ(caixa[1], "Arquivo selecionado: " + escolhido.string());
    EXPECT_NE(std::find(caixa.begin(), caixa.end(), "o recente"), caixa.end());
    EXPECT_EQ(std::find(caixa.begin(), caixa.end(), "o outro"), caixa.end());
}

} // namespace
} // namespace extrator::teste

namespace extrator::teste {
namespace {

// The chooser lists a folder's PDFs whatever the case of their extension, as Windows' dialog
// and the command line take them, under its one filter, whose text is the same everywhere.
TEST(SeletorDeArquivo, ListaPdfsEmQualquerCaixa) {
    PastaTemporaria pasta;
    const std::vector<std::string> pdfs{"BOLETO_SICREDI.PDF", "nota.pdf", "Fatura.Pdf", "recibo.pDf"};
    for (const std::string& nome : pdfs) salvar_pdf_com(pasta / nome, nome);
    escrever_arquivo(pasta / "leia-me.txt", "texto\n");
    escrever_arquivo(pasta / "pdf", "sem extensão\n");

    JanelaDeTeste janela(pasta.caminho());
    int etapa = 0;
    int espera = 0;
    std::vector<std::string> listados;
    std::vector<std::string> filtros;
    std::string filtro_atual;
    Piloto piloto([&]() -> bool {
        GtkWidget* seletor = janela_gtk_visivel(GTK_TYPE_FILE_CHOOSER_DIALOG);
        if (seletor == nullptr) return false;
        GtkWidget* lista = procurar_widget(seletor, "GtkTreeView");
        GtkTreeModel* modelo = lista != nullptr ? gtk_tree_view_get_model(GTK_TREE_VIEW(lista)) : nullptr;
        if (etapa == 0) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(seletor), pasta.caminho().c_str());
            etapa = 1;
            return false;
        }
        // Once the folder is listed (the file that any filter shows is there), a little longer.
        GtkTreePath* nota = modelo != nullptr ? linha_do_arquivo(modelo, pasta / "nota.pdf") : nullptr;
        if (nota == nullptr) return false;
        gtk_tree_path_free(nota);
        if (++espera < 15) return false;
        for (const char* nome : {"BOLETO_SICREDI.PDF", "nota.pdf", "Fatura.Pdf", "recibo.pDf", "leia-me.txt", "pdf"}) {
            GtkTreePath* linha = linha_do_arquivo(modelo, pasta / nome);
            if (linha != nullptr) listados.emplace_back(nome);
            gtk_tree_path_free(linha);
        }
        GSList* todos = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(seletor));
        for (GSList* f = todos; f != nullptr; f = f->next) {
            const char* nome = gtk_file_filter_get_name(GTK_FILE_FILTER(f->data));
            filtros.emplace_back(nome != nullptr ? nome : "");
        }
        g_slist_free(todos);
        GtkFileFilter* atual = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(seletor));
        const char* nome_atual = atual != nullptr ? gtk_file_filter_get_name(atual) : nullptr;
        filtro_atual = nome_atual != nullptr ? nome_atual : "";
        gtk_dialog_response(GTK_DIALOG(seletor), GTK_RESPONSE_CANCEL);
        return true;
    });
    janela.clicar();
    ASSERT_TRUE(esperar_ate([&] { return piloto.terminou(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(piloto.desistiu());
    EXPECT_EQ(listados, pdfs);
    EXPECT_EQ(filtros, std::vector<std::string>{"Arquivos PDF (*.pdf)"});
    EXPECT_EQ(filtro_atual, "Arquivos PDF (*.pdf)");
    // Cancelled: no run.
    EXPECT_TRUE(janela->btn_selecionar->IsEnabled());
    EXPECT_FALSE(std::filesystem::exists(pasta / "log_qrcode_pdf.txt"));
}

} // namespace
} // namespace extrator::teste
