// The heap each variant's decoding really takes at its peak, beside what the pool estimates for
// it (bytes_decodificacao_variante) and for the render (verificar_memoria_renderizacao's seven
// bytes a pixel): every allocation of the process is counted here, on one thread.
// Each variant's CPU time (its thread's) is printed beside its peak.
// Usage: pico_variantes FILE.pdf [ZOOM=5] [PAGE=1] [VARIANT=all]   (glibc only)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>

#include <malloc.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "leitura/decodificacao.hpp"
#include "leitura/variantes.hpp"
#include "busca/figuras.hpp"
#include "pdf/mupdf.hpp"

extern "C" {
// glibc's own allocator entry points. The replacements below must call these, as calling malloc or
// free by name would lead back into themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

// Bytes now allocated and the highest value seen. Both are initialised at compile time, so
// allocations made by static constructors are counted correctly too.
std::atomic<long long> atual{0}, pico{0};

// Counts the block's usable size, not the size asked for, so tirar can subtract the same amount
// later with nothing stored beside the block.
void somar(void* p) {
    if (!p) return;
    const long long agora = atual += static_cast<long long>(malloc_usable_size(p));
    long long visto = pico.load();
    // Raises the peak without a lock: a failed exchange reloads `visto`, and the loop ends once
    // the stored peak is at least `agora`.
    while (agora > visto && !pico.compare_exchange_weak(visto, agora)) {
    }
}

void tirar(void* p) {
    if (p) atual -= static_cast<long long>(malloc_usable_size(p));
}

double cpu_da_thread() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

// Every allocation of the process passes here, OpenCV's and MuPDF's included.
extern "C" {
void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    somar(p);
    return p;
}
void* calloc(std::size_t n, std::size_t t) {
    void* p = __libc_calloc(n, t);
    somar(p);
    return p;
}
void* realloc(void* v, std::size_t n) {
    // Taken off first, because the old block can no longer be measured once realloc has moved or
    // freed it.
    tirar(v);
    void* p = __libc_realloc(v, n);
    // On success the new block is counted. A null result with n above 0 means failure with `v`
    // still allocated, so it is counted again; with n of 0 the block was freed.
    somar(p ? p : (n ? v : nullptr));
    return p;
}
void free(void* p) {
    tirar(p);
    __libc_free(p);
}
void* memalign(std::size_t a, std::size_t n) {
    void* p = __libc_memalign(a, n);
    somar(p);
    return p;
}
void* aligned_alloc(std::size_t a, std::size_t n) {
    // Counted once, inside memalign.
    return memalign(a, n);
}
int posix_memalign(void** r, std::size_t a, std::size_t n) {
    void* p = memalign(a, n);
    // Failure is told by the returned code, and `*r` is left as it was.
    if (!p) return ENOMEM;
    *r = p;
    return 0;
}
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s ARQUIVO.pdf [ZOOM=5] [PAGINA=1] [VARIANTE]\n", argv[0]);
        return 2;
    }
    const float zoom = argc > 2 ? std::stof(argv[2]) : 5.0f;
    const int pagina = argc > 3 ? std::stoi(argv[3]) : 1;
    const int so_variante = argc > 4 ? std::stoi(argv[4]) : 0;
    cv::setNumThreads(1);
    constexpr double MIB = 1024.0 * 1024.0;
    extrator::pdf::Contexto ctx;
    const auto doc = extrator::pdf::Documento::abrir(ctx, argv[1]);
    cv::Mat bgr;
    long long antes = 0;
    {
        extrator::pdf::Pagina pag = doc.carregar_pagina(pagina - 1);
        antes = atual.load();
        pico = antes;
        bgr = extrator::renderizar_bgr(pag, zoom);
    }
    const auto px = static_cast<double>(bgr.total());
    std::printf("render %d x %d: pico %.0f MiB, estimativa %.0f MiB\n", bgr.cols, bgr.rows,
                (pico - antes) / MIB, px * 7 / MIB);
    double maior_razao = 0;
    for (int idx = 1; idx <= extrator::TOTAL_VARIANTES; ++idx) {
        if (so_variante != 0 && idx != so_variante) continue;
        const long long base = atual.load();
        pico = base;
        const double cpu_antes = cpu_da_thread();
        {
            const cv::Mat v = extrator::gerar_variante_para_detector(bgr, idx);
            (void)extrator::decode_opencv_qr(v);
        }
        const double real = (pico - base) / MIB;
        const double cpu = cpu_da_thread() - cpu_antes;
        const double estimado = extrator::bytes_decodificacao_variante(bgr.size(), idx) / MIB;
        maior_razao = std::max(maior_razao, real / estimado);
        std::printf("variante %2d: pico %7.1f MiB, estimativa %7.1f MiB, razão %.2f, CPU %.1f s\n", idx, real,
                    estimado, real / estimado, cpu);
    }
    std::printf("maior razão %.2f\n", maior_razao);
}
