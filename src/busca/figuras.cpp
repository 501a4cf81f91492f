#include "busca/figuras.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "leitura/variantes.hpp"
#include "pdf/alocador.hpp"
#include "pdf/imagens.hpp"
#include "pdf/mupdf.hpp"

namespace extrator {

namespace {
std::atomic<std::uint64_t> renderizacoes{0};
} // namespace

std::uint64_t renderizacoes_isoladas() {
    return renderizacoes;
}

cv::Mat pixmap_para_bgr(const pdf::Pixmap& pix) {
    // A view of MuPDF's samples, row stride included, converted into an image of our own.
    const int n = pix.componentes();
    const cv::Mat vista(pix.altura(), pix.largura(), CV_8UC(n), const_cast<unsigned char*>(pix.amostras()),
                        static_cast<std::size_t>(pix.stride()));
    cv::Mat bgr;
    cv::cvtColor(vista, bgr, n == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
    return bgr;
}

PaginaDesenhada desenhar_pagina(pdf::Pagina& pagina, float zoom) {
    PaginaDesenhada desenho;
    desenho.bgr = pixmap_para_bgr(pagina.renderizar(zoom, &desenho.cortada));
    return desenho;
}

cv::Mat renderizar_bgr(pdf::Pagina& pagina, float zoom) {
    return desenhar_pagina(pagina, zoom).bgr;
}

PaginaDesenhada renderizar_isolada(const ArquivoAberto& arquivo, int indice, float zoom, pdf::Contexto& ctx) {
    ++renderizacoes;
    // MuPDF draws the rest of a page when one of its objects fails, a refused allocation
    // included: a page whose image did not fit in memory fails here instead.
    const pdf::VigiaDeMemoria vigia;
    PaginaDesenhada desenho;
    {
        const pdf::Documento doc = pdf::Documento::abrir(ctx, arquivo.bytes, arquivo.nome);
        pdf::Pagina pagina = doc.carregar_pagina(indice);
        desenho = desenhar_pagina(pagina, zoom);
    }
    if (vigia.recusou())
        throw ErroMemoria(MSG_SEM_MEMORIA);
    return desenho;
}

ImagemEmbutida extrair_e_decodificar(pdf::Documento& doc, int xref, std::uint64_t disponivel) {
    std::optional<std::vector<unsigned char>> bytes;
    try {
        const pdf::VigiaDeMemoria vigia;
        bytes = pdf::extrair_imagem(doc, xref);
        if (vigia.recusou())
            throw ErroMemoria(MSG_SEM_MEMORIA);
    } catch (const pdf::ErroMuPDF& e) {
        // The image's failure is logged as it is; lack of memory in the search's own words.
        if (e.codigo() == FZ_ERROR_MEMORY)
            std::throw_with_nested(ErroMemoria(MSG_SEM_MEMORIA));
        throw;
    } catch (const std::bad_alloc&) {
        std::throw_with_nested(ErroMemoria(MSG_SEM_MEMORIA));
    }
    if (!bytes)
        return {};
    return {true, decodificar_bytes(*bytes, disponivel)};
}

cv::Mat decodificar_bytes(const std::vector<unsigned char>& bytes, std::uint64_t disponivel) {
    if (bytes.empty())
        return {};
    // OpenCV refuses a picture past its pixel limit with an assertion whose text names its
    // own source files; the person gets our message first. Below that limit, a picture the
    // memory cannot hold would get the process killed: the same check as before a render.
    if (const auto tamanho = pdf::tamanho_declarado(bytes)) {
        pdf::verificar_pixels_da_imagem(tamanho->largura, tamanho->altura);
        verificar_memoria_decodificacao({tamanho->largura, tamanho->altura}, disponivel);
    }
    const cv::Mat dados(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<unsigned char*>(bytes.data()));
    try {
        return cv::imdecode(dados, cv::IMREAD_COLOR);
    } catch (const cv::Exception& e) {
        if (e.code == cv::Error::StsNoMem)
            throw ErroMemoria(MSG_SEM_MEMORIA);
        // Any other refusal of the reader is a picture it cannot read.
        return {};
    }
}

namespace {

constexpr std::uint64_t MIB = 1024 * 1024;

[[noreturn]] void falta_memoria(cv::Size tamanho, std::uint64_t precisa, std::uint64_t disponivel) {
    throw ErroMemoria("Memória insuficiente para processar uma imagem de " + std::to_string(tamanho.width) +
                      " × " + std::to_string(tamanho.height) + " pixels: seriam necessários cerca de " +
                      std::to_string(precisa / MIB) + " MB, e há " + std::to_string(disponivel / MIB) +
                      " MB disponíveis.");
}

std::uint64_t pixels(cv::Size s) {
    return static_cast<std::uint64_t>(std::max(s.width, 0)) * static_cast<std::uint64_t>(std::max(s.height, 0));
}

} // namespace

std::uint64_t bytes_decodificacao_imagem(cv::Size tamanho) {
    // The BGR picture and the reader's own rows and planes.
    return pixels(tamanho) * 6;
}

void verificar_memoria_decodificacao(cv::Size tamanho, std::uint64_t disponivel) {
    const std::uint64_t precisa = bytes_decodificacao_imagem(tamanho);
    if (precisa > disponivel)
        falta_memoria(tamanho, precisa, disponivel);
}

std::uint64_t bytes_renderizacao(cv::Size tamanho) {
    // The pixmap, its BGR copy and the grey image the variants start from, and the document
    // the render opens for itself with what MuPDF decodes of it (measured with
    // bench/pico_variantes: up to 8 MiB beyond the pixels on the corpus' pages).
    return pixels(tamanho) * 7 + 8 * MIB;
}

cv::Size tamanho_da_renderizacao(const pdf::Pagina& pagina, const Passo& passo) {
    const auto px = pagina.tamanho_em_pixels(passo.zoom);
    return {px.largura, px.altura};
}

void verificar_memoria_renderizacao(cv::Size tamanho, std::uint64_t disponivel) {
    // The pixmap, its BGR copy and the grey image the variants start from.
    const std::uint64_t precisa = pixels(tamanho) * 7;
    if (precisa > disponivel)
        falta_memoria(tamanho, precisa, disponivel);
}

std::uint64_t bytes_decodificacao_variante(cv::Size tamanho, int idx) {
    // The variant in one channel, as the detector takes it, and what the detector copies
    // and binarizes while it works: the shared binarizations and the copy of the picture they
    // belong to, an attempt's own binary image, what its search draws on and, once it meets
    // finder patterns, what decoding them copies. Measured with bench/pico_variantes on the
    // corpus' pages at zooms 2 and 5: about 4 bytes a pixel of the variant where the detector
    // meets no candidate, 10.2 where it does, and up to 5 MiB more on small pictures (the
    // detector's own tables and lists).
    const std::uint64_t pixels_da_variante = bytes_da_variante(tamanho, idx) / 3;
    return pixels_da_variante * 21 / 2 + 6 * MIB;
}

void verificar_memoria_variantes(cv::Size tamanho, std::uint64_t disponivel) {
    // The largest variant with room to spare (three channels and sixteen bytes a pixel): the
    // figure in the message stays what it has always been, whatever the pool estimates.
    std::uint64_t maior = 0;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        maior = std::max(maior, static_cast<std::uint64_t>(bytes_da_variante(tamanho, idx)) / 3 * 16);
    // The input is held beside the variant being decoded.
    const std::uint64_t precisa = maior + pixels(tamanho) * 4;
    if (precisa > disponivel)
        falta_memoria(tamanho, precisa, disponivel);
}

} // namespace extrator
