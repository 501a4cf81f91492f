// Command-line front end of the QR search, for scripts, benchmarks and end-to-end tests:
// the log lines go to standard output exactly as the window's log receives them, then the
// same closing lines as a run of the window, or the same error report. Several files, or a
// folder's PDFs, are run one after another, each as it would be alone, after the header that
// names it; with more than one worker the next file's search starts while the current one's
// ends, and what it logs waits for its turn. With --json, standard output carries only the
// array of per-file records.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "cli/adiante.hpp"
#include "cli/entradas.hpp"
#include "cli/opcoes.hpp"
#include "cli/processamento.hpp"
#include "cli/saida.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/utf8.hpp"
#include "scan/agenda.hpp"
#include "scan/cabecalho.hpp"
#include "scan/relatorio.hpp"

#ifndef EXTRATOR_VERSAO
#define EXTRATOR_VERSAO "desconhecida"
#endif

namespace {

using extrator::RelatorioDeArquivo;
using extrator::cli::ArquivoAdiante;
using extrator::cli::Entrada;
using extrator::cli::Fluxo;
using extrator::cli::SaidaPadrao;

const std::string PROGRAMA = "extrator-qrcode-pdf-cli: ";

// One line of the program's own on standard error, escaped when that is a terminal.
void avisar(Fluxo& erro, const std::string& texto) {
    erro.escrever(PROGRAMA + (erro.terminal() ? extrator::cli::escapar_controles(texto) : texto) + "\n");
}

// The status once everything is written: 2 when standard output lost some of it, said on
// standard error.
int terminar(Fluxo& saida, Fluxo& erro, int status) {
    if (!saida.falhou()) return status;
    avisar(erro, "não foi possível escrever na saída padrão: " + saida.falha() + ".");
    return 2;
}

} // namespace

int executar(int argc, char** argv) {
    Fluxo saida_padrao(stdout);
    Fluxo saida_de_erro(stderr);
    const auto lidas = extrator::cli::ler_opcoes(argc, argv);
    if (const auto* erro = std::get_if<extrator::cli::ErroDeUso>(&lidas)) {
        avisar(saida_de_erro, erro->mensagem + " Use --help para ver o uso.");
        return 2;
    }
    const auto& opcoes = std::get<extrator::cli::Opcoes>(lidas);
    if (opcoes.ajuda) {
        saida_padrao.escrever(extrator::cli::texto_de_ajuda());
        return terminar(saida_padrao, saida_de_erro, 0);
    }
    if (opcoes.versao) {
        saida_padrao.escrever("extrator-qrcode-pdf-cli " EXTRATOR_VERSAO "\n");
        return terminar(saida_padrao, saida_de_erro, 0);
    }

    // Several files, or a folder, give each run the header that names its file, as the
    // window's log does; one file alone keeps the lines of its run only.
    const bool varios = opcoes.caminhos.size() > 1 || extrator::cli::e_pasta(opcoes.caminhos.front());
    const extrator::cli::Entradas lidas_das_pastas = extrator::cli::expandir(opcoes.caminhos, opcoes.recursivo);
    const auto& entradas = lidas_das_pastas.entradas;
    for (const auto& ignorada : lidas_das_pastas.ignoradas)
        avisar(saida_de_erro, "a pasta " + extrator::plataforma::utf8_saneado(ignorada.pasta) +
                                  " não pôde ser lida e foi ignorada: " + ignorada.motivo + ".");

    Fluxo& destino_do_log = opcoes.json ? saida_de_erro : saida_padrao;
    SaidaPadrao saida(destino_do_log, saida_de_erro);
    auto escrever_json = [&](const std::string& json) {
        saida_padrao.escrever(saida_padrao.terminal() ? extrator::cli::json_para_terminal(json) : json);
    };
    bool falhou = !lidas_das_pastas.ignoradas.empty();
    bool achou = false;
    // Every file's name as written out: UTF-8, a name that is not written repaired.
    auto nome = [](const Entrada& entrada) { return extrator::plataforma::utf8_saneado(entrada.arquivo); };
    // Runs ahead read the list from their threads, which may outlast this function.
    const auto lista = std::make_shared<const std::vector<Entrada>>(entradas);
    // The next file's run, started ahead while the current one's search ends: at most one,
    // and never in the plain sequential order, where one file follows the other.
    const bool adiantar = varios && opcoes.trabalhos != 1;
    std::unique_ptr<ArquivoAdiante> adiante;
    auto adiantar_o_seguinte = [&](std::size_t k) {
        if (!adiantar || adiante || k + 1 >= entradas.size()) return;
        try {
            adiante = std::make_unique<ArquivoAdiante>(lista, k + 1, nome, opcoes.trabalhos);
        } catch (...) {
            // No thread: the next file runs in its turn.
        }
    };
    extrator::cli::Silencio silencio;
    if (opcoes.json) escrever_json("[");
    for (std::size_t k = 0; k < entradas.size() && !saida_padrao.falhou(); ++k) {
        const std::string nome_k = nome(entradas[k]);
        if (nome_k != entradas[k].arquivo && (opcoes.json || varios))
            avisar(saida_de_erro, "o nome " + nome_k + " não é UTF-8 válido: cada byte que não o é aparece como U+FFFD (\uFFFD).");
        if (varios) {
            saida.postar_status("Arquivo " + std::to_string(k + 1) + " de " + std::to_string(entradas.size()) + ": " + nome_k);
            for (const auto& linha : extrator::linhas_do_cabecalho(nome_k)) saida.log(linha);
        }
        // A run started ahead is taken as it went; one that failed is done again here, its
        // lines not written twice, so that its report is that of a run in its turn.
        std::optional<ArquivoAdiante::Conclusao> ja_feito;
        if (const std::unique_ptr<ArquivoAdiante> este = std::move(adiante)) {
            ja_feito = este->concluir(saida, [&] { adiantar_o_seguinte(k); });
            if (!adiante) adiante = este->tomar_seguinte();
        }
        RelatorioDeArquivo relatorio;
        if (ja_feito && !ja_feito->relatorio.falha) {
            relatorio = std::move(ja_feito->relatorio);
        } else {
            extrator::Observador& log = ja_feito && ja_feito->escreveu ? static_cast<extrator::Observador&>(silencio)
                                                                      : static_cast<extrator::Observador&>(saida);
            relatorio = extrator::cli::processar(entradas[k], nome_k, log, opcoes.trabalhos, [&](int indice, int total) {
                if (extrator::cli::perto_do_fim(indice, total)) adiantar_o_seguinte(k);
            });
            // A failure met only by the run ahead (memory taken by the other file) is the one reported.
            if (!relatorio.falha && ja_feito && ja_feito->escreveu) relatorio = std::move(ja_feito->relatorio);
            extrator::cli::escrever_fim(relatorio, saida);
        }
        falhou = falhou || relatorio.falha.has_value();
        achou = achou || !relatorio.resultados.empty();
        if (opcoes.json) escrever_json((k ? ",\n " : "\n ") + extrator::arquivo_em_json(relatorio));
    }
    if (opcoes.json && !saida_padrao.falhou()) escrever_json(entradas.empty() ? "]\n" : "\n]\n");
    return terminar(saida_padrao, saida_de_erro, falhou ? 2 : achou ? 0 : 1);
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
    // A file's run left going (its output could not be written) still uses them too.
    if (!ArquivoAdiante::abandonou() && extrator::Agenda::esperar_todas(std::chrono::milliseconds(100)))
        return status;
    std::_Exit(status);
}
