#pragma once
#include <string>
#include <vector>

#include "plataforma/curingas.hpp"
#include "busca/erros.hpp"

namespace extrator::cli {

inline constexpr const char* MSG_PASTA_NAO_ENCONTRADA = "A pasta não foi encontrada.";
inline constexpr const char* MSG_CAMINHO_LONGO =
    "O caminho do arquivo, ou um nome nele, é mais longo do que o sistema permite, e por ele o "
    "arquivo não pode ser aberto. Indique um caminho mais curto (um caminho relativo, a partir de "
    "uma pasta mais próxima) ou mova o arquivo para uma pasta de nome mais curto.";
inline constexpr const char* MSG_PADRAO_SEM_ARQUIVOS = "Nenhum arquivo corresponde a este padrão.";
// What names standard input, on the command line and in the output.
inline constexpr const char* ENTRADA_PADRAO = "-";

// A folder named on the command line that is missing or cannot be listed.
class ErroPasta : public ErroLegivel {
public:
    using ErroLegivel::ErroLegivel;
};

// One thing to run: a file, or a folder named that is missing or could not be listed.
// A path the system refuses for its length: the file may well be there.
class ErroCaminhoLongo : public ErroLegivel {
public:
    ErroCaminhoLongo() : ErroLegivel(MSG_CAMINHO_LONGO) {}
};

struct Entrada {
    enum class Tipo {
        arquivo,          // run the file
        pasta_ausente,    // a folder that is not there
        pasta_ilegivel,   // a folder that could not be listed: `motivo` says why
        entrada_padrao,   // one PDF read from standard input
        sem_arquivos,     // a wildcard pattern that matches no name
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

// An entry of a folder listing that is not run, and why.
struct ItemPulado {
    enum class Motivo {
        link_quebrado,     // a symbolic link to a path that is not there
        link_em_laco,      // a symbolic link that leads back to itself
        nao_e_arquivo,     // a .pdf that is not a regular file (a pipe, a socket, a device)
    };
    std::string caminho;  // as listed
    Motivo motivo;
};

struct Entradas {
    std::vector<Entrada> entradas;
    std::vector<PastaIgnorada> ignoradas;
    std::vector<ItemPulado> pulados;
    // Folders named, listed without their subfolders, with no PDF of their own but PDFs below.
    std::vector<std::string> so_nas_subpastas;
};

// The files to run, in order: each path as given, except that a folder stands for the PDFs in
// it (names ending in .pdf in any case), sorted by name, and with `recursivo` those of its
// subfolders too, sorted by path; a subfolder that cannot be listed is left out, the rest
// kept. A path that is not a folder is taken as a file, whatever it is, so that the run
// reports what is wrong with it; but a missing path that ends with a separator ("boletos/")
// names a folder, and "-" names standard input. A listing leaves out, and names in `pulados`,
// each symbolic link that leads nowhere (with `recursivo`, whatever its name, as it may have
// stood for a folder) and each .pdf that is not a file.
Entradas expandir(const std::vector<plataforma::Argumento>& caminhos, bool recursivo);

// Whether the path names a folder.
bool e_pasta(const std::string& caminho);

} // namespace extrator::cli
