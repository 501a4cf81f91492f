// Command-line front end of the QR search, for scripts, benchmarks and end-to-end tests:
// the log lines go to standard output exactly as the window's log receives them, then the
// same closing lines as a run of the window, or the same error report. Several files, or a
// folder's PDFs, are run one after another, each as it would be alone. With --json,
// standard output carries only the records, or the failure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <variant>

#include "cli/entradas.hpp"
#include "cli/opcoes.hpp"
#include "cli/saida.hpp"
#include "plataforma/diagnostico.hpp"
#include "plataforma/plataforma.hpp"
#include "scan/agenda.hpp"
#include "scan/relatorio.hpp"
#include "scan/varredura_documento.hpp"

#ifndef EXTRATOR_VERSAO
#define EXTRATOR_VERSAO "desconhecida"
#endif

namespace {

using extrator::RelatorioDeArquivo;
using extrator::cli::SaidaPadrao;

// One file's whole run, as a run of the window ends it: the report or the error report.
RelatorioDeArquivo processar(const extrator::cli::Entrada& entrada, SaidaPadrao& saida, int trabalhos) {
    RelatorioDeArquivo relatorio{entrada.arquivo, {}, {}};
    try {
        if (!entrada.erro_pasta.empty())
            throw std::runtime_error("Não foi possível ler a pasta: " + entrada.erro_pasta);
        extrator::Varredura varredura(saida, trabalhos);
        relatorio.resultados = varredura.extrair_qrcode_do_pdf(entrada.arquivo);
        if (relatorio.resultados.empty())
            saida.log("Nenhum QRCode foi encontrado.");
        else
            for (const auto& linha : extrator::linhas_do_relatorio(relatorio.resultados))
                saida.log(linha);
    } catch (...) {
        relatorio.falha = extrator::plataforma::descrever_falha_atual();
        relatorio.resultados.clear();
        for (const auto& linha : extrator::linhas_do_erro(*relatorio.falha))
            saida.log(linha);
    }
    return relatorio;
}

} // namespace

int executar(int argc, char** argv) {
    const auto lidas = extrator::cli::ler_opcoes(argc, argv);
    if (const auto* erro = std::get_if<extrator::cli::ErroDeUso>(&lidas)) {
        std::fprintf(stderr, "extrator-qrcode-pdf-cli: %s Use --help para ver o uso.\n", erro->mensagem.c_str());
        return 2;
    }
    const auto& opcoes = std::get<extrator::cli::Opcoes>(lidas);
    if (opcoes.ajuda) {
        std::fputs(extrator::cli::texto_de_ajuda().c_str(), stdout);
        return 0;
    }
    if (opcoes.versao) {
        std::puts("extrator-qrcode-pdf-cli " EXTRATOR_VERSAO);
        return 0;
    }

    // One file keeps the output of a single run, JSON included; several files, or a folder,
    // give an array with one object per file.
    const bool varios = opcoes.caminhos.size() > 1 || extrator::cli::e_pasta(opcoes.caminhos.front());
    const auto entradas = extrator::cli::expandir(opcoes.caminhos, opcoes.recursivo);

    SaidaPadrao saida(opcoes.json ? stderr : stdout);
    bool falhou = false;
    bool achou = false;
    if (opcoes.json && varios) std::cout << "[";
    for (std::size_t k = 0; k < entradas.size(); ++k) {
        if (varios)
            saida.postar_status("Arquivo " + std::to_string(k + 1) + " de " + std::to_string(entradas.size()) + ": " +
                                entradas[k].arquivo);
        const RelatorioDeArquivo relatorio = processar(entradas[k], saida, opcoes.trabalhos);
        falhou = falhou || relatorio.falha.has_value();
        achou = achou || !relatorio.resultados.empty();
        if (!opcoes.json) continue;
        if (varios)
            std::cout << (k ? ",\n " : "\n ") << extrator::arquivo_em_json(relatorio) << std::flush;
        else if (relatorio.falha)
            std::cout << extrator::erro_em_json(*relatorio.falha) << std::endl;
        else
            std::cout << extrator::resultados_em_json(relatorio.resultados) << std::endl;
    }
    if (opcoes.json && varios) std::cout << (entradas.empty() ? "]" : "\n]") << std::endl;
    return falhou ? 2 : achou ? 0 : 1;
}

int main(int argc, char** argv) {
    extrator::plataforma::preparar_console();
    const int status = executar(argc, argv);
    std::fflush(nullptr);
    // Speculative decodings that the search turned out not to need may still be running on
    // the pool. Once they are done the process ends the ordinary way; if they take longer, it
    // ends at once, without tearing down what they use. The bound is short: a cancelled task
    // stops before its next detector call, but one inside a call on a large picture goes on
    // for seconds after the last result, and a script waits for the exit.
    if (extrator::Agenda::esperar_todas(std::chrono::milliseconds(100)))
        return status;
    std::_Exit(status);
}
