#pragma once
// What each code of a run says, for the list: the one-line description and the fields in
// full, with the PIX receiver checked against the text of the code's page.
#include <string>
#include <vector>

#include "busca/varredura_documento.hpp"

namespace extrator::janela {

struct DescricaoDeCodigo {
    std::string resumo;    // the "Descrição" cell (a warning first, when a check failed)
    std::string detalhes;  // "Rótulo: valor" a line
    bool alerta = false;   // a check failed
};

// One description a result, in their order. Reads the pages that hold a PIX code from
// `caminho_pdf` again (conteudos_dos_resultados); worker thread:
// it may take as long as reading those pages.
std::vector<DescricaoDeCodigo> descrever(const std::vector<QRCodeResult>& resultados, const std::string& caminho_pdf);

} // namespace extrator::janela
