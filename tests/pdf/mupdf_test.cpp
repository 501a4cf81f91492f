// The MuPDF owners: opening, counting, loading, rendering, failures and passwords.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "pdf/apoio_pdf.hpp"
#include "plataforma/memoria.hpp"
#include "scan/pdf/mupdf.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

std::string escrever(const ArquivoTemporario& arq, const std::string& conteudo) {
    std::ofstream(arq.caminho(), std::ios::binary) << conteudo;
    return arq.caminho();
}

std::string ler_arquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(Documento, AbreContaECarregaPaginasDeTamanhosDiferentes) {
    ArquivoTemporario arq("tres.pdf");
    PdfFixture f;
    f.nova_pagina(200, 200);
    f.nova_pagina(100, 300);
    f.nova_pagina(612, 792);
    f.salvar(arq.caminho());

    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    ASSERT_EQ(doc.contar_paginas(), 3);
    EXPECT_FALSE(doc.precisa_senha());
    EXPECT_NE(doc.como_pdf(), nullptr);
    const fz_rect esperado[] = {{0, 0, 200, 200}, {0, 0, 100, 300}, {0, 0, 612, 792}};
    for (int i = 0; i < 3; ++i) {
        const fz_rect r = doc.carregar_pagina(i).limites();
        EXPECT_FLOAT_EQ(r.x1 - r.x0, esperado[i].x1) << i;
        EXPECT_FLOAT_EQ(r.y1 - r.y0, esperado[i].y1) << i;
    }
    EXPECT_THROW(doc.carregar_pagina(3), pdf::ErroMuPDF);
}

TEST(Documento, SemPaginasAbreComZeroPaginas) {
    ArquivoTemporario arq("vazio-de-paginas.pdf");
    PdfFixture f;
    f.salvar(arq.caminho());
    pdf::Contexto ctx;
    EXPECT_EQ(pdf::Documento::abrir(ctx, arq.caminho()).contar_paginas(), 0);
}

TEST(Documento, CaminhoComAcentosEspacosELetrasNaoLatinasAbre) {
    for (const std::string nome : {"relatório de açúcar.pdf", "文書 ✓.pdf", "Документ №1.pdf"}) {
        ArquivoTemporario arq(nome);
        PdfFixture f;
        f.nova_pagina();
        f.nova_pagina();
        f.salvar(arq.caminho());
        pdf::Contexto ctx;
        EXPECT_EQ(pdf::Documento::abrir(ctx, arq.caminho()).contar_paginas(), 2) << nome;
    }
}

// Each bad file ends in ErroMuPDF whose text is MuPDF's own.
TEST(Documento, ArquivoRuimLancaErroComAMensagemDoMuPDF) {
    ArquivoTemporario vazio("vazio.pdf"), texto("texto.pdf"), cortado("cortado.pdf");
    const std::string inexistente = vazio.caminho() + ".nao-existe.pdf";
    struct Caso {
        std::string caminho;
        std::string mensagem;
    };
    const Caso casos[] = {
        {inexistente, "cannot open " + inexistente + ": No such file or directory"},
        {escrever(vazio, ""), "cannot tell in file"},
        {escrever(texto, "isto não é um PDF\n"), "no objects found"},
        {escrever(cortado, "%PDF-1.7\n1 0 obj\n<< /Type /Cat"), "invalid key in dict"},
    };
    pdf::Contexto ctx;
    for (const Caso& c : casos) {
        try {
            auto doc = pdf::Documento::abrir(ctx, c.caminho);
            ADD_FAILURE() << c.caminho << " abriu com " << doc.contar_paginas() << " páginas";
        } catch (const pdf::ErroMuPDF& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
    }
    // The context is still usable after the failures.
    ArquivoTemporario bom("bom.pdf");
    PdfFixture f;
    f.nova_pagina();
    f.salvar(bom.caminho());
    EXPECT_EQ(pdf::Documento::abrir(ctx, bom.caminho()).contar_paginas(), 1);
}

TEST(Documento, ArquivoSemTabelaXrefERecuperadoPeloMuPDF) {
    ArquivoTemporario original("original.pdf"), cortado("sem-xref.pdf");
    PdfFixture f;
    f.nova_pagina();
    f.nova_pagina();
    f.salvar(original.caminho());
    std::string bytes = ler_arquivo(original.caminho());
    bytes.resize(bytes.rfind("xref"));
    escrever(cortado, bytes);

    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, cortado.caminho());
    EXPECT_EQ(doc.contar_paginas(), 2);
}

TEST(Documento, SenhaDeUsuarioEExigidaMasSoADeDonoNao) {
    struct Caso {
        SenhasFixture senhas;
        bool precisa;
    };
    const Caso casos[] = {{{"abrir", "mudar"}, true}, {{"", "mudar"}, false}, {{"", ""}, false}};
    for (const Caso& c : casos) {
        ArquivoTemporario arq("senha.pdf");
        PdfFixture f;
        f.nova_pagina();
        f.salvar(arq.caminho(), c.senhas);
        pdf::Contexto ctx;
        const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
        EXPECT_EQ(doc.precisa_senha(), c.precisa) << c.senhas.usuario << "/" << c.senhas.dono;
    }
}

TEST(Pagina, RenderizaRGBOpacoNoTamanhoPrevistoComStride) {
    // Odd sizes and zooms, so that rounding and row padding show.
    ArquivoTemporario arq("impar.pdf");
    PdfFixture f;
    f.nova_pagina(101.3f, 57.7f);
    f.salvar(arq.caminho());
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    const auto pagina = doc.carregar_pagina(0);
    for (float zoom : {1.0f, 2.0f, 3.0f, 5.0f}) {
        const pdf::TamanhoPixels previsto = pagina.tamanho_em_pixels(zoom);
        const pdf::Pixmap pix = pagina.renderizar(zoom);
        EXPECT_EQ(pix.largura(), previsto.largura) << zoom;
        EXPECT_EQ(pix.altura(), previsto.altura) << zoom;
        EXPECT_NEAR(pix.largura(), 101.3 * zoom, 1.0);
        EXPECT_NEAR(pix.altura(), 57.7 * zoom, 1.0);
        EXPECT_EQ(pix.componentes(), 3);
        EXPECT_FALSE(pix.tem_alpha());
        EXPECT_GE(pix.stride(), std::ptrdiff_t(pix.largura()) * 3);
        // An empty page is white everywhere, up to the last pixel of the last row.
        const cv::Mat bgr = para_bgr(pix);
        EXPECT_EQ(cv::countNonZero(bgr.reshape(1) != 255), 0) << zoom;
    }
}

TEST(Pagina, QRVetorialRenderizadoELido) {
    ArquivoTemporario arq("vetorial.pdf");
    PdfFixture f;
    const int p = f.nova_pagina();
    f.desenhar_qr_vetorial(p, qr_modulos("código vetorial"), 40, 40, 4);
    f.salvar(arq.caminho());
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    const cv::Mat bgr = para_bgr(doc.carregar_pagina(0).renderizar(2));
    EXPECT_EQ(ler_qr(bgr), "código vetorial");
    // The top-left module is black at 40 pt + half a module, in page pixels at zoom 2.
    EXPECT_EQ(bgr.at<cv::Vec3b>(84, 84), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(bgr.at<cv::Vec3b>(76, 76), cv::Vec3b(255, 255, 255));
}

TEST(Pagina, ListaDeExibicaoEmVariasThreadsDaOsMesmosPixels) {
    ArquivoTemporario arq("threads.pdf");
    PdfFixture f;
    const int p = f.nova_pagina(150, 150);
    f.desenhar_qr_vetorial(p, qr_modulos("paralelo"), 20, 20, 3);
    f.adicionar_imagem(p, ImagemFixture::flate_rgb(qr_imagem("imagem", 2, 2)), 90, 90, 50, 50);
    f.salvar(arq.caminho());

    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    const auto pagina = doc.carregar_pagina(0);
    const float zoom = 3;
    const cv::Mat referencia = para_bgr(pagina.renderizar(zoom));
    const pdf::ListaExibicao lista = pagina.lista_de_exibicao();

    constexpr int N = 4;
    std::vector<pdf::Contexto> clones;
    for (int i = 0; i < N; ++i) clones.push_back(ctx.clonar());
    std::vector<cv::Mat> resultados(N);
    std::vector<std::string> erros(N);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i) {
        threads.emplace_back([&, i] {
            try {
                for (int vez = 0; vez < 3; ++vez)
                    resultados[i] = para_bgr(pdf::renderizar(lista, zoom, clones[i]));
            } catch (const std::exception& e) {
                erros[i] = e.what();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < N; ++i) {
        ASSERT_EQ(erros[i], "") << i;
        ASSERT_EQ(resultados[i].size(), referencia.size()) << i;
        EXPECT_EQ(cv::norm(resultados[i], referencia, cv::NORM_INF), 0) << i;
    }
}

TEST(Memoria, DisponivelEUmNumeroPlausivel) {
    const std::uint64_t bytes = plataforma::memoria_disponivel();
    EXPECT_GT(bytes, std::uint64_t(16) << 20);
    EXPECT_LT(bytes, std::uint64_t(1) << 50);
}

}  // namespace
}  // namespace extrator::teste
