#pragma once
#include <string>
#include <variant>
#include <vector>

#include "cli/formatos.hpp"

namespace extrator::cli {

// What the command line asks for.
struct Opcoes {
    int trabalhos = 0;  // 0: one worker per hardware thread
    Modo modo = Modo::texto;
    bool verboso = false;  // the log on standard error, in a mode other than texto
    bool recursivo = false;
    bool ajuda = false;
    bool versao = false;
    std::vector<std::string> caminhos;  // files and folders, as given
};

// A command line the program cannot take: the one line that says why.
struct ErroDeUso {
    std::string mensagem;
};

// The options of argv[1..argc-1]. "--" ends the options: what follows is a path even when it
// starts with "-"; "-" alone is standard input.
std::variant<Opcoes, ErroDeUso> ler_opcoes(int argc, char** argv);

// The text --help prints.
std::string texto_de_ajuda();

} // namespace extrator::cli
