#pragma once
#include <string>
#include <vector>

namespace extrator {

// The lines a run's log starts with, before the search's own, one entry per log line: a rule
// of equals signs, "Arquivo selecionado: " and the file, "Iniciando processamento...". The
// window's log starts every run with them; the command line, each file of a run of several.
std::vector<std::string> linhas_do_cabecalho(const std::string& arquivo);

} // namespace extrator
