#pragma once
#include <string>
#include <vector>

#include "scan/erros.hpp"

namespace extrator::cli {

inline constexpr const char* MSG_PASTA_NAO_ENCONTRADA = "A pasta não foi encontrada.";

// A folder named on the command line that is missing or cannot be listed.
class ErroPasta : public ErroLegivel {
public:
    using ErroLegivel::ErroLegivel;
};

// One thing to run: a file, or a folder named that is missing or could not be listed.
struct Entrada {
    enum class Tipo {
        arquivo,          // run the file
        pasta_ausente,    // a folder that is not there
        pasta_ilegivel,   // a folder that could not be listed: `motivo` says why
    };
    std::string arquivo;  // the path, as given or as listed (UTF-8 where the system's names are)
    Tipo tipo = Tipo::arquivo;
    std::string motivo;   // valid UTF-8
};

// A subfolder left out of a recursive listing: it could not be listed.
struct PastaIgnorada {
    std::string pasta;   // the path, as listed
    std::string motivo;  // valid UTF-8
};

struct Entradas {
    std::vector<Entrada> entradas;
    std::vector<PastaIgnorada> ignoradas;
};

// The files to run, in order: each path as given, except that a folder stands for the PDFs in
// it (names ending in .pdf in any case), sorted by name, and with `recursivo` those of its
// subfolders too, sorted by path; a subfolder that cannot be listed is left out, the rest
// kept. A path that is not a folder is taken as a file, whatever it is, so that the run
// reports what is wrong with it; but a missing path that ends with a separator ("boletos/")
// names a folder.
Entradas expandir(const std::vector<std::string>& caminhos, bool recursivo);

// Whether the path names a folder.
bool e_pasta(const std::string& caminho);

} // namespace extrator::cli
