#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "scan/erros.hpp"
#include "scan/motor.hpp"

namespace extrator {

namespace pdf {
class Contexto;
class Pagina;
class Pixmap;
}

// The zoom ladder of the rendered-page search.
inline constexpr float ZOOMS[] = {2.0f, 3.0f, 4.0f, 5.0f};
inline constexpr int TOTAL_ZOOMS = 4;

// A rendered pixmap (RGB, or RGBA) as a BGR picture that owns its pixels.
cv::Mat pixmap_para_bgr(const pdf::Pixmap& pix);

// A rendered page as a BGR picture, independent of MuPDF's pixmap.
cv::Mat renderizar_bgr(pdf::Pagina& pagina, float zoom);

// Page `indice` of the file drawn by a document opened for this render alone, on `ctx`
// (the calling thread's context). MuPDF shares decoded images among everything done with one
// document, so a page drawn while that document extracts or draws images elsewhere can come
// out with other pixels; a document of its own makes the picture depend on the page alone,
// whatever ran before or beside it.
cv::Mat renderizar_isolada(const ArquivoAberto& arquivo, int indice, float zoom, pdf::Contexto& ctx);

// An embedded image's encoded bytes as a BGR picture; empty when OpenCV cannot read them.
cv::Mat decodificar_bytes(const std::vector<unsigned char>& bytes);

// Memory checks made before a picture is rendered and before its variants are built, so
// that a picture too large for the machine ends with a clear failure instead of the
// process being killed. `disponivel` is what the machine had when the scan began.
void verificar_memoria_renderizacao(cv::Size tamanho, std::uint64_t disponivel);
void verificar_memoria_variantes(cv::Size tamanho, std::uint64_t disponivel);

// Estimated peak bytes of decoding one variant of a picture of this size: the variant, its
// intermediate images and the detector's own copies.
std::uint64_t bytes_decodificacao_variante(cv::Size tamanho, int idx);

} // namespace extrator
