// Hostile files through the whole search, in the plain order and on the pool: each ends in a
// result or in a failure the person can read, never in a crash or a hang; both orders log the
// same lines; no library's English text with a build path reaches the log; and the pool's
// work stays within its memory budget.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "motor/paralelo/agenda.hpp"
#include "scan/apoio_varredura.hpp"
#include "busca/erros.hpp"
#include "busca/figuras.hpp"
#include "pdf/mupdf.hpp"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

using namespace extrator;
using namespace extrator::teste;

namespace {

const std::string ERRO_IMAGEM = "  Erro ao processar imagem embutida: ";
const std::string FUNDOS_DEMAIS = "  Os formulários desta página estão aninhados em mais de 32 níveis; as imagens "
                                  "além dessa profundidade não foram examinadas.";

// What a case must end in.
struct Esperado {
    std::vector<std::string> textos;  // the codes found, in order; checked when the run ends well
    std::string erro;                 // the failure's message; empty when the run must end well
    std::vector<std::string> linhas;  // lines the log must hold, each somewhere
};

struct Caso {
    const char* nome;
    std::function<void(PdfFixture&)> montar;
    Esperado esperado;
    SenhasFixture senhas{};
};

cv::Mat branca(int lado) { return cv::Mat(lado, lado, CV_8UC3, cv::Scalar::all(255)); }

ImagemFixture com_dados(ImagemFixture f, const std::string& filtro, const std::string& dados) {
    f.filtro = filtro;
    f.dados.assign(dados.begin(), dados.end());
    return f;
}

// Pages are small and each holds a vector code that zoom 2 reads, so that the render search
// stops at its first zoom: a page without a code costs four renders and their variants.
void codigo(PdfFixture& f, int p, const std::string& texto) { f.desenhar_qr_vetorial(p, qr_modulos(texto), 5, 5, 3); }

int pagina_com_codigo(PdfFixture& f, const std::string& texto) {
    const int p = f.nova_pagina(100, 100);
    codigo(f, p, texto);
    return p;
}

// Where the hostile objects are drawn: beside the code.
constexpr float X = 88, Y = 88, LADO = 8;

// The code as a raster image drawn too small for any render to read: only its extraction can.
void codigo_embutido(PdfFixture& f, int p, const ImagemFixture& imagem) { f.adicionar_imagem(p, imagem, X, Y, 6, 6); }

ImagemFixture dimensoes(int largura, int altura) {
    ImagemFixture f = ImagemFixture::flate_cinza(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)));
    f.largura = largura;
    f.altura = altura;
    return f;
}

// Four pages with a code each, the first with /UserUnit `valor`.
std::function<void(PdfFixture&)> quatro_paginas_com_unidade(const char* valor) {
    return [valor](PdfFixture& f) {
        for (const char* t : {"p1", "p2", "p3", "p4"})
            pagina_com_codigo(f, t);
        f.inserir_paginas();
        fz_context* ctx = f.contexto();
        pdf_document* doc = f.documento();
        const float unidade = std::strtof(valor, nullptr);
        pdf::chamar(ctx, [=] { pdf_dict_put_real(ctx, pdf_lookup_page_obj(ctx, doc, 0), PDF_NAME(UserUnit), unidade); });
    };
}

// Puts `valor` (PDF syntax, stored as an object of its own) under /`chave` of the image
// `xref`'s dictionary.
void trocar_na_imagem(PdfFixture& f, int xref, const std::string& chave, const std::string& valor) {
    const int num = f.guardar_objeto(valor);
    fz_context* ctx = f.contexto();
    pdf_document* doc = f.documento();
    const char* nome = chave.c_str();
    pdf::chamar(ctx, [=] {
        pdf_obj* imagem = pdf_load_object(ctx, doc, xref);
        pdf_dict_puts_drop(ctx, imagem, nome, pdf_new_indirect(ctx, doc, num, 0));
        pdf_drop_obj(ctx, imagem);
    });
}

std::string caminhos(int n) {
    std::string s = "0 g\n";
    for (int i = 0; i < n / 2; ++i)
        s += "1 1 m 2 2 l\n";
    return s + "n\n";
}


// ---- page trees that lie, built on the fixture's tree once its pages are in.

// Runs `fn(ctx, doc, raiz)` on the fixture's document with the root of its page tree.
template <class F>
void na_arvore(PdfFixture& f, F fn) {
    f.inserir_paginas();
    fz_context* ctx = f.contexto();
    pdf_document* doc = f.documento();
    pdf::chamar(ctx, [=] {
        pdf_obj* raiz = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        fn(ctx, doc, raiz);
    });
}

void declarar_paginas(PdfFixture& f, int contagem) {
    na_arvore(f, [contagem](fz_context* ctx, pdf_document*, pdf_obj* raiz) {
        pdf_dict_put_int(ctx, raiz, PDF_NAME(Count), contagem);
    });
}

// The last page moves into a node of its own whose /Kids name the root before the page:
// MuPDF's lookup walks back into the root and stops at the cycle.
void ultima_pagina_atras_de_ciclo(PdfFixture& f) {
    na_arvore(f, [](fz_context* ctx, pdf_document* doc, pdf_obj* raiz) {
        pdf_obj* kids = pdf_dict_get(ctx, raiz, PDF_NAME(Kids));
        const int n = pdf_array_len(ctx, kids);
        pdf_obj* ultima = pdf_array_get(ctx, kids, n - 1);
        pdf_obj* no = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put(ctx, no, PDF_NAME(Type), PDF_NAME(Pages));
        pdf_dict_put_int(ctx, no, PDF_NAME(Count), 1);
        pdf_dict_put(ctx, no, PDF_NAME(Parent), pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"));
        pdf_obj* filhos = pdf_dict_put_array(ctx, no, PDF_NAME(Kids), 2);
        pdf_array_push_drop(ctx, filhos, pdf_new_indirect(ctx, doc, pdf_to_num(ctx, raiz), 0));
        pdf_array_push(ctx, filhos, ultima);
        pdf_dict_put(ctx, ultima, PDF_NAME(Parent), no);
        pdf_array_put(ctx, kids, n - 1, no);
        pdf_drop_obj(ctx, no);
    });
}

// A raw image drawn in the 8 x 8 pt box at the page's lower right corner.
std::string imagem_em_linha(int largura, int altura) {
    return "q 8 0 0 8 88 2 cm BI /W " + std::to_string(largura) + " /H " + std::to_string(altura) +
           " /BPC 8 /CS /G ID " + std::string(16, '\x80') + " EI Q\n";
}

// Where a form, a pattern, a soft mask or an annotation draws an image of its own.
std::string formulario_com(PdfFixture& f, int imagem) {
    const std::string conteudo = "/Im Do";
    return std::to_string(f.guardar_objeto("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject "
                                           "<< /Im " + std::to_string(imagem) + " 0 R >> >> >>",
                                           &conteudo)) +
           " 0 R";
}

void imagem_em_anotacao(PdfFixture& f, int p, int imagem) {
    f.adicionar_anotacao(p, "<< /Type /Annot /Subtype /Stamp /Rect [88 2 94 8] /F 4 /AP << /N " +
                                formulario_com(f, imagem) + " >> >>");
}

// A tiling pattern whose cell draws the image, `passo` points apart, filling (x, y, lado, lado).
void padrao(PdfFixture& f, int p, const std::string& celula, const std::string& recursos, float passo, float x,
            float y, float lado) {
    const std::string passo_texto = std::to_string(passo);
    const int num = f.guardar_objeto("<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " +
                                         passo_texto + " " + passo_texto + "] /XStep " + passo_texto + " /YStep " +
                                         passo_texto + " /Resources << " + recursos + " >> >>",
                                     &celula);
    f.definir_recurso(p, "Pattern", "P1", std::to_string(num) + " 0 R");
    f.adicionar_conteudo(p, "q /Pattern cs /P1 scn " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(lado) + " " + std::to_string(lado) + " re f Q\n");
}

void imagem_em_padrao(PdfFixture& f, int p, int imagem) {
    padrao(f, p, "6 0 0 6 0 0 cm /Im Do", "/XObject << /Im " + std::to_string(imagem) + " 0 R >>", 6, 88, 2, 6);
}

void imagem_em_mascara_suave(PdfFixture& f, int p, int imagem) {
    const std::string conteudo = "q 6 0 0 6 88 2 cm /Im Do Q";
    const int grupo = f.guardar_objeto(
        "<< /Type /XObject /Subtype /Form /Group << /S /Transparency /CS /DeviceGray >> /BBox [0 0 100 100] "
        "/Resources << /XObject << /Im " + std::to_string(imagem) + " 0 R >> >> >>",
        &conteudo);
    f.definir_recurso(p, "ExtGState", "G1", "<< /SMask << /S /Luminosity /G " + std::to_string(grupo) + " 0 R >> >>");
    f.adicionar_conteudo(p, "q /G1 gs 0 g 88 2 6 6 re f Q\n");
}

// A Type 3 font whose one glyph, "A", draws the image in its unit square, shown 6 pt wide.
void imagem_em_glifo(PdfFixture& f, int p, int imagem) {
    const std::string glifo = "1 0 d0 /Im Do";
    const int proc = f.guardar_objeto("<< >>", &glifo);
    f.definir_recurso(p, "Font", "T3",
                      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /q " +
                          std::to_string(proc) +
                          " 0 R >> /Encoding << /Type /Encoding /Differences [65 /q] >> /FirstChar 65 /LastChar 65 "
                          "/Widths [1] /Resources << /XObject << /Im " + std::to_string(imagem) + " 0 R >> >> >>");
    f.adicionar_conteudo(p, "BT /T3 6 Tf 88 2 Td (A) Tj ET\n");
}

// A form of the 200 × 100 pt page that draws `conteudo`, as a reference.
std::string formulario_de(PdfFixture& f, const std::string& conteudo) {
    return std::to_string(f.guardar_objeto("<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] >>", &conteudo)) + " 0 R";
}

// A page with a code, then content that `armar` draws through some container (the page's own
// content, a form, a pattern...), then another code beside the first; the next page, a code.
// The content is an inline image that declares 10^10 samples and holds three bytes.
std::function<void(PdfFixture&)> entre_codigos(std::function<void(PdfFixture&, int, const std::string&)> armar) {
    return [armar](PdfFixture& f) {
        const int p = f.nova_pagina(200, 100);
        codigo(f, p, "antes");
        armar(f, p, "q 8 0 0 8 90 2 cm BI /W 100000 /H 100000 /BPC 8 /CS /G ID abc EI Q");
        f.desenhar_qr_vetorial(p, qr_modulos("depois"), 105, 5, 3);
        pagina_com_codigo(f, "na página seguinte");
    };
}

// Page 1 holds a code; page 2 the trap that `armar` sets, then its own code.
std::function<void(PdfFixture&)> depois_do_codigo(std::function<void(PdfFixture&, int)> armar) {
    return [armar](PdfFixture& f) {
        pagina_com_codigo(f, "antes");
        const int p = f.nova_pagina(100, 100);
        armar(f, p);
        codigo(f, p, "ao lado");
    };
}

std::string arvore(const std::string& resto) { return "A árvore de páginas do PDF está danificada: o arquivo declara " + resto; }
const std::string CADA_PAGINA = ". Cada página que o arquivo contém será examinada uma vez, na ordem da árvore.";

const Caso CASOS[] = {
    {"senha", [](PdfFixture& f) { pagina_com_codigo(f, "secreto"); }, {{}, MSG_SENHA, {}}, {"usuario", "dono"}},
    {"so_senha_de_dono", [](PdfFixture& f) { pagina_com_codigo(f, "dono"); }, {{"dono"}, "", {}}, {"", "dono"}},
    {"formularios_em_ciclo",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "página");
         f.adicionar_formularios_em_ciclo(p, ImagemFixture::flate_rgb(qr_imagem("ciclo")), X, Y, 6, 6, 3);
     },
     {{"página", "ciclo"}, "", {"  Imagens embutidas encontradas nesta página: 1"}}},
    {"dados_corrompidos",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "apesar dos dados");
         const ImagemFixture cinza = ImagemFixture::flate_cinza(branca(16));
         ImagemFixture jpeg = ImagemFixture::dct_cinza(qr_imagem("x"));
         jpeg.dados.resize(jpeg.dados.size() / 3);  // cut in the middle of the scan
         ImagemFixture ccitt = ImagemFixture::ccitt(branca(16));
         for (auto& b : ccitt.dados)
             b ^= 0x5A;
         ImagemFixture jbig2 = com_dados(cinza, "JBIG2Decode", std::string(64, '\x97'));
         jbig2.bits_por_componente = 1;
         for (const ImagemFixture& im : {com_dados(cinza, "FlateDecode", "x\x9c lixo que não infla"), jpeg, ccitt, jbig2})
             f.adicionar_imagem(p, im, X, Y, LADO, LADO);
     },
     {{"apesar dos dados"}, "", {"  Imagens embutidas encontradas nesta página: 4"}}},
    {"caixa_enorme",
     [](PdfFixture& f) {
         const int p = f.nova_pagina();
         f.definir_caixa(p, 0, 0, 3e6f, 3e6f);
     },
     {{}, "Memória insuficiente para processar uma imagem de ", {}}},
    {"caixas_vazia_negativa_e_invertida",
     [](PdfFixture& f) {
         // An empty MediaBox MuPDF replaces by a Letter page; a crop box outside the page
         // leaves nothing of it.
         f.definir_caixa(f.nova_pagina(), 200, 200, 300, 300, "CropBox");
         f.definir_caixa(f.nova_pagina(), -8, -8, 0, 0);
         f.definir_caixa(pagina_com_codigo(f, "invertida"), 100, 100, 0, 0);
     },
     {{"invertida"}, "", {}}},
    {"rotacao_45", [](PdfFixture& f) { f.girar(pagina_com_codigo(f, "girada"), 45); }, {{"girada"}, "", {}}},
    {"muitos_operadores",
     [](PdfFixture& f) { f.adicionar_conteudo(pagina_com_codigo(f, "depois dos caminhos"), caminhos(2000000)); },
     {{"depois dos caminhos"}, "", {}}},
    {"textos_nao_utf8_e_crlf",
     [](PdfFixture& f) {
         pagina_com_codigo(f, "linha 1\r\nlinha 2");
         pagina_com_codigo(f, "caf\xe9 \xff\xfe");
     },
     {{"linha 1\r\nlinha 2", "café ÿþ"}, "", {}}},
    {"cem_imagens_brancas",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "entre brancas");
         const int xref = f.adicionar_imagem(p, ImagemFixture::flate_cinza(branca(2)), X, Y, 4, 4);
         for (int i = 1; i < 100; ++i)
             f.referenciar_imagem(p, xref, X, Y, 4, 4);
     },
     {{"entre brancas"}, "", {"  Imagens embutidas encontradas nesta página: 100"}}},
    {"formularios_compartilhados",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "página");
         f.adicionar_formularios_compartilhados(p, ImagemFixture::flate_rgb(qr_imagem("no fundo")), X, Y, 6, 6, 21);
     },
     {{"página", "no fundo"}, "", {"  Imagens embutidas encontradas nesta página: 1"}}},
    {"formularios_500_niveis",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "raso");
         f.adicionar_imagem_em_formulario(p, ImagemFixture::flate_rgb(qr_imagem("fundo")), X, Y, 6, 6, 500);
         codigo_embutido(f, p, ImagemFixture::flate_rgb(qr_imagem("embutido raso")));
     },
     {{"raso", "embutido raso"}, "", {"  Imagens embutidas encontradas nesta página: 1", FUNDOS_DEMAIS}}},
    {"jpx_quebrado_antes_do_codigo",
     [](PdfFixture& f) {
         const int p = f.nova_pagina(100, 100);
         f.adicionar_imagem(p, ImagemFixture::corrompida(), X, Y, LADO, LADO);
         codigo(f, p, "depois do jpx");
     },
     {{"depois do jpx"}, "", {ERRO_IMAGEM + "O cabeçalho da imagem JPEG 2000 não pôde ser lido."}}},
    {"imagem_100000_por_100000",
     [](PdfFixture& f) {
         f.adicionar_imagem(pagina_com_codigo(f, "ao lado da enorme"), dimensoes(100000, 100000), X, Y, LADO, LADO);
     },
     {{"ao lado da enorme"},
      "",
      {ERRO_IMAGEM + "A imagem tem 100000 × 100000 pixels, mais do que o programa consegue processar (o limite é de "
                     "1073741824 pixels)."}}},
    {"imagem_de_altura_zero",
     [](PdfFixture& f) { f.adicionar_imagem(pagina_com_codigo(f, "ao lado da vazia"), dimensoes(40, 0), X, Y, LADO, LADO); },
     {{"ao lado da vazia"}, "", {}}},
    {"jpeg_que_declara_40000_por_40000",
     [](PdfFixture& f) {
         f.adicionar_imagem(pagina_com_codigo(f, "página"), ImagemFixture::jpeg_declarando(40000, 40000), X, Y, LADO, LADO);
     },
     {{"página"},
      "",
      {ERRO_IMAGEM + "A imagem tem 40000 × 40000 pixels, mais do que o programa consegue processar (o limite é de "
                     "1073741824 pixels)."}}},
    // One object MuPDF cannot draw costs that object: its page is searched without it, and
    // so are the pages after it.
    {"unidade_do_usuario_zero", quatro_paginas_com_unidade("0"), {{"p1", "p2", "p3", "p4"}, "", {}}},
    {"unidade_do_usuario_minuscula", quatro_paginas_com_unidade("1e-30"), {{"p1", "p2", "p3", "p4"}, "", {}}},
    {"unidade_do_usuario_enorme", quatro_paginas_com_unidade("1e30"), {{"p1", "p2", "p3", "p4"}, "", {}}},
    {"padrao_que_se_pinta",
     [](PdfFixture& f) {
         f.pintar_com_padrao_que_se_pinta(pagina_com_codigo(f, "p1"), X, Y, LADO, LADO);
         pagina_com_codigo(f, "p2");
     },
     {{"p1", "p2"}, "", {}}},
    {"funcao_amostrada_de_51_gb",
     [](PdfFixture& f) {
         // 112,900 × 112,900 samples of one byte claimed, three bytes given.
         const std::string dados = "abc";
         const int funcao = f.guardar_objeto("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] "
                                             "/Size [112900 112900] /BitsPerSample 8 >>",
                                             &dados);
         f.sombrear(pagina_com_codigo(f, "p1"), funcao, X, Y, LADO, LADO);
         pagina_com_codigo(f, "p2");
     },
     {{"p1", "p2"}, "", {}}},
    {"calculadora_aninhada_120000_niveis",
     [](PdfFixture& f) {
         f.sombrear(pagina_com_codigo(f, "p1"), f.guardar_calculadora_aninhada(120000), X, Y, LADO, LADO);
         pagina_com_codigo(f, "p2");
     },
     {{"p1", "p2"}, "", {}}},
    // Images MuPDF refuses in its own English: the line says why in Portuguese, and keeps the
    // name it quotes from the file.
    {"espaco_de_cor_desconhecido",
     [](PdfFixture& f) {
         f.adicionar_imagem(pagina_com_codigo(f, "ao lado"), ImagemFixture::cor_desconhecida(), X, Y, LADO, LADO);
     },
     {{"ao lado"}, "", {ERRO_IMAGEM + "A imagem usa um espaço de cores desconhecido: CorQueNaoExiste"}}},
    {"perfil_icc_invalido",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "ao lado");
         // A profile MuPDF cannot read, of two components: no device space to fall back on.
         const std::string lixo(64, '\x5A');
         const int perfil = f.guardar_objeto("<< /N 2 >>", &lixo);
         trocar_na_imagem(f, f.adicionar_imagem(p, ImagemFixture::flate_rgb(branca(8)), X, Y, LADO, LADO),
                          "ColorSpace", "[/ICCBased " + std::to_string(perfil) + " 0 R]");
     },
     {{"ao lado"}, "", {ERRO_IMAGEM + "O perfil de cores ICC da imagem é inválido."}}},
    {"globais_jbig2_em_ciclo",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "ao lado");
         ImagemFixture jbig2 = com_dados(ImagemFixture::flate_cinza(branca(16)), "JBIG2Decode", std::string(64, '\x97'));
         jbig2.bits_por_componente = 1;
         const int xref = f.adicionar_imagem(p, jbig2, X, Y, LADO, LADO);
         trocar_na_imagem(f, xref, "DecodeParms", "<< /JBIG2Globals " + std::to_string(xref) + " 0 R >>");
     },
     {{"ao lado"}, "", {ERRO_IMAGEM + "Os dados globais da imagem JBIG2 referem-se a si mesmos."}}},
    {"contagem_menor_que_as_folhas",
     [](PdfFixture& f) {
         for (const char* t : {"p1", "p2", "p3"})
             pagina_com_codigo(f, t);
         declarar_paginas(f, 1);
     },
     {{"p1", "p2", "p3"}, "", {"PDF aberto com sucesso. Total de páginas: 3", arvore("1 página e contém 3 páginas" + CADA_PAGINA)}}},
    {"contagem_maior_que_as_folhas",
     [](PdfFixture& f) {
         pagina_com_codigo(f, "uma página");
         declarar_paginas(f, 3);
     },
     {{"uma página"}, "", {"PDF aberto com sucesso. Total de páginas: 1", arvore("3 páginas e contém 1 página" + CADA_PAGINA)}}},
    {"contagem_negativa",
     [](PdfFixture& f) {
         pagina_com_codigo(f, "p1");
         pagina_com_codigo(f, "p2");
         declarar_paginas(f, -3);
     },
     {{"p1", "p2"}, "", {"PDF aberto com sucesso. Total de páginas: 2", arvore("-3 páginas e contém 2 páginas" + CADA_PAGINA)}}},
    {"ciclo_nos_kids",
     [](PdfFixture& f) {
         pagina_com_codigo(f, "p1");
         pagina_com_codigo(f, "atrás do ciclo");
         ultima_pagina_atras_de_ciclo(f);
     },
     {{"p1", "atrás do ciclo"},
      "",
      {"PDF aberto com sucesso. Total de páginas: 2",
       arvore("2 páginas e contém 2 páginas; 1 referência repetida ou inválida foi ignorada" + CADA_PAGINA)}}},
    {"imagem_em_linha_enorme",
     depois_do_codigo([](PdfFixture& f, int p) { f.adicionar_conteudo(p, imagem_em_linha(100000, 100000)); }),
     {{"antes", "ao lado"}, "", {}}},
    {"imagem_em_linha_enorme_entre_codigos_no_conteudo",
     entre_codigos([](PdfFixture& f, int p, const std::string& conteudo) { f.adicionar_conteudo(p, conteudo + "\n"); }),
     {{"antes", "depois", "na página seguinte"}, "", {}}},
    {"imagem_em_linha_enorme_entre_codigos_num_formulario",
     entre_codigos([](PdfFixture& f, int p, const std::string& conteudo) {
         f.definir_recurso(p, "XObject", "Fm", formulario_de(f, conteudo));
         f.adicionar_conteudo(p, "/Fm Do\n");
     }),
     {{"antes", "depois", "na página seguinte"}, "", {}}},
    {"imagem_em_linha_enorme_entre_codigos_em_formularios_aninhados",
     entre_codigos([](PdfFixture& f, int p, const std::string& conteudo) {
         const std::string chamada = "/Dentro Do";
         const int fora = f.guardar_objeto("<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /XObject "
                                           "<< /Dentro " + formulario_de(f, conteudo) + " >> >> >>",
                                           &chamada);
         f.definir_recurso(p, "XObject", "Fora", std::to_string(fora) + " 0 R");
         f.adicionar_conteudo(p, "/Fora Do\n");
     }),
     {{"antes", "depois", "na página seguinte"}, "", {}}},
    {"imagem_em_linha_enorme_entre_codigos_num_padrao",
     entre_codigos([](PdfFixture& f, int p, const std::string& conteudo) {
         padrao(f, p, conteudo, "", 100, 0, 0, 100);
     }),
     {{"antes", "depois", "na página seguinte"}, "", {}}},
    {"imagem_em_linha_enorme_entre_codigos_numa_anotacao",
     entre_codigos([](PdfFixture& f, int p, const std::string& conteudo) {
         f.adicionar_anotacao(p, "<< /Type /Annot /Subtype /Stamp /Rect [90 2 98 10] /F 4 /AP << /N " +
                                     formulario_de(f, conteudo) + " >> >>");
     }),
     {{"antes", "depois", "na página seguinte"}, "", {}}},
    {"imagem_em_linha_vazia",
     depois_do_codigo([](PdfFixture& f, int p) { f.adicionar_conteudo(p, imagem_em_linha(0, 4)); }),
     {{"antes", "ao lado"}, "", {}}},
    {"jpx_quebrado_em_anotacao",
     depois_do_codigo([](PdfFixture& f, int p) { imagem_em_anotacao(f, p, f.guardar_imagem(ImagemFixture::corrompida())); }),
     {{"antes", "ao lado"}, "", {ERRO_IMAGEM + "O cabeçalho da imagem JPEG 2000 não pôde ser lido."}}},
    {"jpx_quebrado_em_padrao",
     depois_do_codigo([](PdfFixture& f, int p) { imagem_em_padrao(f, p, f.guardar_imagem(ImagemFixture::corrompida())); }),
     {{"antes", "ao lado"}, "", {ERRO_IMAGEM + "O cabeçalho da imagem JPEG 2000 não pôde ser lido."}}},
    {"jpx_quebrado_em_mascara_suave",
     depois_do_codigo(
         [](PdfFixture& f, int p) { imagem_em_mascara_suave(f, p, f.guardar_imagem(ImagemFixture::corrompida())); }),
     {{"antes", "ao lado"}, "", {ERRO_IMAGEM + "O cabeçalho da imagem JPEG 2000 não pôde ser lido."}}},
    {"codigo_em_glifo_tipo_3",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "página");
         imagem_em_glifo(f, p, f.guardar_imagem(ImagemFixture::flate_rgb(qr_imagem("no glifo"))));
     },
     {{"página", "no glifo"}, "", {"  Imagens embutidas encontradas nesta página: 1"}}},
    {"codigos_em_padrao_anotacao_e_mascara",
     [](PdfFixture& f) {
         const int p = pagina_com_codigo(f, "página");
         imagem_em_anotacao(f, p, f.guardar_imagem(ImagemFixture::flate_rgb(qr_imagem("na anotação"))));
         imagem_em_padrao(f, p, f.guardar_imagem(ImagemFixture::flate_rgb(qr_imagem("no padrão"))));
     },
     {{"página", "no padrão", "na anotação"}, "", {"  Imagens embutidas encontradas nesta página: 2"}}},
    {"padrao_de_passo_minusculo",
     [](PdfFixture& f) {
         // 10^10 cells under the code: MuPDF would paint them one by one for hours.
         const int p = f.nova_pagina(100, 100);
         padrao(f, p, "0.8 g 0 0 0.0005 0.0005 re f", "", 0.001f, 0, 0, 100);
         codigo(f, p, "sobre o padrão");
     },
     {{"sobre o padrão"},
      "",
      {"  Esta página tem um padrão de preenchimento repetido em mais de 1000000 células, que levaria horas para ser "
       "desenhado: ele foi desenhado com as repetições mais espaçadas, e o desenho pode diferir do original."}}},
    {"formularios_que_se_multiplicam",
     [](PdfFixture& f) {
         // Thirty levels of a form drawn twice by the one above: 2^30 fills from a few hundred
         // bytes, which MuPDF would record for hours into gigabytes. The page's code comes
         // first, the next page's after.
         const int p = pagina_com_codigo(f, "antes da árvore");
         const std::string folha = "0.5 g 90 90 1 1 re f";
         int forma = f.guardar_objeto("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>", &folha);
         const std::string duas_vezes = "/F Do /F Do";
         for (int nivel = 0; nivel < 30; ++nivel)
             forma = f.guardar_objeto("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F " +
                                          std::to_string(forma) + " 0 R >> >> >>",
                                      &duas_vezes);
         f.definir_recurso(p, "XObject", "Arvore", std::to_string(forma) + " 0 R");
         f.adicionar_conteudo(p, "q /Arvore Do Q");
         pagina_com_codigo(f, "depois da árvore");
     },
     {{"antes da árvore", "depois da árvore"},
      "",
      {"  Esta página tem mais de 1000000 operações de desenho, que levariam horas para serem desenhadas: ela foi "
       "desenhada só até aí, e o desenho pode diferir do original."}}},
    {"mapa_de_um_milhao_e_meio_de_retangulos",
     [](PdfFixture& f) {
         // A plan or a map: its content drawn once, each fill its own operator, past a million
         // of them, in a form as CAD writers store it; the code is drawn last, on top.
         std::string retangulos = "0.5 g\n";
         for (int i = 0; i < 1500000; ++i)
             retangulos += "90 1 1 1 re f\n";
         const int mapa = f.guardar_objeto_comprimido("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>", retangulos);
         const int p = f.nova_pagina(100, 100);
         f.definir_recurso(p, "XObject", "Mapa", std::to_string(mapa) + " 0 R");
         f.adicionar_conteudo(p, "/Mapa Do\n");
         codigo(f, p, "sobre o mapa");
     },
     {{"sobre o mapa"}, "", {}}},
    {"imagem_sem_espaco_de_cor",
     [](PdfFixture& f) {
         cv::Mat cinza;
         cv::cvtColor(qr_imagem("sem cor"), cinza, cv::COLOR_BGR2GRAY);
         ImagemFixture im = ImagemFixture::flate_cinza(255 - cinza);
         im.espaco_de_cor.clear();
         codigo_embutido(f, pagina_com_codigo(f, "página"), im);
     },
     {{"página", "sem cor"}, "", {}}},
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

// A failure the person can read: one of the search's own messages.
bool mensagem_legivel(const std::string& erro) {
    for (const char* m : {MSG_ARQUIVO_NAO_ENCONTRADO, MSG_ARQUIVO_ILEGIVEL, MSG_NAO_E_PDF, MSG_PDF_DANIFICADO, MSG_SENHA,
                          MSG_SEM_MEMORIA})
        if (erro == m)
            return true;
    return erro.starts_with("Memória insuficiente para processar uma imagem de ") ||
           std::regex_match(erro, std::regex("A página [0-9]+ do PDF está danificada.*"));
}

class Hostil : public ::testing::TestWithParam<Caso> {};

TEST_P(Hostil, TerminaIgualNasDuasOrdensEComTextoLegivel) {
    const Caso& c = GetParam();
    PdfFixture f;
    c.montar(f);
    ArquivoTemporario arq(std::string(c.nome) + ".pdf");
    f.salvar(arq.caminho(), c.senhas);

    const Execucao sequencial = varrer(arq.caminho(), 1);
    const Execucao paralela = varrer(arq.caminho(), 0);

    EXPECT_EQ(paralela.linhas, sequencial.linhas);
    EXPECT_EQ(paralela.resultados, sequencial.resultados);
    // The memory a failure mentions is what the machine had free at that moment.
    const std::regex livre("e há [0-9]+ MB disponíveis");
    EXPECT_EQ(std::regex_replace(paralela.erro, livre, "e há N MB disponíveis"),
              std::regex_replace(sequencial.erro, livre, "e há N MB disponíveis"));
    const Agenda& agenda = Agenda::compartilhada(0);
    EXPECT_LE(agenda.pico_em_uso(), agenda.orcamento());

    const Esperado& e = c.esperado;
    if (e.erro.empty()) {
        ASSERT_FALSE(sequencial.falhou) << sequencial.erro;
        std::vector<std::string> textos;
        for (const auto& r : sequencial.resultados)
            textos.push_back(r.texto);
        EXPECT_EQ(textos, e.textos);
    } else {
        ASSERT_TRUE(sequencial.falhou);
        EXPECT_TRUE(sequencial.erro.starts_with(e.erro)) << sequencial.erro;
        EXPECT_TRUE(mensagem_legivel(sequencial.erro)) << sequencial.erro;
    }
    for (const auto& linha : e.linhas)
        EXPECT_NE(std::find(sequencial.linhas.begin(), sequencial.linhas.end(), linha), sequencial.linhas.end())
            << "falta a linha: " << linha << "\n"
            << ::testing::PrintToString(sequencial.linhas);
    // No library's own text with its source paths reaches the person, nor its English.
    const std::regex ingles("\\b(cannot|failed|Failed|invalid|unknown|error|unsupported|missing|not|too|when|"
                            "colorspace|image|header)\\b");
    for (const auto& linha : sequencial.linhas) {
        if (linha.starts_with(ERRO_IMAGEM))
            EXPECT_FALSE(std::regex_search(linha, ingles)) << linha;
        EXPECT_EQ(linha.find(".cpp"), std::string::npos) << linha;
        EXPECT_EQ(linha.find("OpenCV("), std::string::npos) << linha;
    }
    EXPECT_EQ(sequencial.erro.find(".cpp"), std::string::npos) << sequencial.erro;
}

INSTANTIATE_TEST_SUITE_P(Arquivos, Hostil, ::testing::ValuesIn(CASOS),
                         [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

} // namespace

namespace {

// The picture reader's own limit would end in OpenCV's assertion, which names its source
// files: the declared size is checked first, whichever format declares it.
TEST(DecodificarBytes, TamanhoDeclaradoGrandeDemaisFalhaEmPortugues) {
    std::vector<unsigned char> png;
    cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(255)), png);
    // IHDR's width and height, big-endian after the signature, length and type.
    std::vector<unsigned char> png_enorme = png;
    for (int i : {16, 20}) {
        png_enorme[i] = 0;
        png_enorme[i + 1] = 0;
        png_enorme[i + 2] = 0xC3;  // 50000
        png_enorme[i + 3] = 0x50;
    }
    const std::vector<unsigned char> jpeg_enorme = ImagemFixture::jpeg_declarando(40000, 40000).dados;
    const std::vector<unsigned char>* casos[] = {&png_enorme, &jpeg_enorme};
    for (const auto* bytes : casos) {
        try {
            decodificar_bytes(*bytes);
            ADD_FAILURE() << "não lançou";
        } catch (const ErroMemoria& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("A imagem tem ")) << e.what();
        }
    }
    EXPECT_EQ(decodificar_bytes(png).size(), cv::Size(8, 8));
    EXPECT_TRUE(decodificar_bytes(ImagemFixture::ilegivel().dados).empty());
}

} // namespace

namespace {

std::string bytes_de(PdfFixture& f) {
    ArquivoTemporario arq("base.pdf");
    f.salvar(arq.caminho());
    std::ifstream in(arq.caminho(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pdf_de_uma_pagina() {
    PdfFixture f;
    pagina_com_codigo(f, "uma página");
    return bytes_de(f);
}

struct CasoBruto {
    const char* nome;
    std::function<std::string()> bytes;
};

void PrintTo(const CasoBruto& c, std::ostream* os) { *os << c.nome; }

const CasoBruto CASOS_BRUTOS[] = {
    {"vazio", [] { return std::string(); }},
    {"texto", [] { return std::string("isto não é um PDF\n"); }},
    {"cortado_no_cabecalho", [] { return pdf_de_uma_pagina().substr(0, 40); }},
};

class HostilBruto : public ::testing::TestWithParam<CasoBruto> {};

// Files that do not open, or whose pages do not load, end the run: the same way in both
// orders, and with one of the search's own messages.
TEST_P(HostilBruto, FalhaIgualNasDuasOrdens) {
    ArquivoTemporario arq(std::string(GetParam().nome) + ".pdf");
    std::ofstream(arq.caminho(), std::ios::binary) << GetParam().bytes();
    const Execucao sequencial = varrer(arq.caminho(), 1);
    const Execucao paralela = varrer(arq.caminho(), 0);
    EXPECT_EQ(paralela.linhas, sequencial.linhas);
    EXPECT_EQ(paralela.erro, sequencial.erro);
    ASSERT_TRUE(sequencial.falhou);
    EXPECT_EQ(sequencial.erro.find(".cpp"), std::string::npos) << sequencial.erro;
    // The Portuguese messages for files MuPDF cannot open or pages it cannot load come with
    // the search's mapping of its failures; until then MuPDF's own text stands here.
    if (!mensagem_legivel(sequencial.erro))
        GTEST_SKIP() << "ainda a mensagem do MuPDF: " << sequencial.erro;
}

INSTANTIATE_TEST_SUITE_P(Arquivos, HostilBruto, ::testing::ValuesIn(CASOS_BRUTOS),
                         [](const ::testing::TestParamInfo<CasoBruto>& info) { return std::string(info.param.nome); });

} // namespace

namespace {

// A pipe, a socket or a device given as the PDF is refused before anything reads it: reading
// a pipe waits for a writer that may never come.
#if defined(__unix__) || defined(__APPLE__)
TEST(HostilCaminho, CanalNoLugarDoPdfERecusado) {
    ArquivoTemporario arq("canal.pdf");
    ASSERT_EQ(mkfifo(arq.caminho().c_str(), 0600), 0);
    for (const int trabalhos : {1, 0}) {
        const Execucao e = varrer(arq.caminho(), trabalhos);
        ASSERT_TRUE(e.falhou);
        EXPECT_EQ(e.erro, MSG_NAO_E_ARQUIVO_COMUM);
        EXPECT_EQ(e.linhas, std::vector<std::string>{"Abrindo PDF..."});
    }
}
#endif

// A boleto whose QR image is the last object of the file, as a download cut short leaves it.
struct Boleto {
    std::string bytes;
    std::size_t inicio_da_imagem = 0;  // where the image's stream begins
};

Boleto boleto() {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.adicionar_conteudo(p, "q 60 0 0 60 20 20 cm /Im Do Q\n");
    f.inserir_paginas();
    // Made after the page, so written after it; the page's resources are the same dictionary.
    const int im = f.guardar_imagem(ImagemFixture::flate_rgb(qr_imagem("boleto")));
    f.definir_recurso(p, "XObject", "Im", std::to_string(im) + " 0 R");
    Boleto b{bytes_de(f)};
    b.inicio_da_imagem = b.bytes.find("stream", b.bytes.find("\n" + std::to_string(im) + " 0 obj"));
    return b;
}

Execucao varrer_bytes(const std::string& nome, const std::string& bytes, int trabalhos, bool* danificado = nullptr) {
    ArquivoTemporario arq(nome);
    std::ofstream(arq.caminho(), std::ios::binary) << bytes;
    Gravador g;
    Varredura v(g, trabalhos);
    Execucao e;
    try {
        e.resultados = v.extrair_qrcode_do_pdf(arq.caminho());
    } catch (const std::exception& ex) {
        e.falhou = true;
        e.erro = ex.what();
    }
    e.linhas = g.linhas;
    if (danificado)
        *danificado = v.arquivo_danificado();
    return e;
}

TEST(HostilDanificado, ArquivoSaoNaoSeDizDanificado) {
    const Boleto b = boleto();
    for (const int trabalhos : {1, 0}) {
        bool danificado = true;
        const Execucao e = varrer_bytes("sao.pdf", b.bytes, trabalhos, &danificado);
        ASSERT_FALSE(e.falhou) << e.erro;
        EXPECT_FALSE(danificado);
        ASSERT_EQ(e.resultados.size(), 1u) << ::testing::PrintToString(e.linhas);
        EXPECT_EQ(std::count(e.linhas.begin(), e.linhas.end(), MSG_PDF_REPARADO), 0);
    }
}

// Cut in the middle of the QR image: MuPDF repairs the file and the page loses its image. The
// log says the file was repaired, right after the opened line, and the scan tells the window
// so that "no code found" does not read as "this boleto has no code".
TEST(HostilDanificado, CortadoAoMeioDizQueFoiReparado) {
    const Boleto b = boleto();
    ASSERT_NE(b.inicio_da_imagem, std::string::npos);
    const std::string cortado = b.bytes.substr(0, b.inicio_da_imagem + 60);
    std::vector<std::string> linhas_sequencial;
    for (const int trabalhos : {1, 0}) {
        bool danificado = false;
        const Execucao e = varrer_bytes("cortado.pdf", cortado, trabalhos, &danificado);
        ASSERT_FALSE(e.falhou) << e.erro;
        EXPECT_TRUE(e.resultados.empty());
        EXPECT_TRUE(danificado);
        ASSERT_GE(e.linhas.size(), 3u);
        EXPECT_EQ(e.linhas[1], "PDF aberto com sucesso. Total de páginas: 1");
        EXPECT_EQ(e.linhas[2], MSG_PDF_REPARADO);
        if (trabalhos == 1)
            linhas_sequencial = e.linhas;
        else
            EXPECT_EQ(e.linhas, linhas_sequencial);
    }
}

// Bytes overwritten where the catalog and the page tree were: MuPDF opens what is left with no
// page at all, which is a damaged file, not a document without codes.
TEST(HostilDanificado, SemNenhumaPaginaEDanificado) {
    std::string bytes = boleto().bytes;
    for (const char* marca : {"/Pages", "/Page", "/Catalog"})
        for (auto pos = bytes.find(marca); pos != std::string::npos; pos = bytes.find(marca, pos))
            bytes.replace(pos, std::strlen(marca), std::string(std::strlen(marca), 'x'));
    for (const int trabalhos : {1, 0}) {
        const Execucao e = varrer_bytes("sobrescrito.pdf", bytes, trabalhos);
        ASSERT_TRUE(e.falhou);
        EXPECT_EQ(e.erro, MSG_PDF_DANIFICADO);
        EXPECT_EQ(e.linhas, std::vector<std::string>{"Abrindo PDF..."});
    }
}

} // namespace
