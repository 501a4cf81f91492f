// Times the detector's adaptive threshold (Gaussian, block 83, constant 2) on every variant of
// one rendered page, with the shortcut for binary pictures and without it (the variable
// OPENCV_EXACT_SHORTCUTS=0), on one thread, and checks both give the same
// pixels. Usage: limiar_binario_bench FILE.pdf [ZOOM=5] [PAGE=1] [REPETITIONS=3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "leitura/variantes.hpp"
#include "busca/figuras.hpp"
#include "pdf/mupdf.hpp"

namespace {

// Selects which of the two paths the next thresholds take. The loop in main flips the value twice
// per variant, so setenv is told to overwrite (its last argument, 1).
void atalho(bool ligado) {
#ifdef _WIN32
    _putenv_s("OPENCV_EXACT_SHORTCUTS", ligado ? "1" : "0");
#else
    setenv("OPENCV_EXACT_SHORTCUTS", ligado ? "1" : "0", 1);
#endif
}

// Best time of the repetitions, since other load on the machine can only add to a run. `saida`
// keeps the last result for the comparison, and its buffer is reused once the first call has sized
// it.
double segundos(const cv::Mat& img, cv::Mat& saida, int repeticoes) {
    // Above any real duration, so the first repetition replaces it.
    double melhor = 1e30;
    for (int i = 0; i < repeticoes; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        cv::adaptiveThreshold(img, saida, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 83, 2);
        melhor = std::min(melhor, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return melhor;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s ARQUIVO.pdf [ZOOM=5] [PAGINA=1] [REPETICOES=3]\n", argv[0]);
        return 2;
    }
    const float zoom = argc > 2 ? std::stof(argv[2]) : 5.0f;
    const int pagina = argc > 3 ? std::stoi(argv[3]) : 1;
    const int repeticoes = argc > 4 ? std::stoi(argv[4]) : 3;
    // Set before the page is rendered, so it covers every OpenCV call below.
    cv::setNumThreads(1);
    extrator::pdf::Contexto ctx;
    const auto doc = extrator::pdf::Documento::abrir(ctx, argv[1]);
    // The command line counts pages from 1, carregar_pagina from 0.
    extrator::pdf::Pagina pag = doc.carregar_pagina(pagina - 1);
    const cv::Mat bgr = extrator::renderizar_bgr(pag, zoom);
    double total_com = 0, total_sem = 0;
    bool iguais = true;
    for (int idx = 1; idx <= extrator::TOTAL_VARIANTES; ++idx) {
        cv::Mat v = extrator::gerar_variante_para_detector(bgr, idx);
        // cv::adaptiveThreshold takes only 8-bit single-channel pictures and throws on a colour
        // one.
        if (v.channels() == 3) cv::cvtColor(v, v, cv::COLOR_BGR2GRAY);
        cv::Mat com, sem;
        atalho(true);
        const double s_com = segundos(v, com, repeticoes);
        atalho(false);
        const double s_sem = segundos(v, sem, repeticoes);
        // The largest absolute difference over all pixels: zero only when every pixel matches, 255
        // when a single one flips between black and white.
        const bool igual = cv::norm(com, sem, cv::NORM_INF) == 0;
        iguais = iguais && igual;
        total_com += s_com;
        total_sem += s_sem;
        std::printf("variante %2d  %5d x %5d  com atalho %8.3f s  sem %8.3f s  %s\n", idx, v.cols, v.rows, s_com, s_sem,
                    igual ? "iguais" : "DIFERENTES");
    }
    // The last figure is time with the shortcut over time without: 2 s against 8 s prints 0.25.
    std::printf("total        com atalho %8.3f s  sem %8.3f s  (%.2f)\n", total_com, total_sem, total_com / total_sem);
    return iguais ? 0 : 1;
}
