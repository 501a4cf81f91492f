#pragma once
#include <optional>
#include <string>
#include <vector>

#include "plataforma/diagnostico.hpp"
#include "busca/conteudos.hpp"
#include "busca/varredura_documento.hpp"

namespace extrator {

// The report block of a run that found codes, one entry per log line: an empty line, the
// heading, then page, origin, "Conteúdo:", the text and a rule for each record.
std::vector<std::string> linhas_do_relatorio(const std::vector<QRCodeResult>& resultados);

// The error report of a failed run, one entry per log line: "ERRO DURANTE O PROCESSAMENTO:",
// the failure's message, then the diagnostic text as one message of several lines.
std::vector<std::string> linhas_do_erro(const plataforma::Falha& falha);

// One file's run among several: the file as named, what it found, and its failure if it failed.
struct RelatorioDeArquivo {
    std::string arquivo;
    std::vector<QRCodeResult> resultados;
    std::optional<plataforma::Falha> falha;
    // What each result says, one a result (conteudos_dos_resultados); empty when not read.
    std::vector<ConteudoDoResultado> conteudos;
};

// One file's run as a JSON object: {"arquivo": ..., "resultados": [...]}, each record an object
// with "pagina", "origem" and "texto", and its "conteudo" object when the contents were read;
// with "erro": {"mensagem": ..., "tipo": ..., "diagnostico": ...} when it failed. Its records
// are indented for an array of such objects.
std::string arquivo_em_json(const RelatorioDeArquivo& relatorio);

} // namespace extrator
