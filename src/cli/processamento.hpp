#pragma once
#include <string>

#include "cli/acompanhamento.hpp"
#include "cli/entradas.hpp"
#include "busca/relatorio.hpp"
#include "busca/varredura_documento.hpp"

namespace extrator::cli {

// One file's run: its report, unless Ctrl-C or SIGTERM stopped it first.
struct Execucao {
    RelatorioDeArquivo relatorio;
    bool interrompida = false;  // then the report is not the file's whole answer
};

// One file's search: its lines and pages to `log`, what it found or how it failed in the
// report. `nome` is the file's name as written out, valid UTF-8; `aviso` hears of each page
// reached.
Execucao processar(const Entrada& entrada, const std::string& nome, Acompanhamento& log, int trabalhos,
                   Varredura::AoCarregarPagina aviso = {});

// The lines that end a file's run, as a run of the window ends it: the report, the line that
// says nothing was found, or the error report.
void escrever_fim(const RelatorioDeArquivo& relatorio, Observador& log);

// Whether a search that reached this page (zero-based, of `total`) nears its end: the pool has
// room from then on for the next file's first pages.
bool perto_do_fim(int indice, int total);

} // namespace extrator::cli
