#pragma once
// How much content a page's drawing reads, which bounds how many operations it can draw
// without drawing the same content twice.
#include <cstdint>

#include "pdf/mupdf.hpp"

namespace extrator::pdf {

// The bytes, once decoded, of the page's /Contents and of every Form XObject its resources
// reach, each form counted once however often it is drawn. Content that cannot be read
// counts as far as it could be; a refused allocation is thrown as the memory error.
std::uint64_t bytes_de_conteudo(fz_context* ctx, pdf_page* pagina);

}  // namespace extrator::pdf
