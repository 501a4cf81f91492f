#pragma once
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "busca/erros.hpp"
#include "busca/plano.hpp"
#include "motor/motor.hpp"

namespace extrator {

namespace pdf {
class Contexto;
class Documento;
class Pagina;
class Pixmap;
}

// A rendered pixmap (RGB, or RGBA) as a BGR picture that owns its pixels.
cv::Mat pixmap_para_bgr(const pdf::Pixmap& pix);

// A rendered page as a BGR picture, independent of MuPDF's pixmap, and whether its drawing
// stopped at pdf::MAXIMO_OPERACOES_DESENHO.
PaginaDesenhada desenhar_pagina(pdf::Pagina& pagina, float zoom);
// Its picture alone.
cv::Mat renderizar_bgr(pdf::Pagina& pagina, float zoom);

// Page `indice` of the file drawn by a document opened for this render alone, on `ctx`
// (the calling thread's context). MuPDF shares decoded images among everything done with one
// document, so a page drawn while that document extracts or draws images elsewhere can come
// out with other pixels; a document of its own makes the picture depend on the page alone,
// whatever ran before or beside it.
PaginaDesenhada renderizar_isolada(const ArquivoAberto& arquivo, int indice, float zoom, pdf::Contexto& ctx);

// Renders made by renderizar_isolada since the process began (for measuring the work done ahead).
std::uint64_t renderizacoes_isoladas();

// An embedded image's encoded bytes as a BGR picture; empty when OpenCV cannot read them.
// A declared size whose picture would not fit in `disponivel` bytes fails with ErroMemoria.
cv::Mat decodificar_bytes(const std::vector<unsigned char>& bytes,
                          std::uint64_t disponivel = std::numeric_limits<std::uint64_t>::max());

// Image `xref` of `doc` taken out and decoded, as the embedded-image search sees it; MuPDF's
// lack of memory (thrown, or passed over while it decoded) fails with the memory message.
ImagemEmbutida extrair_e_decodificar(pdf::Documento& doc, int xref, std::uint64_t disponivel);

// The picture a render step of the plan draws of the page, in pixels: the size MuPDF gives
// its pixmap.
cv::Size tamanho_da_renderizacao(const pdf::Pagina& pagina, const Passo& passo);

// Memory checks made before a picture is rendered and before its variants are built, so
// that a picture too large for the machine ends with a clear failure instead of the
// process being killed. `disponivel` is what the machine had when the scan began.
void verificar_memoria_renderizacao(cv::Size tamanho, std::uint64_t disponivel);
void verificar_memoria_variantes(cv::Size tamanho, std::uint64_t disponivel);
void verificar_memoria_decodificacao(cv::Size tamanho, std::uint64_t disponivel);

// Estimated peak bytes of rendering a page into a BGR picture of this size.
std::uint64_t bytes_renderizacao(cv::Size tamanho);

// Estimated peak bytes of decoding an embedded image of this size into a BGR picture.
std::uint64_t bytes_decodificacao_imagem(cv::Size tamanho);

// Estimated peak bytes of decoding one variant of a picture of this size: the variant, its
// intermediate images and the detector's own copies.
std::uint64_t bytes_decodificacao_variante(cv::Size tamanho, int idx);

} // namespace extrator
