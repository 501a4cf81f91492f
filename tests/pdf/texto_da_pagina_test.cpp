// The text a page shows, as MuPDF's extraction reads it from a real file.
#include <gtest/gtest.h>

#include <thread>

#include "pdf/texto_da_pagina.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

// One page of 200 × 200 pt with Helvetica (WinAnsi, so that octal escapes give Latin-1
// letters) as F1 and the content given.
std::string texto_de_uma_pagina(const std::string& conteudo, bool com_imagem = false) {
    ArquivoTemporario arq("texto_da_pagina.pdf");
    PdfFixture f;
    const int p = f.nova_pagina();
    f.definir_recurso(p, "Font", "F1",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    f.adicionar_conteudo(p, conteudo);
    if (com_imagem) f.adicionar_imagem(p, ImagemFixture::flate_rgb(qr_imagem("imagem", 2, 2)), 20, 20, 80, 80);
    f.salvar(arq.caminho());
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    return pdf::texto_da_pagina(doc.carregar_pagina(0));
}

TEST(TextoDaPagina, OQueAPaginaMostra) {
    struct Caso {
        const char* nome;
        std::string conteudo;
        bool com_imagem;
        std::vector<std::string> presentes;
        std::vector<std::string> ausentes;
    };
    const Caso casos[] = {
        {"DuasLinhasComAcentos",
         "BT /F1 10 Tf 10 180 Td (Benefici\\341rio) Tj 0 -12 Td (A\\307\\332CAR S\\303O JO\\303O LTDA) Tj ET", false,
         {"Beneficiário\n", "AÇÚCAR SÃO JOÃO LTDA"}, {}},
        {"ForaDaPagina", "BT /F1 10 Tf 10 180 Td (Visivel) Tj ET BT /F1 10 Tf 260 180 Td (Escondido) Tj ET", false,
         {"Visivel"}, {"Escondido"}},
        {"SoUmaImagem", "", true, {}, {"imagem"}},
        {"TextoEImagem", "BT /F1 8 Tf 10 190 Td (Pague com PIX) Tj ET", true, {"Pague com PIX"}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string texto = texto_de_uma_pagina(caso.conteudo, caso.com_imagem);
        for (const auto& p : caso.presentes) EXPECT_NE(texto.find(p), std::string::npos) << texto;
        for (const auto& a : caso.ausentes) EXPECT_EQ(texto.find(a), std::string::npos) << texto;
        if (caso.presentes.empty()) EXPECT_EQ(texto.find_first_not_of(" \n"), std::string::npos) << texto;
    }
}

// The same text from a recording made once, on another thread's clone, as the scan's
// workers hold them.
TEST(TextoDaPagina, DaListaDeExibicaoNumClone) {
    ArquivoTemporario arq("texto_da_lista.pdf");
    PdfFixture f;
    const int p = f.nova_pagina();
    f.definir_recurso(p, "Font", "F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    f.adicionar_conteudo(p, "BT /F1 10 Tf 10 180 Td (EMPRESA EXEMPLO) Tj ET");
    f.salvar(arq.caminho());
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    const auto pagina = doc.carregar_pagina(0);
    const pdf::ListaExibicao lista = pagina.lista_de_exibicao();
    std::string da_lista;
    std::thread([&] {
        pdf::Contexto clone = ctx.clonar();
        da_lista = pdf::texto_da_lista(lista, clone);
    }).join();
    EXPECT_EQ(da_lista, pdf::texto_da_pagina(pagina));
    EXPECT_NE(da_lista.find("EMPRESA EXEMPLO"), std::string::npos);
}

// Only the pages asked, counted from 1, in the order asked; a page past the end is MuPDF's
// failure.
TEST(TextoDaPagina, PaginasPedidasDeUmArquivo) {
    ArquivoTemporario arq("paginas_pedidas.pdf");
    PdfFixture f;
    for (const char* texto : {"PRIMEIRA", "SEGUNDA", "TERCEIRA"}) {
        const int p = f.nova_pagina();
        f.definir_recurso(p, "Font", "F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        f.adicionar_conteudo(p, std::string("BT /F1 10 Tf 10 180 Td (") + texto + ") Tj ET");
    }
    f.salvar(arq.caminho());
    const auto textos = pdf::textos_das_paginas(arq.caminho(), {3, 1, 3});
    ASSERT_EQ(textos.size(), 3u);
    EXPECT_NE(textos[0].find("TERCEIRA"), std::string::npos);
    EXPECT_NE(textos[1].find("PRIMEIRA"), std::string::npos);
    EXPECT_EQ(textos[1].find("SEGUNDA"), std::string::npos);
    EXPECT_EQ(textos[2], textos[0]);
    EXPECT_TRUE(pdf::textos_das_paginas(arq.caminho(), {}).empty());
    EXPECT_THROW(pdf::textos_das_paginas(arq.caminho(), {4}), pdf::ErroMuPDF);
}

} // namespace
} // namespace extrator::teste
