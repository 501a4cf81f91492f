/*
 * Converts file names between wxString and byte strings, wxMBFILES choosing at compile time
 * between the file system's encoding and UTF-8.
 */
#include "window/nome_de_arquivo.hpp"

#include <wx/strconv.h>

namespace extrator::janela {

std::string caminho_do_nome(const wxString& nome) {
#if wxMBFILES
    const wxScopedCharBuffer nativo = nome.fn_str();
    // The explicit length avoids a second scan for the terminator.
    return std::string(nativo.data(), nativo.length());
#else
    return nome.utf8_string();
#endif
}

wxString nome_do_argumento(const std::string& bytes) {
#if wxMBFILES
    return wxString(bytes.c_str(), *wxConvFileName);
#else
    return wxString::FromUTF8(bytes.data(), bytes.size());
#endif
}

} // namespace extrator::janela
