// cv::adaptiveThreshold of a picture holding only 0 and 255 (most of what the QR detector
// binarizes: the Otsu variants) takes a shortcut in our OpenCV: most pixels are answered from
// counts of white pixels around them, and only the blocks those counts cannot decide go through
// the Gaussian filter. These hold it to the whole-picture float computation on binary pictures
// made to sit on every side of the shortcut's bounds, and the detector to the answers it gives
// with the shortcut turned off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "apoio_decode.hpp"
#include "leitura/variantes.hpp"
#include "busca/figuras.hpp"
#include "pdf/mupdf.hpp"

using namespace extrator;
using namespace extrator::teste;

namespace {

constexpr const char* CHAVE_ATALHO = "OPENCV_EXACT_SHORTCUTS";

// Turns the shortcut off for its lifetime (OpenCV reads the variable at every call). Only for
// stretches where no other thread runs OpenCV.
class SemAtalho {
public:
    SemAtalho() { definir("0"); }
    ~SemAtalho() { definir(nullptr); }
    SemAtalho(const SemAtalho&) = delete;
    SemAtalho& operator=(const SemAtalho&) = delete;

private:
    static void definir(const char* valor) {
#ifdef _WIN32
        _putenv_s(CHAVE_ATALHO, valor ? valor : "");
#else
        if (valor)
            setenv(CHAVE_ATALHO, valor, 1);
        else
            unsetenv(CHAVE_ATALHO);
#endif
    }
};


enum class Desenho {
    branco, preto, bloco_grande, blocos_pequenos, blocos_na_borda, codigo, ruido, pontos_brancos,
    pontos_pretos, linhas, texto, degraus, ilhas_brancas, ilhas_pretas
};

cv::Mat desenhar(cv::Size tamanho, Desenho desenho, int escala, std::uint64_t semente) {
    cv::RNG rng(semente);
    cv::Mat img(tamanho, CV_8U, cv::Scalar(255));
    switch (desenho) {
    case Desenho::branco:
        break;
    case Desenho::preto:
        img = 0;
        break;
    case Desenho::bloco_grande:
        // Black far deeper than the window, so the rounded mean passes 1.5 somewhere inside.
        cv::rectangle(img, cv::Rect(tamanho.width / 5, tamanho.height / 6, tamanho.width * 3 / 5, tamanho.height * 2 / 3),
                      cv::Scalar(0), cv::FILLED);
        cv::circle(img, {tamanho.width / 2, tamanho.height / 2}, escala, cv::Scalar(255), cv::FILLED);
        break;
    case Desenho::blocos_pequenos:
        for (int y = 5; y + escala < tamanho.height; y += 2 * escala + 7)
            for (int x = 3; x + escala < tamanho.width; x += 3 * escala + 5)
                cv::rectangle(img, cv::Rect(x, y, escala + (x % 3), escala), cv::Scalar(0), cv::FILLED);
        break;
    case Desenho::blocos_na_borda:
        img = 0;
        cv::rectangle(img, cv::Rect(0, 0, escala, tamanho.height), cv::Scalar(255), cv::FILLED);
        cv::rectangle(img, cv::Rect(tamanho.width - 1, 0, 1, tamanho.height), cv::Scalar(255), cv::FILLED);
        cv::rectangle(img, cv::Rect(0, tamanho.height - escala / 2 - 1, tamanho.width, escala / 2 + 1),
                      cv::Scalar(255), cv::FILLED);
        break;
    case Desenho::codigo: {
        cv::Mat qr;
        cv::QRCodeEncoder::create()->encode("Contagens de brancos, o mesmo limiar.", qr);
        cv::Mat grande;
        cv::resize(qr, grande, cv::Size(), escala, escala, cv::INTER_NEAREST);
        const int x = std::max(0, (tamanho.width - grande.cols) / 3), y = std::max(0, (tamanho.height - grande.rows) / 2);
        const cv::Rect r = cv::Rect(x, y, grande.cols, grande.rows) & cv::Rect({}, tamanho);
        grande(cv::Rect({}, r.size())).copyTo(img(r));
        break;
    }
    case Desenho::ruido:
        rng.fill(img, cv::RNG::UNIFORM, 0, 2);
        img *= 255;
        break;
    case Desenho::pontos_brancos:
        // Almost black: a few white pixels, so means of 0, 1 and 2 all occur.
        img = 0;
        for (int i = 0; i < tamanho.area() / (escala * escala); ++i)
            img.at<uchar>(rng.uniform(0, tamanho.height), rng.uniform(0, tamanho.width)) = 255;
        break;
    case Desenho::pontos_pretos:
        for (int i = 0; i < tamanho.area() / (escala * escala); ++i)
            img.at<uchar>(rng.uniform(0, tamanho.height), rng.uniform(0, tamanho.width)) = 0;
        break;
    case Desenho::linhas:
        // One-pixel lines, white on black and black on white.
        for (int y = 0; y < tamanho.height; y += escala)
            img.row(y) = 0;
        img(cv::Rect(0, 0, tamanho.width / 2, tamanho.height)) = 0;
        for (int x = 1; x < tamanho.width / 2; x += escala)
            img.col(x) = 255;
        break;
    case Desenho::texto:
        for (int y = 30; y < tamanho.height; y += 10 * escala + 8)
            cv::putText(img, "Boleto 0123 QRCODE", {4, y}, cv::FONT_HERSHEY_SIMPLEX, escala / 2.0, cv::Scalar(0),
                        std::max(1, escala));
        cv::rectangle(img, cv::Rect(tamanho.width / 2, tamanho.height / 2, tamanho.width / 2, tamanho.height / 2),
                      cv::Scalar(0), cv::FILLED);
        for (int y = tamanho.height / 2 + 30; y < tamanho.height; y += 10 * escala + 8)
            cv::putText(img, "invertido", {tamanho.width / 2 + 4, y}, cv::FONT_HERSHEY_SIMPLEX, escala / 2.0,
                        cv::Scalar(255), std::max(1, escala));
        break;
    case Desenho::degraus:
        // White strips at every distance from black, one a column band: the means cross
        // every rounding boundary near 1.5.
        img = 0;
        for (int x = 0; x < tamanho.width; ++x)
            for (int y = 0; y < (x * 7) % (escala + 1); ++y)
                img.at<uchar>(tamanho.height - 1 - y - (x % 13), x) = 255;
        break;
    case Desenho::ilhas_brancas:
    case Desenho::ilhas_pretas: {
        // Islands of 1 to 20 pixels, one window or so apart: beside them the rounded mean is
        // 0, 1, 2 or a little more, and the islands fall anywhere in their cells.
        const bool brancas = desenho == Desenho::ilhas_brancas;
        img = brancas ? 0 : 255;
        for (int y = rng.uniform(0, escala); y < tamanho.height; y += escala)
            for (int x = rng.uniform(0, escala); x < tamanho.width; x += escala + rng.uniform(-escala / 4, escala / 4))
                cv::rectangle(img, cv::Rect(x, y + rng.uniform(0, escala / 3), rng.uniform(1, 5), rng.uniform(1, 5)),
                              cv::Scalar(brancas ? 255 : 0), cv::FILLED);
        break;
    }
    }
    return img;
}

struct Caso {
    cv::Size tamanho;
    Desenho desenho;
    int escala;
};

const Caso CASOS[] = {
    {{640, 480}, Desenho::branco, 1},          {{640, 480}, Desenho::preto, 1},
    {{700, 900}, Desenho::bloco_grande, 3},    {{701, 333}, Desenho::bloco_grande, 40},
    {{500, 400}, Desenho::blocos_pequenos, 9}, {{500, 400}, Desenho::blocos_pequenos, 50},
    {{500, 400}, Desenho::blocos_pequenos, 90}, {{333, 700}, Desenho::blocos_na_borda, 30},
    {{600, 600}, Desenho::codigo, 1},          {{600, 600}, Desenho::codigo, 4},
    {{1500, 1400}, Desenho::codigo, 25},       {{640, 480}, Desenho::ruido, 1},
    {{640, 480}, Desenho::pontos_brancos, 9},  {{640, 480}, Desenho::pontos_brancos, 40},
    {{640, 480}, Desenho::pontos_brancos, 120}, {{640, 480}, Desenho::pontos_pretos, 30},
    {{513, 400}, Desenho::linhas, 7},          {{400, 513}, Desenho::linhas, 43},
    {{1024, 800}, Desenho::texto, 2},          {{1024, 800}, Desenho::texto, 5},
    {{1000, 300}, Desenho::degraus, 60},       {{999, 200}, Desenho::degraus, 90},
    // Sizes around the 64-pixel blocks and twice the block size (167 rows and up take the
    // shortcut), and a picture narrower than a block.
    {{63, 167}, Desenho::pontos_brancos, 5},   {{64, 168}, Desenho::pontos_brancos, 6},
    {{65, 191}, Desenho::degraus, 40},         {{127, 192}, Desenho::pontos_brancos, 7},
    {{129, 193}, Desenho::bloco_grande, 10},   {{2, 400}, Desenho::pontos_brancos, 3},
    {{300, 166}, Desenho::pontos_brancos, 8},  {{1031, 257}, Desenho::degraus, 70},
    {{1200, 1000}, Desenho::ilhas_brancas, 60}, {{1200, 1000}, Desenho::ilhas_brancas, 90},
    {{1200, 1000}, Desenho::ilhas_brancas, 130}, {{900, 700}, Desenho::ilhas_pretas, 70},
};

std::string nome(const Caso& caso) {
    std::ostringstream s;
    s << caso.tamanho << ", desenho " << static_cast<int>(caso.desenho) << ", escala " << caso.escala;
    return s.str();
}

} // namespace

TEST(LimiarBinario, IgualAoDaImagemInteiraEmFloat) {
    std::uint64_t semente = 7;
    for (const auto& caso : CASOS) {
        const cv::Mat src = desenhar(caso.tamanho, caso.desenho, caso.escala, semente++);
        cv::Mat dst;
        cv::adaptiveThreshold(src, dst, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 83, 2);
        EXPECT_EQ(cv::norm(dst, limiar_de_referencia(src, 255, cv::THRESH_BINARY, 83, 2), cv::NORM_INF), 0) << nome(caso);
    }
}

// Other blocks, types, maxima and constants: the white pixels' answer is then no longer always
// the maximum, and means near 255 decide too.
TEST(LimiarBinario, OutrosParametrosComoNaReferencia) {
    struct Parametros {
        double maximo;
        int tipo;
        int bloco;
        double delta;
    };
    const Parametros parametros[] = {
        {255, cv::THRESH_BINARY_INV, 83, 2},  {200, cv::THRESH_BINARY, 83, -1}, {255, cv::THRESH_BINARY, 33, 0},
        {255, cv::THRESH_BINARY_INV, 51, -3.5}, {255, cv::THRESH_BINARY, 101, 5}, {255, cv::THRESH_BINARY, 83, 300},
    };
    const Caso casos[] = {
        {{700, 500}, Desenho::bloco_grande, 20}, {{640, 480}, Desenho::pontos_pretos, 20},
        {{640, 480}, Desenho::pontos_brancos, 20}, {{800, 600}, Desenho::texto, 3}, {{1000, 300}, Desenho::degraus, 60},
        {{500, 400}, Desenho::linhas, 9},        {{1000, 800}, Desenho::ilhas_brancas, 80},
        {{1000, 800}, Desenho::ilhas_pretas, 80},
    };
    std::uint64_t semente = 70;
    for (const auto& p : parametros)
        for (const auto& caso : casos) {
            const cv::Mat src = desenhar(caso.tamanho, caso.desenho, caso.escala, semente++);
            cv::Mat dst;
            cv::adaptiveThreshold(src, dst, p.maximo, cv::ADAPTIVE_THRESH_GAUSSIAN_C, p.tipo, p.bloco, p.delta);
            EXPECT_EQ(cv::norm(dst, limiar_de_referencia(src, p.maximo, p.tipo, p.bloco, p.delta), cv::NORM_INF), 0)
                << nome(caso) << ", bloco " << p.bloco << ", tipo " << p.tipo << ", delta " << p.delta;
        }
}

// A region of a larger binary picture has its own edge as border, and in place the shortcut
// steps aside.
TEST(LimiarBinario, RecorteENoLugar) {
    const cv::Mat grande = desenhar({900, 700}, Desenho::texto, 3, 5);
    const cv::Mat recorte = grande(cv::Rect(37, 51, 611, 433));
    cv::Mat dst;
    cv::adaptiveThreshold(recorte, dst, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 83, 2);
    EXPECT_EQ(cv::norm(dst, limiar_de_referencia(recorte.clone(), 255, cv::THRESH_BINARY, 83, 2), cv::NORM_INF), 0);
    cv::Mat no_lugar = grande.clone();
    cv::adaptiveThreshold(no_lugar, no_lugar, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 83, 2);
    EXPECT_EQ(cv::norm(no_lugar, limiar_de_referencia(grande, 255, cv::THRESH_BINARY, 83, 2), cv::NORM_INF), 0);
}

// The detector shrinks a large picture with INTER_AREA; our OpenCV copies the horizontal sums
// of a row of one value from the last such row instead of adding them again. Shrunk with and
// without that, every picture gives the same bytes: binary pages with rows of white and of
// black, grey ones, sizes whose factors leave rows and columns shared between two outputs.
TEST(LimiarBinario, ReducaoPorAreaIgualComESemAtalho) {
    cv::Mat cinza = desenhar({1700, 2300}, Desenho::texto, 4, 11);
    cv::GaussianBlur(cinza, cinza, cv::Size(3, 3), 0);
    cinza.rowRange(900, 1000) = 128;
    // Rows of one value, changing every few rows, between rows of other values.
    cv::Mat faixas(1900, 1400, CV_8U);
    const uchar valores[] = {255, 0, 255, 128, 0, 77};
    for (int y = 0; y < faixas.rows; ++y) {
        faixas.row(y) = valores[(y / (3 + y % 5)) % 6];
        if (y % 11 == 0) faixas.at<uchar>(y, y % faixas.cols) = 200;
    }
    const std::vector<std::pair<cv::Mat, cv::Size>> casos = {
        {desenhar({1700, 2300}, Desenho::texto, 4, 1), {512, 693}},
        {desenhar({2977, 4210}, Desenho::texto, 6, 2), {512, 724}},
        {desenhar({1031, 1500}, Desenho::bloco_grande, 30, 3), {512, 745}},
        {desenhar({1000, 900}, Desenho::ilhas_brancas, 50, 4), {567, 510}},
        {desenhar({1000, 900}, Desenho::ruido, 1, 5), {512, 461}},
        {cinza, {512, 693}},
        {faixas, {512, 695}},
        {faixas > 100, {600, 814}},
        {desenhar({1024, 1024}, Desenho::texto, 3, 6), {512, 512}},
    };
    for (const auto& [img, tamanho] : casos) {
        cv::Mat com, sem;
        cv::resize(img, com, tamanho, 0, 0, cv::INTER_AREA);
        {
            SemAtalho desligado;
            cv::resize(img, sem, tamanho, 0, 0, cv::INTER_AREA);
        }
        EXPECT_EQ(cv::norm(com, sem, cv::NORM_INF), 0) << img.size() << " -> " << tamanho;
    }
}

namespace {

using Respostas = RespostasDetector;

// Both attempts with one detector, as the decoder asks; an attempt that throws (some pages make
// the detector fail an assertion) is an answer too, and the other attempt still runs.
Respostas perguntar(const cv::Mat& img) {
    cv::QRCodeDetector detector;
    Respostas r;
    try {
        cv::theRNG() = cv::RNG();
        r.ok = detector.detectAndDecodeMulti(img, r.textos, r.cantos_multi);
    } catch (const cv::Exception& e) {
        r.erros += std::string("multi: ") + e.what();
    }
    try {
        cv::theRNG() = cv::RNG();
        r.texto = detector.detectAndDecode(img, r.cantos);
    } catch (const cv::Exception& e) {
        r.erros += std::string("simples: ") + e.what();
    }
    return r;
}

bool binaria(const cv::Mat& img) {
    cv::Mat fora;
    cv::bitwise_and(img != 0, img != 255, fora);
    return cv::countNonZero(fora) == 0;
}

cv::Mat pagina_com_codigo() {
    cv::Mat pagina = desenhar({640, 800}, Desenho::texto, 2, 3);
    const cv::Mat qr = imagem_qr("00020126580014BR.GOV.BCB.PIX0136chave-exemplo", 4);
    cv::Mat cinza;
    cv::cvtColor(qr, cinza, cv::COLOR_BGR2GRAY);
    cinza.copyTo(pagina(cv::Rect(40, 420, cinza.cols, cinza.rows)));
    cv::Mat bgr;
    cv::cvtColor(pagina, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

} // namespace

// Every variant of a few pictures, with the shortcut and without it: the same flags, texts and
// corners. The binary variants are the ones the shortcut changes.
TEST(LimiarBinario, DetectorRespondeIgualComESemAtalho) {
    cv::Mat dois;
    cv::hconcat(std::vector<cv::Mat>{imagem_qr("primeiro", 4), imagem_qr("segundo", 4)}, dois);
    const std::vector<std::pair<std::string, cv::Mat>> figuras = {
        {"pix", imagem_qr("00020126580014BR.GOV.BCB.PIX0136chave-exemplo", 3)},
        {"dois codigos", dois},
        {"pagina com codigo", pagina_com_codigo()},
        {"bloco preto", [] {
             cv::Mat bgr;
             cv::cvtColor(desenhar({700, 900}, Desenho::bloco_grande, 30, 1), bgr, cv::COLOR_GRAY2BGR);
             return bgr;
         }()},
    };
    int binarias = 0;
    for (const auto& [nome_figura, figura] : figuras)
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
            const cv::Mat variante = gerar_variante_para_detector(figura, idx);
            binarias += variante.channels() == 1 && binaria(variante);
            const Respostas com = perguntar(variante);
            Respostas sem;
            {
                SemAtalho desligado;
                sem = perguntar(variante);
            }
            EXPECT_EQ(com, sem) << nome_figura << ", variante " << idx;
            if (nome_figura == "pix" && idx == 3) EXPECT_FALSE(com.texto.empty());
        }
    EXPECT_GE(binarias, 8 * static_cast<int>(figuras.size()));
}

// Offline checks, filtered out by default (run with --gtest_also_run_disabled_tests): every
// page of the real corpus at zooms 2 to 5, every variant. EXTRATOR_CORPUS names another folder
// (a worktree beside the checkout has none of its own).
namespace {

std::filesystem::path pasta_do_corpus() {
    const char* outra = std::getenv("EXTRATOR_CORPUS");
    return outra ? outra : EXTRATOR_CORPUS_DIR;
}

struct VarianteDoCorpus {
    std::string nome;
    cv::Mat img;
};

// Calls `pagina` with the thirteen variants (grey, as the detector turns them) of every page
// at every zoom.
void para_cada_pagina(const std::function<void(const std::vector<VarianteDoCorpus>&)>& pagina) {
    std::vector<std::filesystem::path> arquivos;
    for (const auto& e : std::filesystem::directory_iterator(pasta_do_corpus()))
        if (e.path().extension() == ".pdf") arquivos.push_back(e.path());
    std::sort(arquivos.begin(), arquivos.end());
    for (const auto& arquivo : arquivos) {
        pdf::Contexto ctx;
        const auto doc = pdf::Documento::abrir(ctx, arquivo.string());
        for (int p = 0; p < doc.contar_paginas(); ++p)
            for (const float zoom : ZOOMS) {
                pdf::Pagina pag = doc.carregar_pagina(p);
                const cv::Mat bgr = renderizar_bgr(pag, zoom);
                std::vector<VarianteDoCorpus> variantes;
                for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
                    cv::Mat v = gerar_variante_para_detector(bgr, idx);
                    if (v.channels() == 3) cv::cvtColor(v, v, cv::COLOR_BGR2GRAY);
                    variantes.push_back({arquivo.filename().string() + " p" + std::to_string(p + 1) + " zoom " +
                                             std::to_string(static_cast<int>(zoom)) + " variante " +
                                             std::to_string(idx),
                                         v});
                }
                pagina(variantes);
            }
    }
}

// f(i) for every i below n, four at a time.
void em_paralelo(std::size_t n, const std::function<void(std::size_t)>& f) {
    for (std::size_t i = 0; i < n; i += 4) {
        std::vector<std::future<void>> tarefas;
        for (std::size_t j = i; j < std::min(n, i + 4); ++j) tarefas.push_back(std::async(std::launch::async, f, j));
        for (auto& t : tarefas) t.get();
    }
}

double segundos_desde(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// The detector's threshold of every binary variant and its shrinking of every variant to 512
// pixels on the smaller side, with and without the shortcuts, pixel for pixel.
TEST(LimiarBinario, DISABLED_CorpusLimiarEReducaoComESemAtalho) {
    if (!std::filesystem::exists(pasta_do_corpus())) GTEST_SKIP() << "corpus ausente: " << pasta_do_corpus();
    long long paginas = 0, binarias = 0, reduzidas = 0, diferentes = 0;
    double pixels_binarios = 0, segundos_com = 0, segundos_sem = 0;
    para_cada_pagina([&](const std::vector<VarianteDoCorpus>& variantes) {
        ++paginas;
        auto calcular = [&](std::vector<cv::Mat>& limiares, std::vector<cv::Mat>& reducoes) {
            limiares.assign(variantes.size(), {});
            reducoes.assign(variantes.size(), {});
            em_paralelo(variantes.size(), [&](std::size_t i) {
                const cv::Mat& img = variantes[i].img;
                if (binaria(img))
                    cv::adaptiveThreshold(img, limiares[i], 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 83,
                                          2);
                // The detector's own arithmetic for the shrunk size.
                const double lado = std::min(img.cols, img.rows);
                if (lado > 512.0) {
                    const double coef = lado / 512.0;
                    cv::resize(img, reducoes[i], cv::Size(cvRound(img.cols / coef), cvRound(img.rows / coef)), 0, 0,
                               cv::INTER_AREA);
                }
            });
        };
        std::vector<cv::Mat> limiar_com, limiar_sem, reducao_com, reducao_sem;
        auto t0 = std::chrono::steady_clock::now();
        calcular(limiar_com, reducao_com);
        segundos_com += segundos_desde(t0);
        t0 = std::chrono::steady_clock::now();
        {
            SemAtalho desligado;
            calcular(limiar_sem, reducao_sem);
        }
        segundos_sem += segundos_desde(t0);
        for (std::size_t i = 0; i < variantes.size(); ++i) {
            if (!limiar_com[i].empty()) {
                ++binarias;
                pixels_binarios += variantes[i].img.total();
                if (cv::norm(limiar_com[i], limiar_sem[i], cv::NORM_INF) != 0) {
                    ++diferentes;
                    ADD_FAILURE() << variantes[i].nome << ": limiar com " << cv::countNonZero(limiar_com[i] != limiar_sem[i])
                                  << " pixels diferentes";
                }
            }
            if (!reducao_com[i].empty()) {
                ++reduzidas;
                if (cv::norm(reducao_com[i], reducao_sem[i], cv::NORM_INF) != 0) {
                    ++diferentes;
                    ADD_FAILURE() << variantes[i].nome << ": redução diferente";
                }
            }
        }
    });
    std::cout << paginas << " páginas em 4 zooms, " << binarias << " variantes binárias limiarizadas ("
              << pixels_binarios / 1e6 << " Mpx), " << reduzidas << " variantes reduzidas, " << diferentes
              << " diferentes; com atalhos " << segundos_com << " s, sem " << segundos_sem
              << " s (parede, 4 variantes por vez)\n";
    EXPECT_EQ(diferentes, 0);
    EXPECT_GT(binarias, 0);
}

// The detector's answers (both attempts) on every variant, with and without the shortcuts.
TEST(LimiarBinario, DISABLED_CorpusDetectorComESemAtalho) {
    if (!std::filesystem::exists(pasta_do_corpus())) GTEST_SKIP() << "corpus ausente: " << pasta_do_corpus();
    long long paginas = 0, perguntas = 0, com_texto = 0, com_erro = 0, diferentes = 0;
    double segundos_com = 0, segundos_sem = 0;
    para_cada_pagina([&](const std::vector<VarianteDoCorpus>& variantes) {
        ++paginas;
        std::vector<Respostas> com(variantes.size()), sem(variantes.size());
        auto t0 = std::chrono::steady_clock::now();
        em_paralelo(variantes.size(), [&](std::size_t i) { com[i] = perguntar(variantes[i].img); });
        segundos_com += segundos_desde(t0);
        t0 = std::chrono::steady_clock::now();
        {
            SemAtalho desligado;
            em_paralelo(variantes.size(), [&](std::size_t i) { sem[i] = perguntar(variantes[i].img); });
        }
        segundos_sem += segundos_desde(t0);
        for (std::size_t i = 0; i < variantes.size(); ++i) {
            ++perguntas;
            com_texto += !com[i].texto.empty() || !com[i].textos.empty();
            com_erro += !com[i].erros.empty();
            if (!(com[i] == sem[i])) {
                ++diferentes;
                ADD_FAILURE() << variantes[i].nome << ": respostas diferentes";
            }
        }
    });
    std::cout << paginas << " páginas em 4 zooms, " << perguntas << " variantes, " << com_texto
              << " com algum texto, " << com_erro << " com uma exceção do detector, " << diferentes << " diferentes; com atalhos " << segundos_com << " s, sem "
              << segundos_sem << " s (parede, 4 variantes por vez)\n";
    EXPECT_EQ(diferentes, 0);
    EXPECT_GT(perguntas, 0);
}
