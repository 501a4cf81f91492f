#pragma once
#include <string>
#include <vector>

#include "plataforma/diagnostico.hpp"
#include "scan/varredura_documento.hpp"

namespace extrator {

// The report block of a run that found codes, one entry per log line: an empty line, the
// heading, then page, origin, "Conteúdo:", the text and a rule for each record.
std::vector<std::string> linhas_do_relatorio(const std::vector<QRCodeResult>& resultados);

// The records as a JSON array of objects with "pagina", "origem" and "texto".
std::string resultados_em_json(const std::vector<QRCodeResult>& resultados);

// The error report of a failed run, one entry per log line: "ERRO DURANTE O PROCESSAMENTO:",
// the failure's message, then the diagnostic text as one message of several lines.
std::vector<std::string> linhas_do_erro(const plataforma::Falha& falha);

// The failure as a JSON object: {"erro": {"mensagem": ..., "tipo": ..., "diagnostico": ...}}.
std::string erro_em_json(const plataforma::Falha& falha);

} // namespace extrator
