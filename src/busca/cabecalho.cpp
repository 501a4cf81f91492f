#include "busca/cabecalho.hpp"

namespace extrator {

std::vector<std::string> linhas_do_cabecalho(const std::string& arquivo) {
    return {std::string(52, '='), "Arquivo selecionado: " + arquivo, "Iniciando processamento..."};
}

} // namespace extrator
