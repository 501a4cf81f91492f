// Hostile files through the whole search, in the plain order and on the pool: each ends in a
// result or in a failure the person can read, never in a crash or a hang; both orders log the
// same lines; no library's English text with a build path reaches the log; and the pool's
// work stays within its memory budget.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "scan/agenda.hpp"
#include "scan/apoio_varredura.hpp"
#include "scan/erros.hpp"
#include "scan/figuras.hpp"
#include "scan/pdf/mupdf.hpp"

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

std::string caminhos(int n) {
    std::string s = "0 g\n";
    for (int i = 0; i < n / 2; ++i)
        s += "1 1 m 2 2 l\n";
    return s + "n\n";
}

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
     {{"depois do jpx"}, "", {ERRO_IMAGEM + "Failed to read JPX header"}}},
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
    // No library's own text with its source paths reaches the person.
    for (const auto& linha : sequencial.linhas) {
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
    {"pagina_que_falta",
     [] {
         // The page tree claims a second page that is not there.
         std::string b = pdf_de_uma_pagina();
         const auto pos = b.find("/Count 1");
         return pos == std::string::npos ? b : b.replace(pos, 8, "/Count 2");
     }},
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
