#pragma once
#include <string>
#include <string_view>
#include <vector>

// Wildcards in file arguments. A shell expands them before the program starts; Windows leaves
// that to each program, and its programs expand * and ? themselves.
namespace extrator::plataforma {

struct Argumento {
    std::string caminho;                     // UTF-8
    bool padrao_sem_correspondencia = false; // a pattern that matches no name: kept as given
};

// The paths as the program should take them. On Windows an argument whose last part holds * or ?
// stands for the names in its folder that it matches (letter case ignored, as Windows compares
// names; short 8.3 names never match), each written with the argument's own folder part, in
// byte order; one that matches nothing is kept and marked. Elsewhere the shell has done it:
// each argument stays as it is.
std::vector<Argumento> expandir_curingas(const std::vector<std::string>& argumentos);

// Whether the whole name matches the pattern: * any run of characters, even none, ? exactly
// one. Characters compare as they are: a caller that ignores letter case folds both first.
bool casa_com_curinga(std::wstring_view padrao, std::wstring_view nome);

} // namespace extrator::plataforma
