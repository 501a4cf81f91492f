// Windows' C library turns LF into CR LF and stops reading at a Ctrl-Z in text mode.
#ifdef _WIN32
#include "plataforma/fluxos_binarios.hpp"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace extrator::plataforma {

void entrada_padrao_binaria() {
    _setmode(_fileno(stdin), _O_BINARY);
}

void saida_padrao_binaria() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace extrator::plataforma
#endif
