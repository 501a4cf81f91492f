// The MuPDF owners: opening, counting, loading, rendering, failures and passwords.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "pdf/apoio_pdf.hpp"
#include "plataforma/memoria.hpp"
#include "pdf/alocador.hpp"
#include "pdf/imagens.hpp"
#include "pdf/mupdf.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

// The stream is a temporary, so the file is flushed and closed at the end of that statement,
// before the path goes back to a caller that may open it at once. Empty content still creates the
// file, with zero bytes.
std::string escrever(const ArquivoTemporario& arq, const std::string& conteudo) {
    std::ofstream(arq.caminho(), std::ios::binary) << conteudo;
    return arq.caminho();
}

// Binary mode keeps the PDF's bytes and offsets as they are. A file that cannot be opened gives an
// empty string, not an error.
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
    // Every expected box starts at 0, so x1 and y1 are also its width and height. The page's own
    // box is measured by difference, so only its size counts, not its origin.
    const fz_rect esperado[] = {{0, 0, 200, 200}, {0, 0, 100, 300}, {0, 0, 612, 792}};
    for (int i = 0; i < 3; ++i) {
        const fz_rect r = doc.carregar_pagina(i).limites();
        EXPECT_FLOAT_EQ(r.x1 - r.x0, esperado[i].x1) << i;
        EXPECT_FLOAT_EQ(r.y1 - r.y0, esperado[i].y1) << i;
    }
    // Pages count from 0, so with three pages index 3 is the first one past the end.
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
    // The suffix makes a path in the same folder as an existing file, which nothing here creates.
    const std::string inexistente = vazio.caminho() + ".nao-existe.pdf";
    struct Caso {
        std::string caminho;
        std::string mensagem;
    };
    // Building this table writes the files, so all of them are on disk before the loop opens the
    // first. The messages are compared whole: another MuPDF wording, or another system text for
    // the missing file, fails the test.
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
            // Without this line a bad file that opened without an error would pass unnoticed,
            // since the only other check sits in the catch.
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
    // The shortened bytes go to a second file, so what is opened differs from a complete PDF only
    // in its lost tail.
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
    // Only a user password stands between a reader and the pages. With an owner password alone,
    // the empty user password opens the file, so nothing has to be asked.
    const Caso casos[] = {{{"abrir", "mudar"}, true}, {{"", "mudar"}, false}, {{"", ""}, false}};
    for (const Caso& c : casos) {
        ArquivoTemporario arq("senha.pdf");
        PdfFixture f;
        f.nova_pagina();
        f.salvar(arq.caminho(), c.senhas);
        pdf::Contexto ctx;
        // Opening a locked file must not throw: the need for a password is a question asked of the
        // open document.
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
        // Comparing with the prediction alone would miss a mistake that both sides share, so the
        // size is also held to the plain product. At zoom 3 that is 303.9 × 173.1, and one pixel
        // of rounding either way is accepted.
        EXPECT_NEAR(pix.largura(), 101.3 * zoom, 1.0);
        EXPECT_NEAR(pix.altura(), 57.7 * zoom, 1.0);
        EXPECT_EQ(pix.componentes(), 3);
        EXPECT_FALSE(pix.tem_alpha());
        // Rows may end in padding, so the stride can exceed three bytes per pixel. Code that walks
        // the rows must step by the stride, not by the width.
        EXPECT_GE(pix.stride(), std::ptrdiff_t(pix.largura()) * 3);
        // An empty page is white everywhere, up to the last pixel of the last row.
        const cv::Mat bgr = para_bgr(pix);
        // countNonZero takes a single channel, so reshape(1) lays the three channels side by side
        // as three times the columns. The comparison marks each byte that is not 255, and no mark
        // may remain.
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
    // Pixel 76 is 38 pt, 2 pt outside the code's edge at 40 pt, so it must be paper. With the
    // black pixel at 84, this pins the corner to within 8 pixels, and a shifted or wrongly scaled
    // page fails even if the code still reads.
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
    // The list is made once, on this thread, and the workers only draw from it. They never touch
    // the page or the document, which MuPDF does not let several threads use at once.
    const pdf::ListaExibicao lista = pagina.lista_de_exibicao();

    constexpr int N = 4;
    // A MuPDF context belongs to one thread at a time, so each worker gets its own clone, made
    // before any worker starts. Declared after ctx, the clones are also destroyed before it.
    std::vector<pdf::Contexto> clones;
    for (int i = 0; i < N; ++i) clones.push_back(ctx.clonar());
    // Both vectors have their final size before the threads start, and each thread writes only its
    // own slot, so no lock is needed. They are read after the joins.
    std::vector<cv::Mat> resultados(N);
    std::vector<std::string> erros(N);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i) {
        // The index is captured by value: by reference, a thread could see a later value of the
        // loop's counter and use another thread's context and slot.
        threads.emplace_back([&, i] {
            // An exception leaving a thread's function would end the whole process, so its text is
            // kept and checked after the join.
            try {
                // Repeating the drawing gives the threads more time to overlap. Only the last
                // picture is kept.
                for (int vez = 0; vez < 3; ++vez)
                    resultados[i] = para_bgr(pdf::renderizar(lista, zoom, clones[i]));
            } catch (const std::exception& e) {
                erros[i] = e.what();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < N; ++i) {
        // These two checks stop the test first, because a failed thread leaves an empty picture
        // and cv::norm throws on different sizes. A NORM_INF of 0 then means that no channel of
        // any pixel differs.
        ASSERT_EQ(erros[i], "") << i;
        ASSERT_EQ(resultados[i].size(), referencia.size()) << i;
        EXPECT_EQ(cv::norm(resultados[i], referencia, cv::NORM_INF), 0) << i;
    }
}

TEST(Memoria, DisponivelEUmNumeroPlausivel) {
    const std::uint64_t bytes = plataforma::memoria_disponivel();
    // The bounds are 16 MiB and 1 PiB, wide enough for any ordinary machine but not for a wrong
    // unit: 8 GiB given in KiB would be 8388608, below the lower bound of 16777216. The casts
    // matter, as 1 << 50 does not fit in an int.
    EXPECT_GT(bytes, std::uint64_t(16) << 20);
    EXPECT_LT(bytes, std::uint64_t(1) << 50);
}

}  // namespace
}  // namespace extrator::teste

namespace extrator::teste {
namespace {

// MuPDF's own render, straight from the page: what Pagina::renderizar gave before it went
// through a display list.
cv::Mat render_direto(const pdf::Pagina& pagina, float zoom) {
    fz_context* ctx = pagina.ctx();
    fz_page* p = pagina.get();
    // A MuPDF failure leaves chamar as a C++ exception, which the broken-object test relies on.
    // The final 0 asks for a pixmap without alpha.
    const pdf::Pixmap pix(ctx, pdf::chamar(ctx, [=] {
        return fz_new_pixmap_from_page(ctx, p, fz_scale(zoom, zoom), fz_device_rgb(ctx), 0);
    }));
    return para_bgr(pix);
}

TEST(Pagina, PaginaSaRenderizaComOsMesmosPixelsDeAntes) {
    ArquivoTemporario arq("sa.pdf");
    PdfFixture f;
    const int p = f.nova_pagina(150, 120);
    f.desenhar_qr_vetorial(p, qr_modulos("sã"), 10, 10, 2.5f);
    // A mask of 200 out of 255 is partly see-through, so blending must match too, not just the
    // placing of opaque pixels.
    f.adicionar_imagem(p, ImagemFixture::com_smask(qr_imagem("m", 2, 2), cv::Mat(66, 66, CV_8UC1, cv::Scalar(200))),
                       80, 10, 40, 40);
    f.adicionar_imagem_em_formulario(p, ImagemFixture::dct_cmyk(qr_imagem("c", 2, 2), true), 80, 60, 40, 40, 3);
    f.adicionar_imagem(p, ImagemFixture::estencil(qr_imagem("e", 1, 1)), 10, 80, 30, 30);
    f.salvar(arq.caminho());
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    const auto pagina = doc.carregar_pagina(0);
    // The fractional zoom puts edges between pixels, where a different rounding or smoothing would
    // show.
    for (float zoom : {1.0f, 2.0f, 3.7f}) {
        const cv::Mat antes = render_direto(pagina, zoom);
        const cv::Mat agora = para_bgr(pagina.renderizar(zoom));
        ASSERT_EQ(agora.size(), antes.size()) << zoom;
        EXPECT_EQ(cv::norm(agora, antes, cv::NORM_INF), 0) << zoom;
    }
}

TEST(Corpus, PaginasReaisRenderizamComOsMesmosPixelsDeAntes) {
    const std::filesystem::path pasta = EXTRATOR_CORPUS_DIR;
    if (!std::filesystem::is_directory(pasta)) GTEST_SKIP() << "sem corpus em " << pasta;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
        // The comparison is exact, so a file ending in ".PDF" is passed over on a system that
        // keeps the case of names.
        if (entrada.path().extension() != ".pdf") continue;
        pdf::Contexto ctx;
        const auto doc = pdf::Documento::abrir(ctx, entrada.path().string());
        for (int i = 0; i < doc.contar_paginas(); ++i) {
            const auto pagina = doc.carregar_pagina(i);
            const cv::Mat antes = render_direto(pagina, 1);
            const cv::Mat agora = para_bgr(pagina.renderizar(1));
            // A different size ends the whole corpus run, while different pixels are only
            // recorded, so one run lists all such pages up to that point.
            ASSERT_EQ(agora.size(), antes.size()) << entrada.path().filename();
            EXPECT_EQ(cv::norm(agora, antes, cv::NORM_INF), 0) << entrada.path().filename() << " página " << i + 1;
        }
    }
}

// A readable vector code beside one object MuPDF cannot draw, drawn before and after the
// code: the page renders without the object and the code reads, by either render.
TEST(Pagina, ObjetoQuebradoNaoImpedeORestoDaPagina) {
    ImagemFixture larga = ImagemFixture::flate_cinza(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)));
    larga.largura = 100000;
    larga.altura = 100000;
    ImagemFixture sem_altura = ImagemFixture::flate_cinza(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)));
    sem_altura.altura = 0;
    struct Caso {
        const char* nome;
        std::function<void(PdfFixture&, int)> quebrar;
    };
    auto imagem = [](ImagemFixture im) {
        return [im](PdfFixture& f, int p) { f.adicionar_imagem(p, im, 130, 130, 60, 60); };
    };
    // An inline image that declares 10^10 samples and holds three, in the same box.
    const std::string em_linha = "q 60 0 0 60 130 10 cm BI /W 100000 /H 100000 /BPC 8 /CS /G ID abc EI Q";
    auto forma = [](PdfFixture& f, const std::string& conteudo) {
        return std::to_string(f.guardar_objeto("<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] >>", &conteudo)) +
               " 0 R";
    };
    const Caso casos[] = {
        {"jpx corrompido", imagem(ImagemFixture::corrompida())},
        {"100000 × 100000", imagem(larga)},
        {"altura 0", imagem(sem_altura)},
        {"formulários 500 níveis", [](PdfFixture& f, int p) {
             f.adicionar_imagem_em_formulario(p, ImagemFixture::flate_cinza(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0))),
                                              130, 130, 60, 60, 500);
         }},
        {"imagem em linha num formulário", [=](PdfFixture& f, int p) {
             f.definir_recurso(p, "XObject", "Fm", forma(f, em_linha));
             f.adicionar_conteudo(p, "/Fm Do\n");
         }},
        {"imagem em linha num padrão", [=](PdfFixture& f, int p) {
             const int padrao = f.guardar_objeto("<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                 "/BBox [0 0 200 200] /XStep 200 /YStep 200 >>", &em_linha);
             f.definir_recurso(p, "Pattern", "P1", std::to_string(padrao) + " 0 R");
             f.adicionar_conteudo(p, "q /Pattern cs /P1 scn 130 10 60 60 re f Q\n");
         }},
        {"imagem em linha numa anotação", [=](PdfFixture& f, int p) {
             f.adicionar_anotacao(p, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 200 200] /F 4 /AP << /N << /Sim " +
                                         forma(f, em_linha) + " >> >> /AS /Sim >>");
         }},
    };
    for (const Caso& c : casos) {
        for (bool quebrado_antes : {true, false}) {
            ArquivoTemporario arq("quebrado.pdf");
            PdfFixture f;
            const int p = f.nova_pagina();
            if (quebrado_antes) c.quebrar(f, p);
            f.desenhar_qr_vetorial(p, qr_modulos(c.nome), 10, 10, 3);
            if (!quebrado_antes) c.quebrar(f, p);
            f.salvar(arq.caminho());
            pdf::Contexto ctx;
            const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
            const auto pagina = doc.carregar_pagina(0);
            const auto antes = pdf::listar_imagens_da_pagina(doc, pagina);
            // Today's MuPDF ends the whole drawing here.
            EXPECT_ANY_THROW(render_direto(pagina, 2)) << c.nome;

            cv::Mat bgr;
            ASSERT_NO_THROW(bgr = para_bgr(pagina.renderizar(2))) << c.nome;
            EXPECT_EQ(ler_qr(bgr), c.nome) << c.nome << (quebrado_antes ? ", antes" : ", depois");
            EXPECT_EQ(bgr.at<cv::Vec3b>(320, 320), cv::Vec3b(255, 255, 255)) << c.nome;
            pdf::Contexto clone = ctx.clonar();
            const pdf::ListaExibicao lista = pagina.lista_de_exibicao();
            EXPECT_EQ(ler_qr(para_bgr(pdf::renderizar(lista, 2, clone))), c.nome) << c.nome;

            // The document is as it was: same listing, and the object still fails alone.
            const auto depois = pdf::listar_imagens_da_pagina(doc, pagina);
            EXPECT_EQ(depois.xrefs, antes.xrefs) << c.nome;
            EXPECT_ANY_THROW(render_direto(pagina, 2)) << c.nome;
        }
    }
}

}  // namespace
}  // namespace extrator::teste

namespace extrator::teste {
namespace {

// MuPDF's own walk of a page's resources when it loads the page recurses through every
// nested form; 100000 of them exhausted the stack (a crash), 20000 took seconds per load.
TEST(Pagina, FormulariosAninhadosAosMilharesCarregamERenderizam) {
    ArquivoTemporario arq("cem-mil.pdf");
    PdfFixture f;
    const int p = f.nova_pagina();
    f.desenhar_qr_vetorial(p, qr_modulos("por cima"), 10, 10, 3);
    f.adicionar_imagem_em_formulario(p, ImagemFixture::flate_cinza(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0))), 150, 150,
                                     40, 40, 100000);
    f.salvar(arq.caminho());
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    // On a thread of its own, whose stack is the pool's workers' size.
    std::string erro;
    // Stays without a value if the thread fails before reading, so a failure cannot pass for a
    // code that was read.
    std::optional<std::string> lido;
    std::thread([&] {
        try {
            pdf::Contexto clone = ctx.clonar();
            // The thread opens the file again under its own clone instead of sharing doc.
            // Meanwhile this thread only waits in join, so ctx is not used by two threads while it
            // is cloned.
            const auto outro = pdf::Documento::abrir(clone, arq.caminho());
            lido = ler_qr(para_bgr(outro.carregar_pagina(0).renderizar(2)));
        } catch (const std::exception& e) {
            erro = e.what();
        }
    }).join();
    EXPECT_EQ(erro, "");
    EXPECT_EQ(lido, "por cima");
    // The page is loaded once more here, on the test's own thread. The listing must return and
    // report the excessive depth through its flag, not by throwing.
    EXPECT_TRUE(pdf::listar_imagens_da_pagina(doc, doc.carregar_pagina(0)).formularios_fundos_demais);
}

// Memory that runs out at any point while a document opens ends in the memory error, never in
// a document with fewer pages than its file, rebuilt or not: MuPDF passes over an object it
// could not load, and a page tree read that way lies.
TEST(Documento, SemMemoriaAoAbrirDaErroDeMemoriaOuODocumentoInteiro) {
    for (const int declaradas : {12, 20}) {
        ArquivoTemporario arq("sem-memoria.pdf");
        PdfFixture f;
        for (int i = 0; i < 12; ++i) f.nova_pagina();
        f.inserir_paginas();
        fz_context* fctx = f.contexto();
        pdf_document* fdoc = f.documento();
        pdf::chamar(fctx, [=] {
            pdf_dict_put_int(fctx, pdf_dict_getp(fctx, pdf_trailer(fctx, fdoc), "Root/Pages"), PDF_NAME(Count), declaradas);
        });
        f.salvar(arq.caminho());

        pdf::Contexto ctx;
        const pdf::Buffer bytes = pdf::ler_arquivo(ctx, arq.caminho());
        const std::uint64_t base = ctx.alocador().em_uso();
        int abertos = 0;
        // Every 16 bytes from nothing until it opens three times: each step fails at another
        // allocation of the opening or of the tree's reading.
        for (std::uint64_t folga = 0; abertos < 3; folga += 16) {
            ctx.alocador().limitar(base + folga);
            try {
                const auto doc = pdf::Documento::abrir(ctx, bytes.get(), arq.caminho());
                ASSERT_EQ(doc.contar_paginas(), 12) << declaradas << " " << folga;
                ASSERT_EQ(doc.arvore_de_paginas().reconstruida, declaradas != 12) << declaradas << " " << folga;
                ++abertos;
            } catch (const pdf::ErroMuPDF& e) {
                ASSERT_EQ(e.codigo(), FZ_ERROR_MEMORY) << declaradas << " " << folga << ": " << e.what();
            }
            ctx.alocador().limitar(pdf::Alocador::SEM_LIMITE);
        }
    }
}


// A linearized file whose hint stream was written over, its end marker with it: the offsets
// after it are off, MuPDF repairs the file and skips from the hint stream to the next stream's
// end, past the second page. Every page is still there, in its place, with its code.
TEST(Documento, LinearizadoComDicasEstragadasTemTodasAsPaginas) {
    ArquivoTemporario original("linearizado.pdf");
    PdfFixture f;
    for (const char* t : {"p1", "p2", "p3"}) f.desenhar_qr_vetorial(f.nova_pagina(), qr_modulos(t), 10, 10, 3);
    f.salvar_linearizado(original.caminho());
    const std::string bytes = ler_arquivo(original.caminho());
    const std::size_t h = bytes.find("/Linearized");
    ASSERT_NE(h, std::string::npos);
    // The hint stream is the one whose dictionary names /S, the shared objects' table.
    const std::size_t dicas = bytes.find("/S ", h);
    ASSERT_NE(dicas, std::string::npos);
    const std::size_t dados = bytes.find("stream", dicas) + 7;
    const std::size_t fim = bytes.find("endstream", dados);
    ASSERT_NE(fim, std::string::npos);

    struct Estrago {
        const char* nome;
        std::string bytes;
    };
    const Estrago estragos[] = {
        {"intacto", bytes},
        {"dicas_sobrescritas_sem_fim",
         bytes.substr(0, dados) + std::string(300, '\x97') + bytes.substr(dados, fim - dados) + "Xndstream" +
             bytes.substr(fim + 9)},
    };
    for (const Estrago& e : estragos) {
        ArquivoTemporario arq(std::string(e.nome) + ".pdf");
        escrever(arq, e.bytes);
        pdf::Contexto ctx;
        const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
        ASSERT_EQ(doc.contar_paginas(), 3) << e.nome;
        EXPECT_FALSE(doc.arvore_de_paginas().reconstruida) << e.nome;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ler_qr(para_bgr(doc.carregar_pagina(i).renderizar(2))), "p" + std::to_string(i + 1)) << e.nome;
    }
}

}  // namespace
}  // namespace extrator::teste
