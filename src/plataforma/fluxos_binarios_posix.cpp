// Elsewhere than on Windows a standard stream always carries bytes as they are.
#ifndef _WIN32
#include "plataforma/fluxos_binarios.hpp"

namespace extrator::plataforma {

void entrada_padrao_binaria() {}

void saida_padrao_binaria() {}

} // namespace extrator::plataforma
#endif
