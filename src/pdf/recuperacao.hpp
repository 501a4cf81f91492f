#pragma once
// Objects a repair of MuPDF's left out, read back from the file. MuPDF 1.21 rebuilds a broken
// cross-reference table by reading the file from the start, and skips a stream to the first
// "endstream" after it: a stream that lost its own (a linearized file's hint stream written
// over, say) hides the objects after it up to the next stream's end, a page among them.
#include "pdf/mupdf.hpp"

namespace extrator::pdf {

// In a document MuPDF repaired, every object whose number its table left free but whose
// "N G obj" begins a line of the file is parsed where it stands and put back, a stream with
// the bytes its /Length gives; returns how many. The last of several with one number wins, as
// in MuPDF's own repair. An object that does not parse stays out.
int recuperar_objetos_perdidos(fz_context* ctx, pdf_document* pdf);

}  // namespace extrator::pdf
