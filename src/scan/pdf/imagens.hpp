#pragma once
// The raster images of a page, by PDF object number, and each one as an encoded picture file.
#include <optional>
#include <vector>

#include "scan/pdf/mupdf.hpp"

namespace extrator::pdf {

// The object numbers of the image XObjects the page's resources reference, in dictionary
// order, including those drawn through Form XObjects (depth first, where the form stands).
// An image referenced twice is listed twice. A form already on the current path is not
// entered again, so cyclic resources end. Empty for documents that are not PDF.
std::vector<int> listar_imagens(const Documento& doc, const Pagina& pagina);

// The image object `xref` as the bytes of a JPEG or PNG file that cv::imdecode reads, showing
// what the page shows: masks composited over white, stencils black on white, Decode arrays
// and colour spaces applied. Plain grey or RGB JPEGs are handed over as stored; everything
// else is decoded by MuPDF and encoded as PNG. Nothing when `xref` is not an image XObject.
// Throws ErroMuPDF when MuPDF cannot decode the image.
std::optional<std::vector<unsigned char>> extrair_imagem(const Documento& doc, int xref);

}  // namespace extrator::pdf
