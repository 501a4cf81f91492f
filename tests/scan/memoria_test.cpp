// Memory the search does not have: MuPDF's own allocations (decoded images, pixmaps) are
// bounded by the budget of the memory free when the document opened, and a file whose
// pictures pass it ends in the memory message, the same in both orders, instead of the
// process being killed. Each case hands in a small amount of free memory.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "motor/paralelo/agenda.hpp"
#include "leitura/variantes.hpp"
#include "scan/apoio_varredura.hpp"
#include "busca/erros.hpp"
#include "busca/figuras.hpp"
#include "motor/paralelo/motor_paralelo.hpp"
#include "pdf/alocador.hpp"
#include "pdf/imagens.hpp"
#include "pdf/mupdf.hpp"

using namespace extrator;
using namespace extrator::teste;

namespace {

constexpr std::uint64_t MIB = 1024 * 1024;

// A grey Flate image that declares `lado` × `lado` pixels and inflates to that many zeros: a
// few kilobytes of file, `lado`² bytes once MuPDF decodes it.
ImagemFixture bomba_flate(int lado) {
    std::vector<unsigned char> zeros(std::size_t(lado) * std::size_t(lado), 0);
    uLongf tamanho = compressBound(uLong(zeros.size()));
    std::vector<unsigned char> dados(tamanho);
    EXPECT_EQ(compress2(dados.data(), &tamanho, zeros.data(), uLong(zeros.size()), 9), Z_OK);
    dados.resize(tamanho);
    ImagemFixture f = ImagemFixture::flate_cinza(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)));
    f.largura = lado;
    f.altura = lado;
    f.dados = std::move(dados);
    return f;
}

// A fixture file opened as a scan opens it, with a parallel engine of `trabalhadores` workers
// (a pool of that size, shared by the process) told that the document is open.
struct DocumentoComMotor {
    DocumentoComMotor(const std::string& caminho, int trabalhadores, int paginas)
        : bytes(pdf::ler_arquivo(ctx, caminho)), arquivo{bytes.get(), caminho},
          doc(pdf::Documento::abrir(ctx, arquivo.bytes, arquivo.nome)),
          motor(novo_motor_paralelo(trabalhadores, 4096 * MIB, [] { return 4096 * MIB; })) {
        motor->documento_aberto(ctx, doc, arquivo, paginas);
    }
    pdf::Contexto ctx;
    pdf::Buffer bytes;
    ArquivoAberto arquivo;
    pdf::Documento doc;
    std::unique_ptr<Motor> motor;
};

Execucao varrer_com(const std::string& caminho, int trabalhos, std::uint64_t livre) {
    return varrer(caminho, trabalhos, [livre] { return livre; });
}

// A document of `paginas` small blank pages, where no step finds anything.
void salvar_paginas_em_branco(const ArquivoTemporario& arq, int paginas) {
    PdfFixture f;
    for (int i = 0; i < paginas; ++i)
        f.nova_pagina(60, 60);
    f.salvar(arq.caminho());
}

// A blank document of `paginas` pages open with an engine of `trabalhadores` workers, and how
// many pictures the pool has drawn since, counted once it is idle.
struct DesenhosContados {
    DesenhosContados(const char* nome, int paginas, int trabalhadores)
        : arq(nome), agenda(Agenda::compartilhada(trabalhadores)),
          aberto(salvo_em_branco(arq, paginas), trabalhadores, paginas), inicio(renderizacoes_isoladas()) {}
    static std::string salvo_em_branco(const ArquivoTemporario& arq, int paginas) {
        salvar_paginas_em_branco(arq, paginas);
        return arq.caminho();
    }
    std::uint64_t desenhadas() {
        agenda.esperar_ociosa();
        return renderizacoes_isoladas() - inicio;
    }
    ArquivoTemporario arq;
    Agenda& agenda;
    DocumentoComMotor aberto;
    const std::uint64_t inicio;
};

void codigo(PdfFixture& f, int p, const std::string& texto) { f.desenhar_qr_vetorial(p, qr_modulos(texto), 5, 5, 3); }

struct CasoMemoria {
    const char* nome;
    std::function<void(PdfFixture&)> montar;
    std::string erro;                 // how the run must end; empty: it ends well
    std::vector<std::string> linhas;  // lines the log must hold
    std::vector<std::string> textos;  // codes found, when it ends well
};

void PrintTo(const CasoMemoria& c, std::ostream* os) { *os << c.nome; }

const std::string ERRO_IMAGEM = "  Erro ao processar imagem embutida: ";

// 64 MB free: a budget of 32 MB, which a 6000 × 6000 grey image (36 MB) passes.
constexpr std::uint64_t LIVRE = 64 * MIB;

const CasoMemoria CASOS[] = {
    {"bomba_so_nos_recursos",
     [](PdfFixture& f) {
         const int p = f.nova_pagina(100, 100);
         codigo(f, p, "apesar da bomba");
         f.adicionar_imagem_sem_desenhar(p, bomba_flate(6000));
     },
     "",
     {ERRO_IMAGEM + MSG_SEM_MEMORIA},
     {"apesar da bomba"}},
    {"jpeg_que_declara_mais",
     [](PdfFixture& f) {
         const int p = f.nova_pagina(100, 100);
         codigo(f, p, "apesar do jpeg");
         f.adicionar_imagem_sem_desenhar(p, ImagemFixture::jpeg_declarando(4000, 4000));
     },
     "",
     {ERRO_IMAGEM + "Memória insuficiente para processar uma imagem de 4000 × 4000 pixels: seriam necessários "
                    "cerca de 91 MB, e há 64 MB disponíveis."},
     {"apesar do jpeg"}},
};

class Memoria : public ::testing::TestWithParam<CasoMemoria> {};

TEST_P(Memoria, PassarDoOrcamentoTerminaNaMensagemIgualNasDuasOrdens) {
    const CasoMemoria& c = GetParam();
    PdfFixture f;
    c.montar(f);
    ArquivoTemporario arq(std::string(c.nome) + ".pdf");
    f.salvar(arq.caminho());

    const Execucao sequencial = varrer_com(arq.caminho(), 1, LIVRE);
    const Execucao paralela = varrer_com(arq.caminho(), 0, LIVRE);
    EXPECT_EQ(paralela.linhas, sequencial.linhas);
    EXPECT_EQ(paralela.erro, sequencial.erro);
    EXPECT_EQ(paralela.resultados, sequencial.resultados);
    if (c.erro.empty()) {
        ASSERT_FALSE(sequencial.falhou) << sequencial.erro;
        std::vector<std::string> textos;
        for (const auto& r : sequencial.resultados)
            textos.push_back(r.texto);
        EXPECT_EQ(textos, c.textos);
    } else {
        ASSERT_TRUE(sequencial.falhou);
        EXPECT_EQ(sequencial.erro, c.erro);
    }
    for (const auto& linha : c.linhas)
        EXPECT_NE(std::find(sequencial.linhas.begin(), sequencial.linhas.end(), linha), sequencial.linhas.end())
            << "falta a linha: " << linha << "\n"
            << ::testing::PrintToString(sequencial.linhas);

}

INSTANTIATE_TEST_SUITE_P(Arquivos, Memoria, ::testing::ValuesIn(CASOS),
                         [](const ::testing::TestParamInfo<CasoMemoria>& info) { return std::string(info.param.nome); });

// The allocator counts what MuPDF holds, gives it all back, and refuses past its limit only.
// What the process's pool holds when a document opens (another document's pictures, searched
// alongside this one) is memory this document would find free alone: its figure counts it, in
// its checks and messages; the plain sequential order has no pool and counts only what is free.
TEST(Varredura, MemoriaDoPoolContaComoLivreNoInicio) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    codigo(f, p, "apesar do jpeg");
    f.adicionar_imagem_sem_desenhar(p, ImagemFixture::jpeg_declarando(4000, 4000));
    ArquivoTemporario arq("memoria-do-pool.pdf");
    f.salvar(arq.caminho());
    auto linha_com = [](int mb) {
        return ERRO_IMAGEM + "Memória insuficiente para processar uma imagem de 4000 × 4000 pixels: seriam "
                             "necessários cerca de 91 MB, e há " + std::to_string(mb) + " MB disponíveis.";
    };
    auto tem = [](const Execucao& e, const std::string& linha) {
        return std::find(e.linhas.begin(), e.linhas.end(), linha) != e.linhas.end();
    };

    const Agenda::Reserva do_outro = Agenda::compartilhada(0).reservar(16 * MIB);
    const Execucao paralela = varrer_com(arq.caminho(), 0, LIVRE);
    EXPECT_TRUE(tem(paralela, linha_com(80))) << ::testing::PrintToString(paralela.linhas);
    const Execucao sequencial = varrer_com(arq.caminho(), 1, LIVRE);
    EXPECT_TRUE(tem(sequencial, linha_com(64))) << ::testing::PrintToString(sequencial.linhas);
}

TEST(Alocador, ContaDevolveERecusaAlemDoLimite) {
    pdf::Contexto ctx;
    pdf::Alocador& a = ctx.alocador();
    fz_context* c = ctx.get();
    const std::uint64_t base = a.em_uso();
    fz_buffer* buf = pdf::chamar(c, [=] { return fz_new_buffer(c, 10 * MIB); });
    EXPECT_GE(a.em_uso(), base + 10 * MIB);
    pdf::chamar(c, [=] { fz_resize_buffer(c, buf, 20 * MIB); });
    EXPECT_GE(a.em_uso(), base + 20 * MIB);
    fz_drop_buffer(c, buf);
    EXPECT_EQ(a.em_uso(), base);

    a.limitar(base + 8 * MIB);
    const pdf::VigiaDeMemoria vigia;
    try {
        pdf::chamar(c, [=] { fz_drop_buffer(c, fz_new_buffer(c, 9 * MIB)); });
        ADD_FAILURE() << "não recusou";
    } catch (const pdf::ErroMuPDF& e) {
        EXPECT_EQ(e.codigo(), FZ_ERROR_MEMORY);
    }
    EXPECT_TRUE(vigia.recusou());
    const pdf::VigiaDeMemoria outra;
    pdf::chamar(c, [=] { fz_drop_buffer(c, fz_new_buffer(c, 7 * MIB)); });
    EXPECT_FALSE(outra.recusou());
    EXPECT_EQ(a.em_uso(), base);

    // Work done ahead is not counted against the search's limit, and has its own.
    std::atomic<std::uint64_t> alheio{4 * MIB};
    a.limitar_adiantado(base + 12 * MIB, &alheio);
    fz_buffer* adiantado = nullptr;
    {
        const pdf::TrabalhoAdiantado t;
        adiantado = pdf::chamar(c, [=] { return fz_new_buffer(c, 7 * MIB); });
        EXPECT_THROW(pdf::chamar(c, [=] { fz_drop_buffer(c, fz_new_buffer(c, 2 * MIB)); }), pdf::ErroMuPDF);
    }
    pdf::chamar(c, [=] { fz_drop_buffer(c, fz_new_buffer(c, 7 * MIB)); });
    fz_drop_buffer(c, adiantado);
    EXPECT_EQ(a.em_uso(), base);
}

// Pages the search has passed are never prepared again: with the search moved five pages on
// without waiting for anything, the first wait prepares no page before the current one.
TEST(MotorParalelo, NaoPreparaPaginaQueABuscaJaPassou) {
    constexpr int PAGINAS = 5;
    ArquivoTemporario arq("passadas.pdf");
    salvar_paginas_em_branco(arq, PAGINAS);

    constexpr int TRABALHADORES = 3;  // a pool of this test's own
    DocumentoComMotor aberto(arq.caminho(), TRABALHADORES, PAGINAS);
    pdf::Documento& doc = aberto.doc;
    auto& motor = aberto.motor;
    for (int i = 0; i < PAGINAS; ++i)
        motor->pagina_carregada(i);
    Agenda::compartilhada(TRABALHADORES).esperar_ociosa();
    const std::uint64_t antes = renderizacoes_isoladas();

    pdf::Pagina pagina = doc.carregar_pagina(PAGINAS - 1);
    const LugarFigura lugar{PAGINAS - 1, 0};
    // A picture of its own, whose variants the pool has yet to decode: the search waits.
    const cv::Mat img = motor->renderizar(pagina, lugar, ZOOMS[0]).bgr.clone();
    auto decodificacao = motor->decodificar(img, lugar);
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        (void)decodificacao->variante(idx).textos_ou_falha();
    decodificacao.reset();
    Agenda::compartilhada(TRABALHADORES).esperar_ociosa();
    EXPECT_EQ(renderizacoes_isoladas(), antes);
    motor->documento_fechando();
}

// A page is drawn ahead up to the zoom step after the one the search goes to next: the later
// steps are sent as the steps before them end without a text, so the search finds each step
// drawn (it draws none itself) and a page whose code is read at its first step never has its
// largest pictures drawn. Before any step has ended the first page gets its first step only;
// the pages after one that needed every step are drawn at every step at once, and after one
// whose first step read a text, at the first two.
TEST(MotorParalelo, DesenhaAdianteSoOsZoomsQueABuscaPodeVirAPedir) {
    DesenhosContados contados("zooms_adiante.pdf", 3, 2);
    auto& aberto = contados.aberto;
    auto& motor = aberto.motor;
    auto desenhadas = [&] { return contados.desenhadas(); };
    // One zoom step of the search: its picture, every variant's answer, and how it ended.
    auto buscar_passo = [&](int indice, pdf::Pagina& pagina, int passo, bool achou) {
        const LugarFigura lugar{indice, passo};
        auto d = motor->decodificar(motor->renderizar(pagina, lugar, ZOOMS[passo]).bgr, lugar);
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
            (void)d->variante(idx).textos_ou_falha();
        d.reset();
        motor->passo_concluido(indice, PlanoDaPagina(indice).renderizacao(passo), achou);
    };

    motor->pagina_carregada(0);
    EXPECT_EQ(desenhadas(), 1u);
    pdf::Pagina primeira = aberto.doc.carregar_pagina(0);
    const std::uint64_t depois_do_passo[TOTAL_ZOOMS] = {3, 4, 4, 4};
    for (int passo = 0; passo < TOTAL_ZOOMS; ++passo) {
        buscar_passo(0, primeira, passo, false);
        EXPECT_EQ(desenhadas(), depois_do_passo[passo]) << "passo " << passo;
    }

    motor->pagina_carregada(1);
    EXPECT_EQ(desenhadas(), 8u);
    pdf::Pagina segunda = aberto.doc.carregar_pagina(1);
    buscar_passo(1, segunda, 0, true);
    EXPECT_EQ(desenhadas(), 8u);

    motor->pagina_carregada(2);
    EXPECT_EQ(desenhadas(), 10u);
    motor->documento_fechando();
}

// The pages prepared ahead while the first page's first step ran got that step only; once it
// reads a text they get the next step too, as pages prepared after it do.
TEST(MotorParalelo, PaginasAdianteGanhamOPassoSeguinteQuandoOPrimeiroLeUmTexto) {
    constexpr int PAGINAS = 3, TRABALHADORES = 2;
    DesenhosContados contados("adiante_depois_do_texto.pdf", PAGINAS, TRABALHADORES);
    Agenda& agenda = contados.agenda;
    auto& motor = contados.aberto.motor;
    auto desenhadas = [&] { return contados.desenhadas(); };
    motor->pagina_carregada(0);
    EXPECT_EQ(desenhadas(), 1u);

    // Every worker held by work more urgent than any of the document's, so that the search
    // surely waits for its picture's variants and prepares the pages ahead meanwhile.
    std::promise<void> soltar;
    const std::shared_future<void> solto = soltar.get_future().share();
    std::atomic<int> segurando{0};
    for (int i = 0; i < TRABALHADORES; ++i)
        agenda.enviar(std::make_shared<GrupoTarefas>(GrupoTarefas::NECESSARIO, -1, 0, 0), 1.0, 0,
                      [&segurando, solto](int) {
                          ++segurando;
                          solto.wait();
                      });
    while (segurando.load() < TRABALHADORES)
        std::this_thread::yield();
    const cv::Mat img(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    auto decodificacao = motor->decodificar(img, LugarFigura{0, 0});
    // Released once the pages ahead have sent their renders, one each; should they never
    // send them, after a while, so that the counts below fail instead of the test hanging.
    std::thread liberar([&agenda, &soltar, esperando = agenda.esperando() + (PAGINAS - 1)] {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (agenda.esperando() < esperando && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        soltar.set_value();
    });
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        (void)decodificacao->variante(idx).textos_ou_falha();
    liberar.join();
    decodificacao.reset();
    EXPECT_EQ(desenhadas(), 3u);

    motor->passo_concluido(0, PlanoDaPagina(0).renderizacao(0), true);
    EXPECT_EQ(desenhadas(), 5u);
    motor->documento_fechando();
}

// What the search is done with is no longer held: once a picture's variants have been asked
// for, neither the picture nor its reservation stays in the pool's budget.
TEST(MotorParalelo, SoltaAFiguraQuandoABuscaTermina) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    for (int i = 0; i < 3; ++i)
        f.adicionar_imagem(p, ImagemFixture::flate_rgb(qr_imagem("imagem " + std::to_string(i))), 10 + 25 * i,
                           60, 20, 20);
    ArquivoTemporario arq("soltar.pdf");
    f.salvar(arq.caminho());

    constexpr int TRABALHADORES = 5;
    Agenda& agenda = Agenda::compartilhada(TRABALHADORES);
    DocumentoComMotor aberto(arq.caminho(), TRABALHADORES, 1);
    pdf::Documento& doc = aberto.doc;
    auto& motor = aberto.motor;
    motor->pagina_carregada(0);
    pdf::Pagina pagina = doc.carregar_pagina(0);
    for (int passo = 0; passo < TOTAL_ZOOMS; ++passo) {
        const LugarFigura lugar{0, passo};
        auto d = motor->decodificar(motor->renderizar(pagina, lugar, ZOOMS[passo]).bgr, lugar);
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
            (void)d->variante(idx).textos_ou_falha();
        motor->passo_concluido(0, PlanoDaPagina(0).renderizacao(passo), false);
    }
    const std::vector<int> xrefs = pdf::listar_imagens(doc, pagina);
    ASSERT_EQ(xrefs.size(), 3u);
    for (std::size_t i = 0; i < xrefs.size(); ++i) {
        const LugarFigura lugar{0, LugarFigura::ORIGEM_IMAGEM + int(i) + 1};
        const ImagemEmbutida im = motor->imagem(doc, lugar, xrefs[i]);
        ASSERT_FALSE(im.bgr.empty());
        auto d = motor->decodificar(im.bgr, lugar);
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
            (void)d->variante(idx).textos_ou_falha();
    }
    agenda.esperar_ociosa();
    EXPECT_EQ(agenda.em_uso(), 0u);
    motor->documento_fechando();
}

} // namespace

// Wherever MuPDF's memory runs out while it draws a page, the render ends in a picture or in
// the lack of memory, never in another error: FreeType, which MuPDF asks for the face of each
// font, reports a refused allocation as an error of its own ("FT_New_Memory_Face(): out of
// memory"), which the search took for a damaged page, and work done ahead for a failure the
// search would meet too.
TEST(Alocador, FaltaDeMemoriaAoDesenharEFaltaDeMemoriaSejaQualForOPonto) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.definir_recurso(p, "Font", "F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    f.definir_recurso(p, "Font", "F2", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    f.adicionar_conteudo(p, "BT /F1 12 Tf 5 80 Td (Texto da pagina) Tj /F2 10 Tf 0 -20 Td (Outra fonte) Tj ET");
    codigo(f, p, "com texto");
    ArquivoTemporario arq("fontes.pdf");
    f.salvar(arq.caminho());

    pdf::Contexto ctx;
    pdf::Buffer bytes = pdf::ler_arquivo(ctx, arq.caminho());
    const ArquivoAberto arquivo{bytes.get(), arq.caminho()};
    const std::uint64_t base = ctx.alocador().em_uso();
    int desenhadas = 0, sem_memoria = 0;
    for (std::uint64_t folga = 0; folga <= 3 * MIB; folga += 16 * 1024) {
        ctx.alocador().limitar(base + folga);
        try {
            EXPECT_FALSE(renderizar_isolada(arquivo, 0, 1.0f, ctx).bgr.empty());
            ++desenhadas;
        } catch (const ErroMemoria& e) {
            EXPECT_EQ(std::string(e.what()), MSG_SEM_MEMORIA);
            ++sem_memoria;
        } catch (const pdf::ErroMuPDF& e) {
            EXPECT_EQ(e.codigo(), FZ_ERROR_MEMORY) << "com " << folga << " bytes: " << e.what();
            ++sem_memoria;
        }
    }
    ctx.alocador().limitar(pdf::Alocador::SEM_LIMITE);
    EXPECT_GT(sem_memoria, 0);
    EXPECT_GT(desenhadas, 0);
}

// A page of more than 2^31 pixels (a large poster at zoom 5) is estimated at its size, not at
// what an int makes of it: the pool would admit its render beside anything else.
TEST(Estimativas, ImagensDeMaisDe2Elevado31PixelsNaoDaoAVolta) {
    const cv::Size enorme(60000, 60000);  // 3.6 × 10^9 pixels
    const std::uint64_t pixels = 60000ull * 60000ull;
    EXPECT_GE(bytes_renderizacao(enorme), pixels * 7);
    EXPECT_GE(bytes_decodificacao_imagem(enorme), pixels * 6);
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        EXPECT_GE(bytes_decodificacao_variante(enorme, idx), pixels * 10) << "variante " << idx;
}

namespace {

// The first variant that reads a text at a zoom step gives up the page's later steps at once:
// with one worker the needed variants all run before any speculation, and once they have read
// the page's code, no later step is rendered, though the search has not yet said it is done
// with that step.
TEST(MotorParalelo, TextoNumZoomDispensaOsZoomsSeguintesNaHora) {
    PdfFixture f;
    const int p = f.nova_pagina(100, 100);
    f.desenhar_qr_vetorial(p, qr_modulos("no zoom 2"), 5, 5, 3);
    ArquivoTemporario arq("dispensa.pdf");
    f.salvar(arq.caminho());

    constexpr int TRABALHADORES = 1;
    Agenda& agenda = Agenda::compartilhada(TRABALHADORES);
    const std::uint64_t antes = renderizacoes_isoladas();
    DocumentoComMotor aberto(arq.caminho(), TRABALHADORES, 1);
    pdf::Documento& doc = aberto.doc;
    auto& motor = aberto.motor;
    motor->pagina_carregada(0);
    pdf::Pagina pagina = doc.carregar_pagina(0);
    const LugarFigura lugar{0, 0};
    auto d = motor->decodificar(motor->renderizar(pagina, lugar, ZOOMS[0]).bgr, lugar);
    bool leu = false;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        leu = !d->variante(idx).textos_ou_falha().empty() || leu;
    ASSERT_TRUE(leu);
    agenda.esperar_ociosa();
    EXPECT_EQ(renderizacoes_isoladas() - antes, 1u);
    d.reset();
    motor->passo_concluido(0, PlanoDaPagina(0).renderizacao(0), true);
    motor->documento_fechando();
}

} // namespace
