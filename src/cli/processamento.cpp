/*
 * Runs one entry and turns whatever happens, results or exception, into a report, so that one bad
 * file does not stop the others. Writing the closing lines is a separate step, which lets the
 * caller choose the report first.
 */
#include "cli/processamento.hpp"

#include <utility>

#include "plataforma/diagnostico.hpp"

namespace extrator::cli {

RelatorioDeArquivo processar(const Entrada& entrada, const std::string& nome, Observador& log, int trabalhos,
                             Varredura::AoCarregarPagina aviso) {
    RelatorioDeArquivo relatorio{nome, {}, {}};
    try {
        // Thrown inside the try so that a bad folder is reported by the same path as a failed
        // search.
        if (entrada.tipo == Entrada::Tipo::pasta_ausente)
            throw ErroPasta(MSG_PASTA_NAO_ENCONTRADA);
        if (entrada.tipo == Entrada::Tipo::pasta_ilegivel)
            throw ErroPasta("Não foi possível ler a pasta: " + entrada.motivo);
        Varredura varredura(log, trabalhos);
        varredura.ao_carregar_pagina(std::move(aviso));
        relatorio.resultados = varredura.extrair_qrcode_do_pdf(entrada.arquivo);
    } catch (...) {
        // Has to be called within the catch block: it rethrows the exception being handled to read
        // it.
        relatorio.falha = plataforma::descrever_falha_atual();
        relatorio.resultados.clear();
    }
    return relatorio;
}

void escrever_fim(const RelatorioDeArquivo& relatorio, Observador& log) {
    // Tested first because a failed report also has no results, and would otherwise read as
    // nothing found.
    if (relatorio.falha) {
        for (const auto& linha : linhas_do_erro(*relatorio.falha))
            log.log(linha);
    } else if (relatorio.resultados.empty()) {
        log.log("Nenhum QRCode foi encontrado.");
    } else {
        for (const auto& linha : linhas_do_relatorio(relatorio.resultados))
            log.log(linha);
    }
}

bool perto_do_fim(int indice, int total) {
    // With 5 pages, index 3 gives false and index 4, the last, gives true.
    return indice + 1 >= total;
}

} // namespace extrator::cli
