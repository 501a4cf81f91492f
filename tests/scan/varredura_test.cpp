// The document scan end to end on small PDFs made here: the exact lines it logs, the records
// it returns, and its failures. Every case runs in the plain sequential order and on a pool
// of threads, and both must give the same lines and records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "plataforma/memoria.hpp"
#include "motor/paralelo/agenda.hpp"
#include "pdf/imagens.hpp"
#include "pdf/mupdf.hpp"
#include "scan/apoio_varredura.hpp"

using namespace extrator;
using namespace extrator::teste;
using Linhas = std::vector<std::string>;

namespace {

const std::string ABRINDO = "Abrindo PDF...";
const std::string FECHADO = "PDF fechado.";
const std::string Z2 = "  Renderizando página com zoom 2.0x...";
const std::string Z3 = "  Renderizando página com zoom 3.0x...";
const std::string Z4 = "  Renderizando página com zoom 4.0x...";
const std::string Z5 = "  Renderizando página com zoom 5.0x...";
const std::string ACHOU_RENDER = "  QRCode encontrado na renderização da página.";
const std::string ACHOU_EMBUTIDA = "  QRCode encontrado em imagem embutida.";
const std::string NAO_DECODIFICOU = "  Não foi possível decodificar a imagem embutida.";

std::string aberto(int n) { return "PDF aberto com sucesso. Total de páginas: " + std::to_string(n); }
std::string pagina(int k, int n) { return "Processando página " + std::to_string(k) + " de " + std::to_string(n) + "..."; }
std::string imagens(int n) { return "  Imagens embutidas encontradas nesta página: " + std::to_string(n); }
std::string extraindo(int i, int xref) {
    return "  Extraindo imagem embutida " + std::to_string(i) + " (xref=" + std::to_string(xref) + ")...";
}

Linhas operator+(Linhas a, const Linhas& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A page's four renders that read nothing.
const Linhas NADA_RENDERIZADO = {Z2, Z3, Z4, Z5};

// Code sizes, in points per module, measured on this renderer and detector: 3 reads at zoom
// 2; 0.6 at the offset used here first reads at zoom 3; 0.55 not at zoom 2.
constexpr float MODULO_GRANDE = 3.0f;
constexpr float MODULO_ZOOM_3 = 0.6f;
constexpr float MODULO_SO_ZOOM_MAIOR = 0.55f;

// An embedded code drawn so small on the page that no render reads it: only the stored
// image can.
int imagem_escondida(PdfFixture& f, int p, const std::string& texto, float x = 80, float y = 80) {
    return f.adicionar_imagem(p, ImagemFixture::flate_rgb(qr_imagem(texto, 4, 4)), x, y, 6, 6);
}

class Varredura_ : public ::testing::TestWithParam<int> {
protected:
    Execucao executar(PdfFixture& f, const std::string& nome = "doc.pdf") {
        ArquivoTemporario arq(nome);
        f.salvar(arq.caminho());
        return varrer(arq.caminho(), GetParam());
    }
};

} // namespace

TEST_P(Varredura_, CodigoVetorialLidoNoZoom2) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p, qr_modulos("00020126PIX-exemplo"), 10, 10, MODULO_GRANDE);
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(dobrar_acertos(e.linhas),
              (Linhas{ABRINDO, aberto(1), pagina(1, 1), Z2, "<acertos>", ACHOU_RENDER, imagens(0), FECHADO}));
    EXPECT_EQ(e.resultados, (std::vector<QRCodeResult>{{1, ORIGEM_RENDERIZACAO, "00020126PIX-exemplo"}}));
    EXPECT_EQ(e.status, Linhas{"Status: Processando página 1 de 1..."});
}

TEST_P(Varredura_, CodigoLidoPrimeiroNoZoom3) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p, qr_modulos("zoom-tres"), 10.3f, 10.7f, MODULO_ZOOM_3);
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(dobrar_acertos(e.linhas),
              (Linhas{ABRINDO, aberto(1), pagina(1, 1), Z2, Z3, "<acertos>", ACHOU_RENDER, imagens(0), FECHADO}));
    EXPECT_EQ(e.resultados, (std::vector<QRCodeResult>{{1, ORIGEM_RENDERIZACAO, "zoom-tres"}}));
}

TEST_P(Varredura_, PaginaSemCodigoTentaOsQuatroZooms) {
    PdfFixture f;
    f.nova_pagina(100, 100);
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(e.linhas, (Linhas{ABRINDO, aberto(1), pagina(1, 1)} + NADA_RENDERIZADO + Linhas{imagens(0), FECHADO}));
    EXPECT_TRUE(e.resultados.empty());
}

// The render search stops at the first zoom that reads anything, so a second code that
// only a larger zoom reads is not found by it.
TEST_P(Varredura_, ZoomQueLeUmCodigoEncerraABuscaRenderizada) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p, qr_modulos("grande"), 5, 5, MODULO_GRANDE);
    f.desenhar_qr_vetorial(p, qr_modulos("zoom-tres"), 80.3f, 80.7f, MODULO_SO_ZOOM_MAIOR);
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(dobrar_acertos(e.linhas),
              (Linhas{ABRINDO, aberto(1), pagina(1, 1), Z2, "<acertos>", ACHOU_RENDER, imagens(0), FECHADO}));
    EXPECT_EQ(e.resultados, (std::vector<QRCodeResult>{{1, ORIGEM_RENDERIZACAO, "grande"}}));
}

TEST_P(Varredura_, TresImagensIlegivelComCodigoESemCodigo) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    const int x1 = f.adicionar_imagem_sem_desenhar(p, ImagemFixture::ilegivel());
    const int x2 = imagem_escondida(f, p, "embutido-2");
    const int x3 = f.adicionar_imagem(p, ImagemFixture::flate_rgb(cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(255))), 60,
                                      60, 6, 6);
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(dobrar_acertos(e.linhas), (Linhas{ABRINDO, aberto(1), pagina(1, 1)} + NADA_RENDERIZADO +
                                         Linhas{imagens(3), extraindo(1, x1), NAO_DECODIFICOU, extraindo(2, x2),
                                                "<acertos>", ACHOU_EMBUTIDA, extraindo(3, x3), ACHOU_EMBUTIDA,
                                                FECHADO}));
    EXPECT_EQ(e.resultados, (std::vector<QRCodeResult>{{1, ORIGEM_EMBUTIDA, "embutido-2"}}));
}

TEST_P(Varredura_, FalhaNumaImagemNaoImpedeAsOutras) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    const int x1 = f.adicionar_imagem_sem_desenhar(p, ImagemFixture::corrompida());
    const int x2 = imagem_escondida(f, p, "depois-do-erro");
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    const auto linhas = dobrar_acertos(e.linhas);
    ASSERT_EQ(linhas.size(), 14u) << ::testing::PrintToString(linhas);
    EXPECT_EQ(linhas[8], extraindo(1, x1));
    EXPECT_TRUE(linhas[9].starts_with("  Erro ao processar imagem embutida: ")) << linhas[9];
    EXPECT_GT(linhas[9].size(), std::string("  Erro ao processar imagem embutida: ").size());
    EXPECT_EQ(Linhas(linhas.begin() + 10, linhas.end()), (Linhas{extraindo(2, x2), "<acertos>", ACHOU_EMBUTIDA, FECHADO}));
    EXPECT_EQ(e.resultados, (std::vector<QRCodeResult>{{1, ORIGEM_EMBUTIDA, "depois-do-erro"}}));
}

// Each stored form reaches the detector as the page shows it.
TEST_P(Varredura_, ImagensEmVariasCodificacoes) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    auto qr = [](const std::string& t) { return qr_imagem(t, 4, 4); };
    cv::Mat mascara;
    cv::cvtColor(qr("smask"), mascara, cv::COLOR_BGR2GRAY);
    mascara = 255 - mascara;  // opaque where the code is dark
    f.adicionar_imagem(p, ImagemFixture::flate_cinza(qr("cinza")), 2, 2, 6, 6);
    f.adicionar_imagem(p, ImagemFixture::dct_rgb(qr("jpeg")), 10, 2, 6, 6);
    f.adicionar_imagem(p, ImagemFixture::dct_cmyk(qr("cmyk-decode"), true), 18, 2, 6, 6);
    f.adicionar_imagem(p, ImagemFixture::com_smask(cv::Mat(mascara.size(), CV_8UC3, cv::Scalar::all(0)), mascara), 26,
                       2, 6, 6);
    f.adicionar_imagem(p, ImagemFixture::estencil(qr("estencil")), 34, 2, 6, 6);
    f.adicionar_imagem(p, ImagemFixture::ccitt(qr("ccitt")), 42, 2, 6, 6);
    f.adicionar_imagem_em_formulario(p, ImagemFixture::flate_rgb(qr("formulario")), 50, 2, 6, 6, 2);
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    std::set<std::string> textos;
    for (const auto& r : e.resultados) {
        EXPECT_EQ(r.pagina, 1);
        EXPECT_EQ(r.origem, ORIGEM_EMBUTIDA);
        textos.insert(r.texto);
    }
    EXPECT_EQ(textos, (std::set<std::string>{"cinza", "jpeg", "cmyk-decode", "smask", "estencil", "ccitt", "formulario"}));
    EXPECT_EQ(e.resultados.size(), 7u);
}

// Records are keyed by page and exact text; the render search, which runs first, wins.
TEST_P(Varredura_, RegistrosPorPaginaETextoExato) {
    PdfFixture f;
    const int p1 = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p1, qr_modulos("repetido"), 10, 10, MODULO_GRANDE);
    const int p2 = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p2, qr_modulos("Caixa"), 10, 10, MODULO_GRANDE);
    imagem_escondida(f, p2, "Caixa", 80, 80);
    imagem_escondida(f, p2, "CAIXA", 80, 90);
    imagem_escondida(f, p2, "repetido", 90, 80);
    const int p3 = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p3, qr_modulos("repetido"), 10, 10, MODULO_GRANDE);
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(e.resultados, (std::vector<QRCodeResult>{{1, ORIGEM_RENDERIZACAO, "repetido"},
                                                       {2, ORIGEM_RENDERIZACAO, "Caixa"},
                                                       {2, ORIGEM_EMBUTIDA, "CAIXA"},
                                                       {2, ORIGEM_EMBUTIDA, "repetido"},
                                                       {3, ORIGEM_RENDERIZACAO, "repetido"}}));
    EXPECT_EQ(e.status, (Linhas{"Status: Processando página 1 de 3...", "Status: Processando página 2 de 3...",
                                "Status: Processando página 3 de 3..."}));
    EXPECT_EQ(e.status_apos_linha, (Linhas{pagina(1, 3), pagina(2, 3), pagina(3, 3)}));
}

// A page too large for the machine's memory ends the run there: nothing of the earlier
// pages is returned, and the document is closed first.
TEST_P(Varredura_, FalhaNaPagina3De5) {
    PdfFixture f;
    for (int i = 0; i < 5; ++i) {
        // Page 3 is a poster far past any machine's memory even at the first zoom.
        const int p = i == 2 ? f.nova_pagina(200000, 200000) : f.nova_pagina(100, 100);
        if (i != 2)
            f.desenhar_qr_vetorial(p, qr_modulos("pagina-" + std::to_string(i + 1)), 10, 10, MODULO_GRANDE);
    }
    const auto e = executar(f);
    ASSERT_TRUE(e.falhou);
    EXPECT_TRUE(e.erro.starts_with("Memória insuficiente para processar uma imagem de ")) << e.erro;
    const Linhas pagina_lida = {Z2, "<acertos>", ACHOU_RENDER, imagens(0)};
    EXPECT_EQ(dobrar_acertos(e.linhas), (Linhas{ABRINDO, aberto(5), pagina(1, 5)} + pagina_lida +
                                         Linhas{pagina(2, 5)} + pagina_lida + Linhas{pagina(3, 5), Z2, FECHADO}));
    EXPECT_EQ(e.status.size(), 3u);
    EXPECT_TRUE(e.resultados.empty());
}

// What MuPDF opens without a single page is what is left of a damaged file.
TEST_P(Varredura_, DocumentoSemPaginasEDanificado) {
    PdfFixture f;
    const auto e = executar(f);
    ASSERT_TRUE(e.falhou);
    EXPECT_EQ(e.erro, MSG_PDF_DANIFICADO);
    EXPECT_EQ(e.linhas, (Linhas{ABRINDO}));
    EXPECT_TRUE(e.status.empty());
    EXPECT_TRUE(e.resultados.empty());
}

TEST_P(Varredura_, CaminhoComAcentosELetrasNaoLatinas) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p, qr_modulos("ação"), 10, 10, MODULO_GRANDE);
    const auto e = executar(f, "Relatório ação 文書 №1.pdf");
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(e.resultados, (std::vector<QRCodeResult>{{1, ORIGEM_RENDERIZACAO, "ação"}}));
}

// A file readable only with its user password would render blank pages: that is a failure,
// not a document without codes.
TEST_P(Varredura_, PdfProtegidoPorSenhaFalha) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p, qr_modulos("secreto"), 10, 10, MODULO_GRANDE);
    ArquivoTemporario arq("senha.pdf");
    f.salvar(arq.caminho(), {"usuario", "dono"});
    const auto e = varrer(arq.caminho(), GetParam());
    ASSERT_TRUE(e.falhou);
    EXPECT_EQ(e.erro, "O PDF está protegido por senha e não pode ser lido.");
    ASSERT_EQ(e.linhas.size(), 3u);
    EXPECT_EQ(e.linhas[0], ABRINDO);
    EXPECT_TRUE(e.linhas[1].starts_with("PDF aberto com sucesso. Total de páginas: "));
    EXPECT_EQ(e.linhas[2], FECHADO);
}

TEST_P(Varredura_, SoSenhaDeDonoLeNormalmente) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p, qr_modulos("aberto"), 10, 10, MODULO_GRANDE);
    ArquivoTemporario arq("so-dono.pdf");
    f.salvar(arq.caminho(), {"", "dono"});
    const auto e = varrer(arq.caminho(), GetParam());
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(e.resultados, (std::vector<QRCodeResult>{{1, ORIGEM_RENDERIZACAO, "aberto"}}));
}

TEST_P(Varredura_, ArquivoInexistenteFalhaSemLogar) {
    const auto e = varrer((std::filesystem::temp_directory_path() / "nao-existe-mesmo.pdf").string(), GetParam());
    ASSERT_TRUE(e.falhou);
    EXPECT_EQ(e.erro, "O arquivo PDF não foi encontrado.");
    EXPECT_TRUE(e.linhas.empty());
    EXPECT_TRUE(e.status.empty());
}

// Files MuPDF cannot open fail after the opening line alone, with a message that says in
// Portuguese what is wrong with the file; MuPDF's own failure stays nested inside, for the
// diagnostic. A damaged file that MuPDF repairs and opens is closed on the way out like any
// other.
TEST_P(Varredura_, ArquivosQueNaoSaoPdfValido) {
    PdfFixture valido;
    valido.desenhar_qr_vetorial(valido.nova_pagina(100, 100), qr_modulos("truncado"), 10, 10, MODULO_GRANDE);
    ArquivoTemporario base("base.pdf");
    valido.salvar(base.caminho());
    std::ifstream in(base.caminho(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});

    struct Caso {
        std::string nome, conteudo, mensagem;
    };
    const std::vector<Caso> casos = {
        {"texto", "isto não é um PDF\n", MSG_NAO_E_PDF},
        {"vazio", "", MSG_NAO_E_PDF},
        {"truncado", bytes.substr(0, 40), MSG_PDF_DANIFICADO},
    };
    for (const auto& [nome, conteudo, mensagem] : casos) {
        ArquivoTemporario arq(nome + ".pdf");
        std::ofstream(arq.caminho(), std::ios::binary) << conteudo;
        const auto e = varrer(arq.caminho(), GetParam());
        ASSERT_FALSE(e.linhas.empty()) << nome;
        EXPECT_EQ(e.linhas[0], ABRINDO) << nome;
        if (e.linhas.size() == 1) {
            EXPECT_TRUE(e.falhou) << nome;
            EXPECT_EQ(e.erro, mensagem) << nome;
        } else {
            EXPECT_EQ(e.linhas.back(), FECHADO) << nome;
        }
    }

    // The library's failure nested inside the readable one.
    ArquivoTemporario texto("texto.pdf");
    std::ofstream(texto.caminho(), std::ios::binary) << "isto não é um PDF\n";
    Gravador g;
    Varredura v(g, GetParam());
    try {
        v.extrair_qrcode_do_pdf(texto.caminho());
        ADD_FAILURE() << "abriu";
    } catch (const ErroLegivel& e) {
        EXPECT_EQ(std::string(e.what()), MSG_NAO_E_PDF);
        try {
            std::rethrow_if_nested(e);
            ADD_FAILURE() << "sem falha aninhada";
        } catch (const pdf::ErroMuPDF& interna) {
            EXPECT_FALSE(std::string(interna.what()).empty());
        }
    }
}

// A folder where the file was, or a file that cannot be read, says so.
TEST_P(Varredura_, PastaNoLugarDoArquivo) {
    ArquivoTemporario lugar("pasta-" + std::to_string(GetParam()) + ".pdf");
    std::filesystem::create_directories(lugar.caminho());
    const auto e = varrer(lugar.caminho(), GetParam());
    ASSERT_TRUE(e.falhou);
    EXPECT_EQ(e.erro, MSG_ARQUIVO_ILEGIVEL);
    EXPECT_EQ(e.linhas, Linhas{ABRINDO});
}

// A page that cannot be loaded ends the run with a message that names it: the page tree
// counts two pages and holds one.
TEST_P(Varredura_, PaginaQueNaoCarregaDizQualE) {
    PdfFixture f;
    f.nova_pagina(30, 30);
    f.estragar_pagina(f.nova_pagina(30, 30));
    ArquivoTemporario arq("pagina-quebrada.pdf");
    f.salvar(arq.caminho());
    const auto e = varrer(arq.caminho(), GetParam());
    ASSERT_TRUE(e.falhou);
    EXPECT_EQ(e.erro, mensagem_pagina_danificada(2));
    EXPECT_EQ(e.linhas.back(), FECHADO);
    EXPECT_EQ(e.linhas[e.linhas.size() - 2], pagina(2, 2));
}

// A stop asked for while the search waits for work of the pool ends the wait: the pool's
// workers are all held by another document's tasks, so the render the search waits for never
// starts. The scan ends on its page with the document closed, having found nothing.
TEST_P(Varredura_, ParadaTerminaUmaEsperaPeloPool) {
    PdfFixture f;
    f.desenhar_qr_vetorial(f.nova_pagina(), qr_modulos("nunca lido"), 20, 20, MODULO_GRANDE);
    ArquivoTemporario arq("parada.pdf");
    f.salvar(arq.caminho());

    std::promise<void> solta;
    const std::shared_future<void> sinal = solta.get_future().share();
    std::atomic<int> seguras{0};
    std::atomic<bool> soltas_pelo_tempo{false};
    Agenda* agenda = nullptr;
    if (GetParam() != 1) {
        agenda = &Agenda::compartilhada(GetParam());
        const auto grupo = std::make_shared<GrupoTarefas>(GrupoTarefas::NECESSARIO, 0);
        for (int i = 0; i < agenda->trabalhadores(); ++i)
            agenda->enviar(grupo, 1, 1, [&, sinal](int) {
                ++seguras;
                // Let go after a while even if the stop is not seen, so a fault fails the test
                // instead of hanging the suite.
                if (sinal.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
                    soltas_pelo_tempo = true;
            });
        while (seguras < agenda->trabalhadores())
            std::this_thread::yield();
    }

    // Asks for the stop once the search has begun the page: nothing checks for it before the
    // search waits for the page's first render.
    struct PedeParada : Gravador {
        Varredura* varredura = nullptr;
        void log(const std::string& mensagem) override {
            Gravador::log(mensagem);
            if (mensagem == pagina(1, 1))
                varredura->pedir_parada();
        }
    } g;
    Varredura v(g, GetParam());
    g.varredura = &v;
    std::optional<BuscaInterrompida> parada;
    try {
        (void)v.extrair_qrcode_do_pdf(arq.caminho());
    } catch (const BuscaInterrompida& e) {
        parada = e;
    }
    solta.set_value();
    if (agenda)
        agenda->esperar_ociosa();
    EXPECT_FALSE(soltas_pelo_tempo);
    ASSERT_TRUE(parada);
    EXPECT_EQ(parada->pagina, 1);
    EXPECT_EQ(parada->total_paginas, 1);
    EXPECT_TRUE(parada->resultados.empty());
    ASSERT_FALSE(g.linhas.empty());
    EXPECT_EQ(g.linhas.back(), FECHADO);
    EXPECT_FALSE(v.parada_pedida());
}

// Closing a document gives the memory its pictures took back to the system once (a walk of
// the whole heap); the plain order keeps no pictures to give back.
TEST_P(Varredura_, FecharODocumentoDevolveAMemoriaUmaVez) {
    PdfFixture f;
    f.desenhar_qr_vetorial(f.nova_pagina(), qr_modulos("uma vez"), 20, 20, MODULO_GRANDE);
    const auto antes = plataforma::devolucoes_de_memoria();
    const auto e = executar(f);
    ASSERT_FALSE(e.falhou) << e.erro;
    EXPECT_EQ(plataforma::devolucoes_de_memoria() - antes, GetParam() == 1 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Trabalhos, Varredura_, ::testing::Values(1, 3),
                         [](const auto& info) { return info.param == 1 ? "sequencial" : "paralelo"; });

// The pool must change nothing of what is logged, down to which variants hit: the tests
// above fold the hit lines, this one compares them too, on pages whose codes are raster
// images that both searches decode. (The real bill in the corpus tests is the case that once
// differed.)
TEST(VarreduraParalela, MesmasLinhasQueASequencial) {
    PdfFixture f;
    // Stored at about twice the size that zoom 2 draws them, one with a soft mask, as the
    // bills that some PDF libraries write.
    const int p = f.nova_pagina(100, 100);
    const cv::Mat qr = qr_imagem("raster-smask", 10, 4);
    f.adicionar_imagem(p, ImagemFixture::com_smask(qr, cv::Mat(qr.size(), CV_8UC1, cv::Scalar(255))), 4, 4, 58, 58);
    const int q = f.nova_pagina(100, 100);
    f.adicionar_imagem(q, ImagemFixture::dct_rgb(qr_imagem("raster-jpeg", 11, 4)), 30, 30, 64, 64);
    ArquivoTemporario arq("paralela.pdf");
    f.salvar(arq.caminho());
    const auto sequencial = varrer(arq.caminho(), 1);
    ASSERT_FALSE(sequencial.falhou) << sequencial.erro;
    ASSERT_FALSE(sequencial.resultados.empty());
    for (int trabalhos : {2, 5}) {
        const auto paralela = varrer(arq.caminho(), trabalhos);
        EXPECT_EQ(paralela.linhas, sequencial.linhas) << trabalhos;
        EXPECT_EQ(paralela.resultados, sequencial.resultados) << trabalhos;
        EXPECT_EQ(paralela.status, sequencial.status) << trabalhos;
    }
}

namespace {

std::string ler(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void escrever(const std::string& caminho, const std::string& bytes) {
    std::ofstream(caminho, std::ios::binary) << bytes;
}

// Three small pages: an empty one, then two whose codes only their stored images hold.
// Returns the object numbers of the two images.
std::pair<int, int> tres_paginas(PdfFixture& f, const std::string& texto_da_segunda) {
    f.nova_pagina(30, 30);
    const int x = imagem_escondida(f, f.nova_pagina(30, 30), texto_da_segunda, 10, 10);
    const int y = imagem_escondida(f, f.nova_pagina(30, 30), "terceira", 10, 10);
    return {x, y};
}

// The bytes of object `num` as the file stores it, "num 0 obj" to "endobj".
std::string objeto(const std::string& pdf, int num) {
    const auto inicio = pdf.find("\n" + std::to_string(num) + " 0 obj") + 1;
    const auto fim = pdf.find("endobj", inicio) + 6;
    return pdf.substr(inicio, fim - inicio);
}

} // namespace

// A damaged file is read in the search's own order whatever the pool does ahead of it. The
// second page's image is stored twice: where the cross-reference table points, and as an
// older-looking copy after the end that only a repair of the table finds; the third page's
// image is broken, so the first read of it makes MuPDF repair the table. Read in order, the
// second page gives its first version; work done ahead of the search on the third page must
// not change that.
TEST(VarreduraParalela, ArquivoDanificadoLidoNaOrdemDaBusca) {
    PdfFixture antigo, novo;
    const auto [x, y] = tres_paginas(antigo, "versao-da-tabela");
    tres_paginas(novo, "versao-do-reparo");
    ArquivoTemporario arq_antigo("tabela.pdf"), arq_novo("reparo.pdf");
    antigo.salvar(arq_antigo.caminho());
    novo.salvar(arq_novo.caminho());
    std::string bytes = ler(arq_antigo.caminho());
    const std::string copia = objeto(ler(arq_novo.caminho()), x);
    const std::string fim_original = bytes.substr(bytes.rfind("startxref"));
    const auto cabecalho_y = bytes.find("\n" + std::to_string(y) + " 0 obj");
    bytes.replace(bytes.find("obj", cabecalho_y), 3, "jbo");
    // The copy after the end, then the table's address again, where readers look for it.
    bytes += "\n" + copia + "\n" + fim_original;

    ArquivoTemporario danificado("danificado.pdf");
    escrever(danificado.caminho(), bytes);
    {
        // The fixture does what it says: the repair, once made, reads the other version.
        pdf::Contexto ctx;
        const auto em_ordem = pdf::Documento::abrir(ctx, danificado.caminho());
        ASSERT_FALSE(em_ordem.foi_reparado());
        const auto antes = pdf::extrair_imagem(em_ordem, x);
        const auto reparado = pdf::Documento::abrir(ctx, danificado.caminho());
        pdf::listar_imagens(reparado, reparado.carregar_pagina(2));
        ASSERT_TRUE(reparado.foi_reparado());
        ASSERT_NE(antes, pdf::extrair_imagem(reparado, x));
    }

    const auto sequencial = varrer(danificado.caminho(), 1);
    const QRCodeResult segunda{2, ORIGEM_EMBUTIDA, "versao-da-tabela"};
    if (!sequencial.falhou)
        EXPECT_NE(std::find(sequencial.resultados.begin(), sequencial.resultados.end(), segunda),
                  sequencial.resultados.end());
    for (int trabalhos : {2, 4}) {
        const auto paralela = varrer(danificado.caminho(), trabalhos);
        EXPECT_EQ(paralela.linhas, sequencial.linhas) << trabalhos;
        EXPECT_EQ(paralela.resultados, sequencial.resultados) << trabalhos;
        EXPECT_EQ(paralela.erro, sequencial.erro) << trabalhos;
    }
}

// Files damaged in the ways files arrive damaged: cut short, with a cross-reference table
// that points nowhere, with a broken object or stream on a later page. Whatever MuPDF makes of them, the
// pool reads them as the plain order does.
TEST(VarreduraParalela, ArquivosDanificadosComoNaOrdemSimples) {
    PdfFixture f;
    const int y = tres_paginas(f, "segunda").second;
    ArquivoTemporario base("base.pdf");
    f.salvar(base.caminho());
    const std::string bytes = ler(base.caminho());
    auto trocar = [&](const std::string& de, const std::string& para) {
        std::string s = bytes;
        s.replace(s.find(de), de.size(), para);
        return s;
    };
    const auto pos_xref = bytes.rfind("startxref");
    const std::vector<std::pair<std::string, std::string>> casos = {
        // Cut inside the cross-reference table: every object is there, the table is not. (A
        // file cut before its last page's object would draw that page at a default Letter
        // size: too slow for this suite.)
        {"truncado", bytes.substr(0, bytes.rfind("\nxref") + 40)},
        {"tabela-errada", bytes.substr(0, pos_xref) + "startxref\n7\n%%EOF\n"},
        {"objeto-quebrado", trocar("\n" + std::to_string(y) + " 0 obj", "\n" + std::to_string(y) + " 0 jbo")},
        {"fluxo-quebrado", trocar("endstream", "fimstream")},
    };
    for (const auto& [nome, conteudo] : casos) {
        ArquivoTemporario arq(nome + ".pdf");
        escrever(arq.caminho(), conteudo);

        const auto sequencial = varrer(arq.caminho(), 1);
        const auto paralela = varrer(arq.caminho(), 3);
        EXPECT_EQ(paralela.linhas, sequencial.linhas) << nome;
        EXPECT_EQ(paralela.resultados, sequencial.resultados) << nome;
        EXPECT_EQ(paralela.erro, sequencial.erro) << nome;
    }
}
