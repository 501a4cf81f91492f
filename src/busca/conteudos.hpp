#pragma once
// What the codes of a document say, each with its PIX receiver checked against the text of
// the page it is printed on: for whoever shows the results (the window's list, the command
// line's JSON and CSV).
#include <string>
#include <vector>

#include "conteudo/conteudo.hpp"
#include "conteudo/recebedor.hpp"
#include "busca/varredura_documento.hpp"

namespace extrator {

struct ConteudoDoResultado {
    conteudo::Conteudo conteudo;
    conteudo::PresencaDoRecebedor recebedor = conteudo::PresencaDoRecebedor::sem_como_dizer;
};

// One a result, in their order. Only the pages that hold a PIX code are read again, from
// `caminho_pdf`, and only when there is one; a file that cannot be read again leaves the
// receiver untold. Never throws for what the file holds.
std::vector<ConteudoDoResultado> conteudos_dos_resultados(const std::vector<QRCodeResult>& resultados,
                                                          const std::string& caminho_pdf);

} // namespace extrator
