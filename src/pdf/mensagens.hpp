#pragma once
// MuPDF's failures in the words of the log: its messages are English and name its own
// internals, and a line a person reads is Portuguese.
#include <string>

#include "pdf/mupdf.hpp"

namespace extrator::pdf {

// What went wrong with an embedded image, in Portuguese: the failures MuPDF is known to give
// each in their own words, keeping what MuPDF quotes of the file (a colour space's name),
// and any other as a damaged image. Lack of memory has the search's own message instead.
std::string falha_da_imagem(const ErroMuPDF& erro);

}  // namespace extrator::pdf
