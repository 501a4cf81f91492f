#include "cli/processamento.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "cli/entrada_padrao.hpp"
#include "cli/interrupcao.hpp"
#include "plataforma/diagnostico.hpp"

namespace extrator::cli {

namespace {

bool caminho_longo_demais(const std::string& caminho) {
    std::error_code erro;
    (void)std::filesystem::status(std::filesystem::path(std::u8string(caminho.begin(), caminho.end())), erro);
    return erro == std::errc::filename_too_long;
}

} // namespace

Execucao processar(const Entrada& entrada, const std::string& nome, Acompanhamento& log, int trabalhos,
                   Varredura::AoCarregarPagina aviso) {
    Execucao execucao{{nome, {}, {}}, false};
    RelatorioDeArquivo& relatorio = execucao.relatorio;
    try {
        if (entrada.tipo == Entrada::Tipo::pasta_ausente)
            throw ErroPasta(MSG_PASTA_NAO_ENCONTRADA);
        if (entrada.tipo == Entrada::Tipo::pasta_ilegivel)
            throw ErroPasta("Não foi possível ler a pasta: " + entrada.motivo);
        if (entrada.tipo == Entrada::Tipo::sem_arquivos)
            throw ErroLegivel(MSG_PADRAO_SEM_ARQUIVOS);
        // Told apart here: the search, which sees only that the path does not open, would
        // report a file that is not there.
        if (entrada.tipo == Entrada::Tipo::arquivo && caminho_longo_demais(entrada.arquivo))
            throw ErroCaminhoLongo();
        Varredura varredura(log, trabalhos);
        const Interrupcao::Registro registro(varredura);
        varredura.ao_carregar_pagina([&log, aviso = std::move(aviso)](int indice, int total) {
            log.pagina(indice + 1, total);
            if (aviso) aviso(indice, total);
        });
        std::optional<CopiaDaEntradaPadrao> copia;
        if (entrada.tipo == Entrada::Tipo::entrada_padrao) copia.emplace();
        relatorio.resultados = varredura.extrair_qrcode_do_pdf(copia ? copia->caminho() : entrada.arquivo);
        relatorio.conteudos = conteudos_dos_resultados(relatorio.resultados, copia ? copia->caminho() : entrada.arquivo);
    } catch (const BuscaInterrompida&) {
        execucao.interrompida = true;
        relatorio.resultados.clear();
    } catch (...) {
        relatorio.falha = plataforma::descrever_falha_atual();
        relatorio.resultados.clear();
    }
    return execucao;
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
