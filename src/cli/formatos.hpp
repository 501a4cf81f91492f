#pragma once
#include <memory>
#include <string>

#include "busca/relatorio.hpp"

namespace extrator::cli {

// What standard output carries.
enum class Modo {
    texto,    // the log lines and each file's report, as the window shows them
    json,     // one array of per-file objects
    csv,      // one row per code (csv.hpp)
    codigos,  // the distinct texts, one a line
};

// The output of a mode other than texto, written a whole piece at a time: what opens it, what
// each finished file adds, what closes it. Output cut short (Ctrl-C) ends after the last
// file's piece with fim(), so it is still whole.
class Formato {
public:
    virtual ~Formato() = default;
    virtual std::string inicio() { return {}; }
    virtual std::string arquivo(const RelatorioDeArquivo& relatorio) = 0;
    virtual std::string fim() { return {}; }
};

// The writer of the mode; `terminal`: standard output is one, and control characters are
// escaped the mode's own way. Null for texto, whose output is the log itself.
std::unique_ptr<Formato> novo_formato(Modo modo, bool terminal);

// A text as --codigos writes it: a line break inside (LF, CR) written as \n or \r, so that one
// line is one code.
std::string codigo_em_uma_linha(const std::string& texto);

} // namespace extrator::cli
