// Objects MuPDF cannot read without harm (functions that end the thread's stack or claim
// gigabytes, a page unit of no size, a pattern that paints itself) cost at most themselves:
// the page around them renders, and its code reads.
#include <gtest/gtest.h>

#include <functional>

#include "pdf/apoio_pdf.hpp"
#include "pdf/alocador.hpp"
#include "pdf/mupdf.hpp"
#include "pdf/saneamento.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

// The hostile object goes into the lower right quarter; the code stays in the upper left.
constexpr float X = 120, Y = 120, LADO = 60;

// A sampled function of two inputs whose sizes multiply past what an int holds: 112,900 ×
// 112,900 samples of 4 bytes, 51 GB, with three bytes of data.
int amostrada_enorme(PdfFixture& f) {
    const std::string dados = "abc";
    return f.guardar_objeto("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [112900 112900] "
                            "/BitsPerSample 8 >>",
                            &dados);
}

struct Caso {
    const char* nome;
    std::function<void(PdfFixture&, int)> armar;
};

const Caso CASOS[] = {
    // Deep enough to end the stack of any thread the search runs on (8 MiB on Linux).
    {"calculadora_funda_no_sombreamento",
     [](PdfFixture& f, int p) { f.sombrear(p, f.guardar_calculadora_aninhada(200000), X, Y, LADO, LADO); }},
    {"calculadora_funda_na_cor_de_separacao",
     [](PdfFixture& f, int p) {
         const int funcao = f.guardar_calculadora_aninhada(200000);
         f.definir_recurso(p, "ColorSpace", "Sep",
                           "[/Separation /Tinta /DeviceGray " + std::to_string(funcao) + " 0 R]");
         f.adicionar_conteudo(p, "q /Sep cs 1 scn 120 20 60 60 re f Q\n");
     }},
    {"amostrada_de_51_gb", [](PdfFixture& f, int p) { f.sombrear(p, amostrada_enorme(f), X, Y, LADO, LADO); }},
    // Under MuPDF's limit, and 400 MB of samples all the same, from one byte of data.
    {"amostrada_de_400_mb_sem_dados",
     [](PdfFixture& f, int p) {
         const std::string dados = "a";
         f.sombrear(p,
                    f.guardar_objeto("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [100000000] /BitsPerSample "
                                     "16 >>",
                                     &dados),
                    X, Y, LADO, LADO);
     }},
    {"padrao_que_se_pinta", [](PdfFixture& f, int p) { f.pintar_com_padrao_que_se_pinta(p, X, Y, LADO, LADO); }},
};

// Named in the test's output by its case.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Saneamento : public ::testing::TestWithParam<Caso> {};

TEST_P(Saneamento, ObjetoQueOMuPDFNaoAguentaCustaSoElePropria) {
    const Caso& c = GetParam();
    ArquivoTemporario arq(std::string(c.nome) + ".pdf");
    PdfFixture f;
    const int p = f.nova_pagina();
    f.desenhar_qr_vetorial(p, qr_modulos("ao lado"), 10, 10, 3);
    c.armar(f, p);
    f.salvar(arq.caminho());

    pdf::Contexto ctx;
    // A budget as the search sets one: a claim of hundreds of megabytes is refused, not granted.
    ctx.alocador().limitar(std::uint64_t(256) << 20);
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    const pdf::Pagina pagina = doc.carregar_pagina(0);
    EXPECT_EQ(ler_qr(para_bgr(pagina.renderizar(2))), "ao lado");
}

INSTANTIATE_TEST_SUITE_P(Objetos, Saneamento, ::testing::ValuesIn(CASOS),
                         [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

// A unit that gives the page no size, or one no reader draws, is not applied: the page is
// drawn at the default unit. One within reason is.
TEST(UnidadeDoUsuario, ForaDoQueSeDesenhaEIgnorada) {
    struct Unidade {
        const char* valor;
        int lado_em_pixels;  // at zoom 2 of a 200 pt page
    };
    for (const Unidade u : {Unidade{"0", 400}, Unidade{"1e-30", 400}, Unidade{"1e30", 400}, Unidade{"-2", 400},
                            Unidade{"2", 800}, Unidade{"0.5", 200}}) {
        ArquivoTemporario arq("unidade.pdf");
        PdfFixture f;
        const int p = f.nova_pagina();
        f.desenhar_qr_vetorial(p, qr_modulos("unidade"), 10, 10, 3);
        f.inserir_paginas();
        fz_context* fctx = f.contexto();
        pdf_document* fdoc = f.documento();
        const char* valor = u.valor;
        pdf::chamar(fctx, [=] {
            pdf_obj* o = pdf_lookup_page_obj(fctx, fdoc, 0);
            pdf_dict_put_drop(fctx, o, PDF_NAME(UserUnit), pdf_new_real(fctx, float(std::atof(valor))));
        });
        f.salvar(arq.caminho());

        pdf::Contexto ctx;
        const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
        const pdf::Pagina pagina = doc.carregar_pagina(0);
        EXPECT_EQ(pagina.tamanho_em_pixels(2), (pdf::TamanhoPixels{u.lado_em_pixels, u.lado_em_pixels})) << u.valor;
        EXPECT_EQ(ler_qr(para_bgr(pagina.renderizar(2))), "unidade") << u.valor;
    }
}

// Functions real documents use are left as they are.
TEST(Saneamento, FuncoesComunsFicamComoEstao) {
    ArquivoTemporario arq("funcoes-comuns.pdf");
    PdfFixture f;
    const int p = f.nova_pagina();
    const int calculadora = f.guardar_calculadora_aninhada(3);
    std::string rampa;
    for (int i = 0; i < 256; ++i) rampa += char(i);
    const int amostrada = f.guardar_objeto("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [256] "
                                           "/BitsPerSample 8 >>",
                                           &rampa);
    f.sombrear(p, calculadora, 10, 10, 80, 80);
    f.sombrear(p, amostrada, 110, 110, 80, 80);
    f.salvar(arq.caminho());

    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
    const pdf::Pagina pagina = doc.carregar_pagina(0);
    fz_context* c = doc.ctx();
    pdf_document* pdf = doc.como_pdf();
    for (const int num : {calculadora, amostrada}) {
        const int tipo = pdf::chamar(c, [=] {
            pdf_obj* o = pdf_load_object(c, pdf, num);
            const int t = pdf_dict_get_int(c, o, PDF_NAME(FunctionType));
            pdf_drop_obj(c, o);
            return t;
        });
        EXPECT_NE(tipo, pdf::FUNCAO_RECUSADA) << num;
    }
    // Both shadings paint: the calculator's grey, and the ramp's dark end at its left.
    const cv::Mat bgr = para_bgr(pagina.renderizar(2));
    EXPECT_LT(bgr.at<cv::Vec3b>(100, 100)[0], 200);
    EXPECT_LT(bgr.at<cv::Vec3b>(300, 230)[0], 64);
}

}  // namespace
}  // namespace extrator::teste
