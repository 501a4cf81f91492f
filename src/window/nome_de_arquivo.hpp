#pragma once
#include <string>

#include <wx/string.h>

namespace extrator::janela {

// The path of a file as the scan opens it, from its name as the toolkit hands it over (the file
// chooser, a drop, the command line): the file system's own bytes where names are bytes, UTF-8
// where they are Unicode. A name of bytes need not be UTF-8 (a file saved in Latin-1): wx holds
// each stray byte as a character of its own, which only its file-system conversion turns back
// into the byte; the name's UTF-8 would name another file.
std::string caminho_do_nome(const wxString& nome);

// The name of a file given on the command line as the bytes the process received, read in the
// file system's encoding, which takes any bytes.
wxString nome_do_argumento(const std::string& bytes);

} // namespace extrator::janela
