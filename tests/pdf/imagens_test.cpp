// Listing a page's images and extracting each one as a picture file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "pdf/apoio_pdf.hpp"
#include "busca/erros.hpp"
#include "pdf/imagens.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

// A code with colour patches in its quiet zone, so that channel order and colour conversion
// show in the comparison with the page.
cv::Mat qr_colorido(const std::string& texto) {
    // Each patch covers ten pixels from the third one in. As OpenCV orders channels BGR, they are
    // red at top left, green at top right and blue at bottom left, so a red and blue swap
    // exchanges two corners.
    cv::Mat img = qr_imagem(texto, 4, 4);
    img(cv::Rect(2, 2, 10, 10)).setTo(cv::Scalar(0, 0, 255));
    img(cv::Rect(img.cols - 12, 2, 10, 10)).setTo(cv::Scalar(0, 200, 0));
    img(cv::Rect(2, img.rows - 12, 10, 10)).setTo(cv::Scalar(255, 0, 0));
    return img;
}

cv::Mat cinza(const cv::Mat& bgr) {
    cv::Mat c;
    cv::cvtColor(bgr, c, cv::COLOR_BGR2GRAY);
    return c;
}

// A PDF with one page the image's size in points, the image drawn over all of it.
struct PaginaComImagem {
    // Members are destroyed in reverse order: page, then document, then the context they were made
    // with, and the file last. Keep this order when adding fields.
    ArquivoTemporario arquivo{"imagem.pdf"};
    pdf::Contexto ctx;
    std::optional<pdf::Documento> doc;
    std::optional<pdf::Pagina> pagina;
    int xref = 0;

    // One image pixel maps to one point, so rendering the page at scale 1 gives a picture of the
    // same size as the image. The document is optional because it can be opened only after the
    // fixture has been saved.
    explicit PaginaComImagem(const ImagemFixture& imagem) {
        PdfFixture f;
        const int p = f.nova_pagina(float(imagem.largura), float(imagem.altura));
        xref = f.adicionar_imagem(p, imagem, 0, 0, float(imagem.largura), float(imagem.altura));
        f.salvar(arquivo.caminho());
        doc.emplace(pdf::Documento::abrir(ctx, arquivo.caminho()));
        pagina.emplace(doc->carregar_pagina(0));
    }
};

// One way to store a picture in a PDF. The function receives the picture the page should show and
// returns the stored form, inverting or masking it as that encoding needs.
struct CasoCodificacao {
    const char* nome;
    std::function<ImagemFixture(const cv::Mat&)> fazer;
    const std::string* formato;  // the signature the bytes start with
    // Mean difference allowed from the page; a mask smaller than its image is smoothed by
    // MuPDF's renderer but sampled at the nearest pixel here, keeping module edges sharp.
    double tolerancia = 6.0;
};

// The parameterised cases run under the name Codificacoes/Extracao. The plain tests further down
// share the word Extracao but do not use this class and have no GetParam.
class Extracao : public testing::TestWithParam<CasoCodificacao> {};

// The extracted picture reads as the code and matches the page rendered one pixel per point.
TEST_P(Extracao, MostraAImagemComoAPaginaMostra) {
    // The case name goes into the code's text, so every encoding has its own code to read back,
    // and the accented letters put non-ASCII text through the round trip.
    const std::string texto = std::string("codificação ") + GetParam().nome;
    const ImagemFixture imagem = GetParam().fazer(qr_colorido(texto));
    PaginaComImagem pdf(imagem);

    // Comparing whole vectors also checks that the image is listed once and that nothing else is.
    // It relies on the object number given by the fixture still holding after the file is saved
    // and reopened.
    ASSERT_EQ(pdf::listar_imagens(*pdf.doc, *pdf.pagina), std::vector<int>{pdf.xref});
    const auto bytes = pdf::extrair_imagem(*pdf.doc, pdf.xref);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(comeca_com(*bytes, *GetParam().formato));
    const cv::Mat extraida = decodificar(*bytes);
    // These are assertions because the steps below need a decoded picture: absdiff throws when the
    // two sizes differ.
    ASSERT_FALSE(extraida.empty());
    ASSERT_EQ(extraida.cols, imagem.largura);
    ASSERT_EQ(extraida.rows, imagem.altura);
    EXPECT_EQ(ler_qr(extraida), texto);

    const cv::Mat pagina = para_bgr(pdf.pagina->renderizar(1));
    ASSERT_EQ(pagina.size(), extraida.size());
    // Softened first: MuPDF smooths a mask it enlarges, and only edges may differ.
    cv::Mat a, b, diferenca;
    cv::GaussianBlur(pagina, a, {5, 5}, 0);
    cv::GaussianBlur(extraida, b, {5, 5}, 0);
    cv::absdiff(a, b, diferenca);
    // cv::mean gives one value per channel, and index 0 is blue. A small average can still hide a
    // compact wrong area, which the pixel count below looks for across all three channels.
    EXPECT_LT(cv::mean(diferenca)[0], GetParam().tolerancia) << "média da diferença para a página";
    // At most about 2% of the pixels may differ strongly: a picture of 10000 pixels must have
    // fewer than 200. Red against blue differs by 255 in two channels, about 105 in grey, so it
    // passes the threshold of 64.
    EXPECT_LT(cv::countNonZero(cinza(diferenca) > 64), extraida.total() / 50)
        << "pixels muito diferentes da página";
}

// The samples are stored negated and the /Decode array turns them back: a black module is stored
// as 255, which {1, 0} maps to 0. Ignoring the array would give a negative of the page.
ImagemFixture com_decode_invertido(const cv::Mat& bgr) {
    ImagemFixture f = ImagemFixture::flate_cinza(255 - cinza(bgr));
    f.decode = {1, 0};
    return f;
}

// Black colour; the code's shape lies only in the soft mask.
ImagemFixture forma_na_smask(const cv::Mat& bgr) {
    return ImagemFixture::com_smask(cv::Mat(bgr.size(), CV_8UC3, cv::Scalar::all(0)),
                                    255 - cinza(bgr));
}

// The same, with the mask at half the image's resolution.
ImagemFixture smask_menor(const cv::Mat& bgr) {
    cv::Mat mascara;
    // Nearest-neighbour sampling copies mask values without blending them, so the smaller mask has
    // no new half-open pixels. The image keeps its full size, and that is the size the extracted
    // picture must have.
    cv::resize(255 - cinza(bgr), mascara, {}, 0.5, 0.5, cv::INTER_NEAREST);
    return ImagemFixture::com_smask(cv::Mat(bgr.size(), CV_8UC3, cv::Scalar::all(0)), mascara);
}

// Colour under a partly open mask: the page shows it blended with white.
ImagemFixture smask_translucida(const cv::Mat& bgr) {
    // With opacity 160 of 255 a black module shows as 255 - 160 = 95 and white stays 255. The code
    // remains readable, but copying the colour without blending would make the modules 95 levels
    // too dark.
    return ImagemFixture::com_smask(bgr, cv::Mat(bgr.size(), CV_8UC1, cv::Scalar(160)));
}

// A JPEG stored inverted and put right by its /Decode array: not handed over as stored.
ImagemFixture dct_com_decode_invertido(const cv::Mat& bgr) {
    ImagemFixture f = ImagemFixture::dct_cinza(255 - cinza(bgr));
    f.decode = {1, 0};
    return f;
}

// No /ColorSpace: MuPDF decodes the samples as alpha and the page paints them black, so
// the samples are stored inverted for the page to show the code.
ImagemFixture sem_espaco_de_cor(const cv::Mat& bgr) {
    // A dark module is stored as 255, which as alpha is fully opaque and comes out black. A light
    // one is stored as 0 and leaves the white page showing.
    ImagemFixture f = ImagemFixture::flate_cinza(255 - cinza(bgr));
    f.espaco_de_cor.clear();
    return f;
}

// Only the two JPEGs with no /Decode array and no CMYK are expected to keep the JPEG signature;
// the other cases must come out as PNG. The last argument builds the test name, so each name must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Codificacoes, Extracao,
    testing::Values(
        CasoCodificacao{"flate_rgb", ImagemFixture::flate_rgb, &ASSINATURA_PNG},
        CasoCodificacao{"flate_cinza", ImagemFixture::flate_cinza, &ASSINATURA_PNG},
        CasoCodificacao{"flate_cinza_decode", com_decode_invertido, &ASSINATURA_PNG},
        CasoCodificacao{"dct_rgb", [](const cv::Mat& m) { return ImagemFixture::dct_rgb(m); },
                        &ASSINATURA_JPEG},
        CasoCodificacao{"dct_cinza", [](const cv::Mat& m) { return ImagemFixture::dct_cinza(m); },
                        &ASSINATURA_JPEG},
        CasoCodificacao{"dct_cinza_decode", dct_com_decode_invertido, &ASSINATURA_PNG},
        CasoCodificacao{"dct_cmyk",
                        [](const cv::Mat& m) { return ImagemFixture::dct_cmyk(m, false); },
                        &ASSINATURA_PNG},
        CasoCodificacao{"dct_cmyk_decode",
                        [](const cv::Mat& m) { return ImagemFixture::dct_cmyk(m, true); },
                        &ASSINATURA_PNG},
        CasoCodificacao{"smask", forma_na_smask, &ASSINATURA_PNG},
        CasoCodificacao{"smask_menor", smask_menor, &ASSINATURA_PNG, 12.0},
        CasoCodificacao{"smask_translucida", smask_translucida, &ASSINATURA_PNG},
        CasoCodificacao{"estencil", ImagemFixture::estencil, &ASSINATURA_PNG},
        CasoCodificacao{"ccitt", ImagemFixture::ccitt, &ASSINATURA_PNG},
        CasoCodificacao{"sem_espaco_de_cor", sem_espaco_de_cor, &ASSINATURA_PNG}),
    [](const testing::TestParamInfo<CasoCodificacao>& info) { return info.param.nome; });

TEST(ExtracaoJpx, MostraAImagemComoAPaginaMostra) {
    // Support is asked for at run time, before the fixture is built, because making the sample
    // needs an OpenCV that can write JPEG 2000.
    if (!ImagemFixture::jpx_disponivel()) GTEST_SKIP() << "este OpenCV não grava JPEG 2000";
    const cv::Mat qr = qr_colorido("jpeg 2000");
    PaginaComImagem pdf(ImagemFixture::jpx(qr));
    const auto bytes = pdf::extrair_imagem(*pdf.doc, pdf.xref);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(comeca_com(*bytes, ASSINATURA_PNG));
    EXPECT_EQ(ler_qr(decodificar(*bytes)), "jpeg 2000");
}

TEST(Extracao, JpegSimplesSaiComoGuardadoEOsDemaisPeloMuPDF) {
    const cv::Mat qr = qr_colorido("como guardado");
    for (const ImagemFixture& img : {ImagemFixture::dct_rgb(qr), ImagemFixture::dct_cinza(qr)}) {
        PaginaComImagem pdf(img);
        // The comparison is byte for byte, so even a visually identical re-encoding would fail. An
        // empty optional is unequal to the data and fails too.
        EXPECT_EQ(pdf::extrair_imagem(*pdf.doc, pdf.xref), img.dados);
    }
}

TEST(Extracao, EstencilSaiPretoOndeAPaginaPintaEBrancoNoResto) {
    cv::Mat pintar(40, 40, CV_8UC1, cv::Scalar(255));
    // In this fixture 0 means painted and 255 means left alone. The two points read below are in
    // row 20, at columns 5 and 35, well away from the border at column 20.
    pintar(cv::Rect(0, 0, 20, 40)).setTo(0);  // left half painted
    PaginaComImagem pdf(ImagemFixture::estencil(pintar));
    const cv::Mat m = decodificar(*pdf::extrair_imagem(*pdf.doc, pdf.xref));
    ASSERT_EQ(m.size(), cv::Size(40, 40));
    EXPECT_EQ(m.at<cv::Vec3b>(20, 5), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(m.at<cv::Vec3b>(20, 35), cv::Vec3b(255, 255, 255));
}

TEST(Extracao, QualquerObjetoQueNaoSejaImagemNaoDaNada) {
    ArquivoTemporario arq("nao-imagem.pdf");
    PdfFixture f;
    const int p = f.nova_pagina();
    // Placing the image inside a form gives one file with both an image and a stream object of
    // another kind, whose number is taken next.
    const int xref = f.adicionar_imagem_em_formulario(p, ImagemFixture::flate_cinza(qr_imagem("x")),
                                                      10, 10, 50, 50);
    const int formulario = f.ultimo_formulario();
    f.salvar(arq.caminho());
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    // Object numbers run from 0 to the table's length minus one, so this is the first number past
    // the end.
    const int fora = pdf_xref_len(ctx.get(), doc.como_pdf());
    const int catalogo =
        pdf_to_num(ctx.get(), pdf_dict_get(ctx.get(), pdf_trailer(ctx.get(), doc.como_pdf()),
                                           PDF_NAME(Root)));
    // A number that names no image must give an empty result, not an exception. This covers a
    // form, a plain dictionary, the reserved object 0, a negative number and two numbers beyond
    // the table.
    for (int n : {formulario, catalogo, 0, -1, fora, fora + 1000})
        EXPECT_EQ(pdf::extrair_imagem(doc, n), std::nullopt) << n;
    // The real image still extracts from the same document, so the empty results above cannot come
    // from a file that yields nothing at all.
    EXPECT_TRUE(pdf::extrair_imagem(doc, xref).has_value());
}

TEST(Extracao, DadosCorrompidosLancamErroComAMensagemDoMuPDF) {
    struct Caso {
        ImagemFixture imagem;
        std::string mensagem;
    };
    const Caso casos[] = {
        {ImagemFixture::corrompida(), "Failed to read JPX header"},
        {ImagemFixture::cor_desconhecida(), "unknown colorspace: CorQueNaoExiste"},
    };
    for (const Caso& c : casos) {
        // This stands outside the try block: opening the file and loading the page must succeed,
        // and the error may appear only on extraction.
        PaginaComImagem pdf(c.imagem);
        try {
            pdf::extrair_imagem(*pdf.doc, pdf.xref);
            ADD_FAILURE() << c.mensagem << ": não lançou";
        } catch (const pdf::ErroMuPDF& e) {
            // The message must match exactly, so a prefix added by the wrapper or new wording in
            // MuPDF fails here. An exception of another type is not caught and fails the test as
            // well.
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        // The page is drawn without the image.
        EXPECT_NO_THROW(pdf.pagina->renderizar(1));
    }
}

// Odd dictionaries whose decoded pixmaps are laid out otherwise than the dictionary says:
// each ends in a picture of the image's size or in a failure, never outside the samples.
TEST(Extracao, DisposicaoVemDoPixmapQueOMuPDFDevolve) {
    const cv::Mat qr = qr_imagem("disposicao", 2, 2);
    // The fixture is taken by value, so clearing the colour space changes only the copy. The
    // lambda below reuses it to build a mask without one.
    auto sem_cor = [&](ImagemFixture f) {
        f.espaco_de_cor.clear();
        return f;
    };
    auto mascara_rgb = [&] {
        // A soft mask stored as a colour JPEG: MuPDF reads a mask as one component.
        ImagemFixture f = ImagemFixture::flate_rgb(qr);
        f.smask = std::make_shared<ImagemFixture>(ImagemFixture::dct_rgb(qr));
        return f;
    };
    auto mascara_sem_cor = [&] {
        ImagemFixture f = ImagemFixture::flate_rgb(qr);
        f.smask = std::make_shared<ImagemFixture>(sem_cor(ImagemFixture::flate_cinza(qr)));
        return f;
    };
    auto estencil_com_cor = [&] {
        ImagemFixture f = ImagemFixture::estencil(qr);
        f.espaco_de_cor = "DeviceRGB";
        return f;
    };
    auto indexada_sem_paleta = [&] {
        ImagemFixture f = ImagemFixture::flate_cinza(qr);
        // The colour space is given as a bare name, with no base space, highest index or palette
        // for the samples to look up.
        f.espaco_de_cor = "Indexed";
        return f;
    };
    const std::pair<const char*, ImagemFixture> casos[] = {
        {"dct sem espaço de cor", sem_cor(ImagemFixture::dct_rgb(qr))},
        {"flate rgb sem espaço de cor", sem_cor(ImagemFixture::flate_rgb(qr))},
        {"máscara rgb", mascara_rgb()},
        {"máscara sem espaço de cor", mascara_sem_cor()},
        {"estêncil com espaço de cor", estencil_com_cor()},
        {"indexada sem paleta", indexada_sem_paleta()},
    };
    for (const auto& [nome, imagem] : casos) {
        PaginaComImagem pdf(imagem);
        try {
            const auto bytes = pdf::extrair_imagem(*pdf.doc, pdf.xref);
            // An empty optional is not accepted, since these objects are still images. Bytes that
            // OpenCV cannot decode are tolerated, but a picture that does decode must have the
            // image's own size.
            ASSERT_TRUE(bytes.has_value()) << nome;
            const cv::Mat m = decodificar(*bytes);
            if (!m.empty()) EXPECT_EQ(m.size(), qr.size()) << nome;
        } catch (const pdf::ErroMuPDF& e) {
            EXPECT_FALSE(std::string(e.what()).empty()) << nome;
        }
    }
}

// Sizes past what OpenCV reads are refused in Portuguese before anything is decoded: the
// dictionary's for what MuPDF decodes, the frame header's for a JPEG handed over as stored.
TEST(Extracao, ImagemGrandeDemaisERecusadaAntesDeDecodificar) {
    // Only the declared size grows, while the stored data stays that of a 4 by 4 picture. 40000 by
    // 40000 is 1.6 billion pixels and 60000 by 30000 is 1.8 billion, both above the limit of 2^30.
    // The page becomes just as large, so this test does not render it.
    ImagemFixture enorme = ImagemFixture::flate_cinza(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)));
    enorme.largura = 40000;
    enorme.altura = 40000;
    ImagemFixture jpeg_enorme = ImagemFixture::dct_cinza(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)));
    jpeg_enorme.largura = 60000;
    jpeg_enorme.altura = 30000;
    const std::pair<const char*, ImagemFixture> casos[] = {
        {"flate", enorme},
        {"jpeg pelo dicionário", jpeg_enorme},
        {"jpeg pelo cabeçalho", ImagemFixture::jpeg_declarando(40000, 40000)},
    };
    for (const auto& [nome, imagem] : casos) {
        PaginaComImagem pdf(imagem);
        try {
            pdf::extrair_imagem(*pdf.doc, pdf.xref);
            ADD_FAILURE() << nome << ": não lançou";
        } catch (const ErroMemoria& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("A imagem tem ")) << nome << ": " << e.what();
        }
    }
    // The limit itself passes.
    EXPECT_NO_THROW(pdf::verificar_pixels_da_imagem(32768, 32768));
    EXPECT_THROW(pdf::verificar_pixels_da_imagem(32768, 32769), ErroMemoria);
}

TEST(Extracao, TamanhoDeclaradoPeloArquivo) {
    // cv::Mat takes rows before columns, so this picture is 13 wide and 7 high. Unequal sides make
    // a swap of width and height visible.
    const std::vector<unsigned char> png = imencode_png(cv::Mat(7, 13, CV_8UC3, cv::Scalar::all(9)));
    EXPECT_EQ(pdf::tamanho_declarado(png), (pdf::TamanhoPixels{13, 7}));
    // 50000 does not fit in a signed 16-bit number, so reading the frame header's size as signed
    // would fail here.
    EXPECT_EQ(pdf::tamanho_declarado(ImagemFixture::jpeg_declarando(50000, 123).dados),
              (pdf::TamanhoPixels{50000, 123}));
    EXPECT_EQ(pdf::tamanho_declarado(ImagemFixture::ilegivel().dados), std::nullopt);
    EXPECT_EQ(pdf::tamanho_declarado({}), std::nullopt);
    // Cut inside the header.
    std::vector<unsigned char> cortado(png.begin(), png.begin() + 20);
    EXPECT_EQ(pdf::tamanho_declarado(cortado), std::nullopt);
}

// A JPEG passed on as stored is not checked by decoding it, so success from the extraction does
// not promise a readable picture. Callers must handle an empty matrix after decoding.
TEST(Extracao, JpegIlegivelSaiComoGuardadoEONaoDecodificaNada) {
    const ImagemFixture img = ImagemFixture::ilegivel();
    PaginaComImagem pdf(img);
    const auto bytes = pdf::extrair_imagem(*pdf.doc, pdf.xref);
    ASSERT_EQ(bytes, img.dados);
    EXPECT_TRUE(decodificar(*bytes).empty());
    EXPECT_NO_THROW(pdf.pagina->renderizar(1));
}

// ---------------------------------------------------------------- listing

struct Documento {
    ArquivoTemporario arquivo{"lista.pdf"};
    pdf::Contexto ctx;
    std::optional<pdf::Documento> doc;

    void abrir(PdfFixture& f) {
        f.salvar(arquivo.caminho());
        doc.emplace(pdf::Documento::abrir(ctx, arquivo.caminho()));
    }
    std::vector<int> lista(int pagina) { return pdf::listar_imagens(*doc, doc->carregar_pagina(pagina)); }
};

ImagemFixture pequena(const std::string& texto) { return ImagemFixture::flate_cinza(qr_imagem(texto, 1, 1)); }

// Images inside a form appear at the form's own position, even for d, which sits three forms deep.
// The image e is listed though no content draws it, because the listing follows the resources and
// not the drawing commands. The filled rectangle adds nothing.
TEST(Listagem, SegueAOrdemDosRecursosComFormulariosOndeEstao) {
    PdfFixture f;
    const int p = f.nova_pagina();
    const int a = f.adicionar_imagem(p, pequena("a"), 0, 0, 20, 20);
    const int b = f.adicionar_imagem_em_formulario(p, pequena("b"), 30, 0, 20, 20);
    const int c = f.adicionar_imagem(p, pequena("c"), 60, 0, 20, 20);
    const int d = f.adicionar_imagem_em_formulario(p, pequena("d"), 90, 0, 20, 20, 3);
    const int e = f.adicionar_imagem_sem_desenhar(p, pequena("e"));
    f.adicionar_conteudo(p, "0 0 10 10 re f\n");
    Documento doc;
    doc.abrir(f);
    EXPECT_EQ(doc.lista(0), (std::vector<int>{a, b, c, d, e}));
}

// Repeats are kept: the second reference to a gives a second entry in its own place. Each page is
// listed separately, so b appears on both. A caller that wants distinct images has to remove
// duplicates itself.
TEST(Listagem, ImagemReferenciadaDuasVezesApareceDuasVezes) {
    PdfFixture f;
    const int p0 = f.nova_pagina();
    const int p1 = f.nova_pagina();
    const int a = f.adicionar_imagem(p0, pequena("a"), 0, 0, 20, 20);
    const int b = f.adicionar_imagem(p0, pequena("b"), 30, 0, 20, 20);
    f.referenciar_imagem(p0, a, 60, 0, 20, 20);
    f.referenciar_imagem(p1, b, 0, 0, 20, 20);
    Documento doc;
    doc.abrir(f);
    EXPECT_EQ(doc.lista(0), (std::vector<int>{a, b, a}));
    EXPECT_EQ(doc.lista(1), (std::vector<int>{b}));
}

TEST(Listagem, FormulariosEmCicloTerminamEAPaginaRenderiza) {
    // A cycle of length 1 is a form that names itself; the longer ones return only after passing
    // through other forms. The walk must end in each case and still list the image once.
    for (int tamanho : {1, 2, 4}) {
        PdfFixture f;
        const int p = f.nova_pagina();
        const int img = f.adicionar_formularios_em_ciclo(p, pequena("ciclo"), 10, 10, 50, 50, tamanho);
        Documento doc;
        doc.abrir(f);
        EXPECT_EQ(doc.lista(0), std::vector<int>{img}) << tamanho;
        EXPECT_NO_THROW(doc.doc->carregar_pagina(0).renderizar(1)) << tamanho;
    }
}

// Each form names the next one twice: a walk along every path would list the image 2^20
// times. Each form is read once, so the image is listed once.
TEST(Listagem, FormulariosCompartilhadosSaoLidosUmaVezPorPagina) {
    PdfFixture f;
    const int p = f.nova_pagina();
    // With 21 forms there are 20 links, each with two choices, which makes 2^20 = 1048576 paths.
    // The image added afterwards shows that the walk goes on past the shared forms.
    const int img = f.adicionar_formularios_compartilhados(p, pequena("compartilhada"), 10, 10, 50, 50, 21);
    const int a = f.adicionar_imagem(p, pequena("a"), 70, 70, 10, 10);
    Documento doc;
    doc.abrir(f);
    const auto listagem = pdf::listar_imagens_da_pagina(*doc.doc, doc.doc->carregar_pagina(0));
    EXPECT_EQ(listagem.xrefs, (std::vector<int>{img, a}));
    EXPECT_FALSE(listagem.formularios_fundos_demais);
}

TEST(Listagem, FormulariosFundosDemaisParamNoLimite) {
    struct Caso {
        int niveis;
        bool listada;
    };
    const int limite = pdf::PROFUNDIDADE_MAXIMA_FORMULARIOS;
    // The limit is inclusive: an image exactly that many forms deep is listed, and one level more
    // drops it. The case of 500 goes far beyond the limit.
    for (const Caso c : {Caso{limite, true}, Caso{limite + 1, false}, Caso{500, false}}) {
        PdfFixture f;
        const int p = f.nova_pagina();
        const int a = f.adicionar_imagem(p, pequena("antes"), 0, 0, 10, 10);
        const int funda = f.adicionar_imagem_em_formulario(p, pequena("funda"), 10, 10, 50, 50, c.niveis);
        const int b = f.adicionar_imagem(p, pequena("depois"), 70, 70, 10, 10);
        Documento doc;
        doc.abrir(f);
        const auto listagem = pdf::listar_imagens_da_pagina(*doc.doc, doc.doc->carregar_pagina(0));
        // Only the branch that is too deep is lost; the images before and after it stay in order.
        // The flag is how a caller learns that the list is incomplete.
        EXPECT_EQ(listagem.xrefs, c.listada ? (std::vector<int>{a, funda, b}) : (std::vector<int>{a, b})) << c.niveis;
        EXPECT_EQ(listagem.formularios_fundos_demais, !c.listada) << c.niveis;
    }
}

TEST(Listagem, PaginaSemImagensDaListaVazia) {
    PdfFixture f;
    f.nova_pagina();
    const int p = f.nova_pagina();
    // The second page shows a code drawn as vector shapes. It looks like a picture but has no
    // image object, so it must not be listed.
    f.desenhar_qr_vetorial(p, qr_modulos("só vetor"), 10, 10, 3);
    Documento doc;
    doc.abrir(f);
    EXPECT_TRUE(doc.lista(0).empty());
    EXPECT_TRUE(doc.lista(1).empty());
}

// ---------------------------------------------------------------- real documents

// Every path followed, a form skipped only when it is on the current path: the walk the
// listing did before it read each form once. Real documents share no forms, and give the
// same list either way.
void todos_os_caminhos(fz_context* ctx, pdf_obj* recursos, std::vector<int>& caminho, std::vector<int>& saida) {
    pdf_obj* xo = pdf_dict_get(ctx, recursos, PDF_NAME(XObject));
    // A missing XObject dictionary has length 0, so the loop does not run and the recursion ends
    // there.
    for (int i = 0; i < pdf_dict_len(ctx, xo); ++i) {
        pdf_obj* val = pdf_dict_get_val(ctx, xo, i);
        pdf_obj* sub = pdf_dict_get(ctx, val, PDF_NAME(Subtype));
        const int num = pdf_to_num(ctx, val);
        // The object number is 0 for a value that is not an indirect reference. Such an entry has
        // no number to extract by and is left out.
        if (pdf_name_eq(ctx, sub, PDF_NAME(Image)) && num > 0) {
            saida.push_back(num);
        } else if (pdf_name_eq(ctx, sub, PDF_NAME(Form))) {
            pdf_obj* r = pdf_dict_get(ctx, val, PDF_NAME(Resources));
            // A form without resources has nothing to list, and one already on the path would
            // close a cycle. Both are passed over and the walk continues with the next entry.
            if (r == nullptr || std::find(caminho.begin(), caminho.end(), num) != caminho.end()) continue;
            caminho.push_back(num);
            todos_os_caminhos(ctx, r, caminho, saida);
            // Taking the form off the path again lets another route reach it, and its images are
            // then listed once more. This is what sets the walk apart from one that reads each
            // form a single time.
            caminho.pop_back();
        }
    }
}

TEST(Corpus, ListagemIgualAQueSegueTodosOsCaminhos) {
    const std::filesystem::path pasta = EXTRATOR_CORPUS_DIR;
    // A machine without the folder skips the test instead of failing it. Inside the folder only
    // names ending in lowercase .pdf are read.
    if (!std::filesystem::is_directory(pasta)) GTEST_SKIP() << "sem corpus em " << pasta;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
        if (entrada.path().extension() != ".pdf") continue;
        pdf::Contexto ctx;
        const auto doc = pdf::Documento::abrir(ctx, entrada.path().string());
        for (int i = 0; i < doc.contar_paginas(); ++i) {
            const auto pagina = doc.carregar_pagina(i);
            fz_context* c = ctx.get();
            // A page may take its resources from a parent node of the page tree, so the lookup
            // must go up through the parents. Reading the page's own dictionary alone would leave
            // the expected list empty for such files.
            pdf_obj* recursos = pdf_dict_get_inheritable(
                c, pdf_page_from_fz_page(c, pagina.get())->obj, PDF_NAME(Resources));
            std::vector<int> caminho, esperado;
            todos_os_caminhos(c, recursos, caminho, esperado);
            const auto listagem = pdf::listar_imagens_da_pagina(doc, pagina);
            EXPECT_EQ(listagem.xrefs, esperado) << entrada.path().filename() << " página " << i + 1;
            EXPECT_FALSE(listagem.formularios_fundos_demais);
        }
    }
}

TEST(Corpus, TodaImagemListadaSeExtraiEDecodifica) {
    const std::filesystem::path pasta = EXTRATOR_CORPUS_DIR;
    if (!std::filesystem::is_directory(pasta)) GTEST_SKIP() << "sem corpus em " << pasta;
    int imagens = 0;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
        if (entrada.path().extension() != ".pdf") continue;
        const std::string nome = entrada.path().filename().string();
        pdf::Contexto ctx;
        const auto doc = pdf::Documento::abrir(ctx, entrada.path().string());
        for (int i = 0; i < doc.contar_paginas(); ++i) {
            for (int xref : pdf::listar_imagens(doc, doc.carregar_pagina(i))) {
                ++imagens;
                const auto bytes = pdf::extrair_imagem(doc, xref);
                // A listed number that gives no image stops the whole test, as there are no bytes
                // to decode. A picture that fails to decode is only recorded, and the remaining
                // images are still tried.
                ASSERT_TRUE(bytes.has_value()) << nome << " xref " << xref;
                EXPECT_FALSE(decodificar(*bytes).empty()) << nome << " xref " << xref;
            }
        }
    }
    // Without this count, a folder holding no PDFs, or a listing that always came back empty,
    // would pass without checking a single image.
    EXPECT_GT(imagens, 0);
}

}  // namespace
}  // namespace extrator::teste
