#pragma once
// The raster images of a page, by PDF object number, and each one as an encoded picture file.
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/mupdf.hpp"

namespace extrator::pdf {

// The image XObjects a page's resources reference, by object number.
struct ImagensDaPagina {
    std::vector<int> xrefs;
    // Some form lay deeper than PROFUNDIDADE_MAXIMA_FORMULARIOS: its images were not looked at.
    bool formularios_fundos_demais = false;
    // Every resources dictionary the walk entered, the page's first (borrowed from the
    // document, valid while it is neither changed nor closed).
    std::vector<pdf_obj*> recursos;
};

// The object numbers of the image XObjects the page's resources reference, in dictionary
// order, including those drawn through Form XObjects (depth first, where the form stands).
// An image referenced twice is listed twice. Each form's resources are read once per page:
// a form met again (shared by two forms, or in a cycle) adds nothing, so the work stays
// within the file's size. Forms nested deeper than PROFUNDIDADE_MAXIMA_FORMULARIOS are not
// entered. Empty for documents that are not PDF.
ImagensDaPagina listar_imagens_da_pagina(const Documento& doc, const Pagina& pagina);
// The same walk from a loaded PDF page. After the page's own forms come the images that its
// tiling patterns, soft-mask groups, Type 3 glyphs and annotation appearances draw (those
// containers' resources walked the same way, each once): a code drawn through any of them
// is on the page as much as one drawn directly.
ImagensDaPagina imagens_da_pagina_pdf(fz_context* ctx, pdf_page* pagina);
// The same, the object numbers alone.
std::vector<int> listar_imagens(const Documento& doc, const Pagina& pagina);

// The most pixels an embedded image may have: what OpenCV's reader accepts by default
// (CV_IO_MAX_IMAGE_PIXELS). Larger ones are refused before anything decodes them.
inline constexpr std::uint64_t MAXIMO_PIXELS_IMAGEM = std::uint64_t(1) << 30;

// Throws ErroMemoria, with a message for the person, for an image of more than
// MAXIMO_PIXELS_IMAGEM pixels.
void verificar_pixels_da_imagem(std::int64_t largura, std::int64_t altura);

// The size a JPEG (frame header) or PNG (IHDR) file declares, read without decoding it;
// nothing for other bytes.
std::optional<TamanhoPixels> tamanho_declarado(const std::vector<unsigned char>& arquivo);

// The image object `xref` as the bytes of a JPEG or PNG file that cv::imdecode reads, showing
// what the page shows: masks composited over white, stencils black on white, Decode arrays
// and colour spaces applied. Plain grey or RGB JPEGs are handed over as stored; everything
// else is decoded by MuPDF and encoded as PNG. Nothing when `xref` is not an image XObject.
// Throws ErroMuPDF when MuPDF cannot decode the image, and ErroMemoria (before decoding)
// when its dictionary or its JPEG frame header declares more than MAXIMO_PIXELS_IMAGEM.
std::optional<std::vector<unsigned char>> extrair_imagem(const Documento& doc, int xref);

}  // namespace extrator::pdf
