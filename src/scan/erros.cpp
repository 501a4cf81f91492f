#include "scan/erros.hpp"

namespace extrator {

std::string mensagem_pagina_danificada(int pagina) {
    return "A página " + std::to_string(pagina) +
           " do PDF está danificada e não pôde ser lida. Tente obter uma nova cópia do arquivo.";
}

} // namespace extrator
