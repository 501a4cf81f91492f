#pragma once
#include <string>
#include <vector>

namespace extrator::cli {

// One thing to run: a file, or a folder that could not be read.
struct Entrada {
    std::string arquivo;    // UTF-8 path
    std::string erro_pasta; // when not empty, the folder `arquivo` could not be listed: why
};

// The files to run, in order: each path as given, except that a folder stands for the PDFs in
// it (names ending in .pdf in any case), sorted by name, and with `recursivo` those of its
// subfolders too, sorted by path. A path that is not a folder is taken as a file, whatever
// it is, so that the run reports what is wrong with it.
std::vector<Entrada> expandir(const std::vector<std::string>& caminhos, bool recursivo);

// Whether the path names a folder.
bool e_pasta(const std::string& caminho);

} // namespace extrator::cli
