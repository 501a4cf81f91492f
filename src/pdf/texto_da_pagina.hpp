#pragma once
// The text a page shows, as MuPDF's text extraction reads it: for comparing what a code says
// with what the document around it says.
#include <string>
#include <vector>

#include "pdf/mupdf.hpp"

namespace extrator::pdf {

// The page's text in UTF-8, one line of the page per line, from the same recording the
// rendering uses (so a page the rendering cuts at MAXIMO_OPERACOES_DESENHO, or draws without a
// broken object, is read the same way). Characters wholly outside the page's box are left
// out, as no one sees them. Empty for a page that is only pictures. Throws ErroMuPDF.
std::string texto_da_pagina(const Pagina& pagina);

// The same from a recording already made, on `contexto_da_thread` (a clone owned by the
// calling thread, as renderizar asks).
std::string texto_da_lista(const ListaExibicao& lista, Contexto& contexto_da_thread);

// The texts of the pages `paginas` (counted from 1, as results name them) of the file at
// `caminho_utf8`, in the order asked, from a document opened for this alone: for whoever shows
// the results after the scan, which then reads only the pages that hold a PIX. Throws ErroMuPDF.
std::vector<std::string> textos_das_paginas(const std::string& caminho_utf8, const std::vector<int>& paginas);

}  // namespace extrator::pdf
