#pragma once
// A code's content for programs: the JSON object of --json and the columns of --csv.
#include <string>

#include "conteudo/conteudo.hpp"
#include "conteudo/recebedor.hpp"

namespace extrator::conteudo {

// The object, on one line, for a result's "conteudo" member:
//   {"tipo": "pix", "valido": true, "problemas": [], "campos": {"recebedor": "EMPRESA LTDA", …}}
// "valido" is null for kinds without checks; "problemas" lists each failed check's sentence;
// "campos" holds every field by its `chave`, each value a string in its plain form ("10.00",
// "01144012000152"). With a receiver test that could be told, "campos" also holds
// "recebedor_no_documento": "sim" or "não".
std::string conteudo_em_json(const Conteudo& conteudo,
                             PresencaDoRecebedor recebedor = PresencaDoRecebedor::sem_como_dizer);

// The three columns a CSV row gains, unquoted (quoting is the writer's job).
struct ColunasCsv {
    std::string tipo;       // nome_do_tipo
    std::string valido;     // "true", "false", or empty for kinds without checks, as in JSON
    std::string descricao;  // descricao()
};
ColunasCsv colunas_csv(const Conteudo& conteudo,
                       PresencaDoRecebedor recebedor = PresencaDoRecebedor::sem_como_dizer);

} // namespace extrator::conteudo
