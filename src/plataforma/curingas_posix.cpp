// Elsewhere the shell has expanded the wildcards before the program starts.
#ifndef _WIN32
#include "plataforma/curingas.hpp"

namespace extrator::plataforma {

std::vector<Argumento> expandir_curingas(const std::vector<std::string>& argumentos) {
    std::vector<Argumento> expandidos;
    for (const std::string& argumento : argumentos) expandidos.push_back({argumento, false});
    return expandidos;
}

} // namespace extrator::plataforma
#endif
