// Command-line front end of the QR search, for scripts, benchmarks and end-to-end tests:
// the log lines go to standard output exactly as the window's log receives them, then the
// same closing lines as a run of the window, or the same error report. Several files, or a
// folder's PDFs, are run one after another, each as it would be alone, after the header that
// names it; with more than one worker the next file's search starts while the current one's
// ends, and what it logs waits for its turn. With --json, --csv or --codigos, standard output
// carries only that output, written as each file ends, and the log is left out unless
// --verboso sends it to standard error. Standard error gets what a person should see whatever
// the output: the program's warnings, one line per failed file and, with several files, the
// summary at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "cli/adiante.hpp"
#include "cli/entrada_padrao.hpp"
#include "cli/entradas.hpp"
#include "cli/formatos.hpp"
#include "cli/interrupcao.hpp"
#include "cli/opcoes.hpp"
#include "cli/processamento.hpp"
#include "cli/progresso.hpp"
#include "cli/saida.hpp"
#include "plataforma/curingas.hpp"
#include "plataforma/fluxos_binarios.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sinais.hpp"
#include "plataforma/utf8.hpp"
#include "motor/paralelo/agenda.hpp"
#include "busca/cabecalho.hpp"
#include "busca/relatorio.hpp"

#ifndef EXTRATOR_VERSAO
#define EXTRATOR_VERSAO "desconhecida"
#endif

namespace {

using extrator::RelatorioDeArquivo;
using extrator::cli::ArquivoAdiante;
using extrator::cli::Entrada;
using extrator::cli::Fluxo;
using extrator::cli::Interrupcao;
using extrator::cli::ItemPulado;
using extrator::cli::LinhaDeProgresso;
using extrator::cli::Modo;
using extrator::cli::SaidaPadrao;

const std::string PROGRAMA = "extrator-qrcode-pdf-cli: ";

// One line of the program's own on standard error, escaped when that is a terminal.
void avisar(LinhaDeProgresso& progresso, Fluxo& erro, const std::string& texto) {
    progresso.escrever(erro, PROGRAMA + (erro.terminal() ? extrator::cli::escapar_controles(texto) : texto) + "\n");
}

void avisar(Fluxo& erro, const std::string& texto) {
    LinhaDeProgresso nenhuma(erro, false);
    avisar(nenhuma, erro, texto);
}

// A file's name as written to `fluxo`: on a terminal every control character escaped, line
// breaks too, so that a name cannot fake lines of its own.
std::string nome_em(const Fluxo& fluxo, const std::string& nome) {
    return fluxo.terminal() ? extrator::cli::escapar_controles(nome, true) : nome;
}

// "1 arquivo", "32 arquivos".
std::string arquivos(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " arquivo" : " arquivos");
}

std::string pulado(const ItemPulado& item, const std::string& nome) {
    switch (item.motivo) {
    case ItemPulado::Motivo::link_quebrado: return "o link " + nome + " foi ignorado: ele aponta para um caminho que não existe.";
    case ItemPulado::Motivo::link_em_laco: return "o link " + nome + " foi ignorado: ele aponta para si mesmo.";
    case ItemPulado::Motivo::nao_e_arquivo: break;
    }
    return nome + " foi ignorado: não é um arquivo comum.";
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
    // The CSV writes its own CR LF, which Windows' text mode would turn into CR CR LF.
    if (opcoes.modo == Modo::csv) extrator::plataforma::saida_padrao_binaria();

    // Several files, or a folder, give each run the header that names its file, as the
    // window's log does; one file alone keeps the lines of its run only.
    const auto argumentos = extrator::plataforma::expandir_curingas(opcoes.caminhos);
    const bool varios = argumentos.size() > 1 || extrator::cli::e_pasta(argumentos.front().caminho);
    const extrator::cli::Entradas lidas_das_pastas = extrator::cli::expandir(argumentos, opcoes.recursivo);
    const auto& entradas = lidas_das_pastas.entradas;

    const bool texto = opcoes.modo == Modo::texto;
    Fluxo* destino_do_log = texto ? &saida_padrao : opcoes.verboso ? &saida_de_erro : nullptr;
    // The progress line only where no log line says the same on the same terminal.
    LinhaDeProgresso progresso(saida_de_erro,
                               saida_de_erro.terminal() && !(destino_do_log && destino_do_log->terminal()));
    SaidaPadrao saida(destino_do_log, progresso);
    const std::unique_ptr<extrator::cli::Formato> formato = extrator::cli::novo_formato(opcoes.modo, saida_padrao.terminal());
    auto escrever = [&](const std::string& pedaco) {
        if (!pedaco.empty()) progresso.escrever(saida_padrao, pedaco);
    };

    for (const auto& ignorada : lidas_das_pastas.ignoradas)
        avisar(progresso, saida_de_erro, "a pasta " + nome_em(saida_de_erro, extrator::plataforma::utf8_saneado(ignorada.pasta)) +
                                             " não pôde ser lida e foi ignorada: " + ignorada.motivo + ".");
    for (const auto& item : lidas_das_pastas.pulados)
        avisar(progresso, saida_de_erro, pulado(item, nome_em(saida_de_erro, extrator::plataforma::utf8_saneado(item.caminho))));
    for (const auto& pasta : lidas_das_pastas.so_nas_subpastas)
        avisar(progresso, saida_de_erro, "a pasta " + nome_em(saida_de_erro, extrator::plataforma::utf8_saneado(pasta)) +
                                             " não tem PDFs, mas as subpastas dela têm: use --recursivo (-r) para incluí-los.");

    bool falhou = !lidas_das_pastas.ignoradas.empty();
    bool achou = false;
    std::size_t concluidos = 0, com_codigo = 0, sem_codigo = 0, com_erro = 0;
    // Ctrl-C or SIGTERM: the output closed after the last file finished, whoever closes it.
    Interrupcao::vigiar([&] {
        progresso.encerrar();
        if (formato && !saida_padrao.falhou()) saida_padrao.escrever(formato->fim());
        saida_de_erro.escrever("Interrompido: " + std::to_string(concluidos) + " de " + arquivos(entradas.size()) +
                               (entradas.size() == 1 ? " processado.\n" : " processados.\n"));
        extrator::cli::CopiaDaEntradaPadrao::apagar_a_que_existir();
    });
    // Whichever way this function ends, the watching thread no longer closes what it wrote.
    struct Concluir {
        ~Concluir() { Interrupcao::concluir(); }
    } concluir;

    // Every file's name as written out: UTF-8, a name that is not written repaired.
    auto nome = [](const Entrada& entrada) { return extrator::plataforma::utf8_saneado(entrada.arquivo); };
    // Runs ahead read the list from their threads, which may outlast this function.
    const auto lista = std::make_shared<const std::vector<Entrada>>(entradas);
    // The next file's run, started ahead while the current one's search ends: at most one,
    // and never in the plain sequential order, where one file follows the other.
    const bool adiantar = varios && opcoes.trabalhos != 1;
    std::unique_ptr<ArquivoAdiante> adiante;
    auto adiantar_o_seguinte = [&](std::size_t k) {
        if (!adiantar || adiante || k + 1 >= entradas.size() || Interrupcao::pedida()) return;
        try {
            adiante = std::make_unique<ArquivoAdiante>(lista, k + 1, nome, opcoes.trabalhos);
        } catch (...) {
            // No thread: the next file runs in its turn.
        }
    };
    extrator::cli::Silencio silencio;
    if (formato) escrever(formato->inicio());
    bool interrompido = false;
    for (std::size_t k = 0; k < entradas.size() && !saida_padrao.falhou(); ++k) {
        if (Interrupcao::pedida()) {
            interrompido = true;
            break;
        }
        const std::string nome_k = nome(entradas[k]);
        if (nome_k != entradas[k].arquivo && (!texto || varios))
            avisar(progresso, saida_de_erro, "o nome " + nome_em(saida_de_erro, nome_k) +
                                                 " não é UTF-8 válido: cada byte que não o é aparece como U+FFFD (\uFFFD).");
        progresso.arquivo(k + 1, entradas.size(), varios);
        if (varios) {
            const std::string nome_no_log = destino_do_log ? nome_em(*destino_do_log, nome_k) : nome_k;
            for (const auto& linha : extrator::linhas_do_cabecalho(nome_no_log)) saida.log(linha);
        }
        // A run started ahead is taken as it went; one that failed is done again here, its
        // lines not written twice, so that its report is that of a run in its turn.
        std::optional<ArquivoAdiante::Conclusao> ja_feito;
        if (const std::unique_ptr<ArquivoAdiante> este = std::move(adiante)) {
            ja_feito = este->concluir(saida, [&] { adiantar_o_seguinte(k); });
            if (!adiante) adiante = este->tomar_seguinte();
        }
        RelatorioDeArquivo relatorio;
        if (ja_feito && ja_feito->interrompida) {
            interrompido = true;
        } else if (ja_feito && !ja_feito->relatorio.falha) {
            relatorio = std::move(ja_feito->relatorio);
        } else {
            extrator::cli::Acompanhamento& log = ja_feito && ja_feito->escreveu
                                                     ? static_cast<extrator::cli::Acompanhamento&>(silencio)
                                                     : static_cast<extrator::cli::Acompanhamento&>(saida);
            extrator::cli::Execucao execucao =
                extrator::cli::processar(entradas[k], nome_k, log, opcoes.trabalhos, [&](int indice, int total) {
                    if (extrator::cli::perto_do_fim(indice, total)) adiantar_o_seguinte(k);
                });
            interrompido = execucao.interrompida;
            relatorio = std::move(execucao.relatorio);
            // A failure met only by the run ahead (memory taken by the other file) is the one reported.
            if (!interrompido && !relatorio.falha && ja_feito && ja_feito->escreveu) relatorio = std::move(ja_feito->relatorio);
            if (!interrompido) extrator::cli::escrever_fim(relatorio, saida);
        }
        if (interrompido) break;
        // What the file adds to the output and to the count go together: output cut short
        // says how many files it holds.
        std::lock_guard trava(extrator::cli::trava_das_saidas());
        if (relatorio.falha)
            avisar(progresso, saida_de_erro, nome_em(saida_de_erro, nome_k) + ": " + relatorio.falha->mensagem);
        falhou = falhou || relatorio.falha.has_value();
        achou = achou || !relatorio.resultados.empty();
        ++(relatorio.falha ? com_erro : relatorio.resultados.empty() ? sem_codigo : com_codigo);
        if (formato) escrever(formato->arquivo(relatorio));
        ++concluidos;
    }
    if (interrompido) {
        Interrupcao::encerrar();
        return Interrupcao::status();
    }
    std::lock_guard trava(extrator::cli::trava_das_saidas());
    progresso.encerrar();
    if (formato && !saida_padrao.falhou()) escrever(formato->fim());
    if (varios && !saida_padrao.falhou())
        saida_de_erro.escrever(arquivos(entradas.size()) + ": " + std::to_string(com_codigo) + " com QR code, " +
                               std::to_string(sem_codigo) + " sem, " + std::to_string(com_erro) + " com erro.\n");
    Interrupcao::concluir();
    return terminar(saida_padrao, saida_de_erro, falhou ? 2 : achou ? 0 : 1);
}

int main(int argc, char** argv) {
    extrator::plataforma::preparar_console();
    // Output that reaches a file-size limit is a failed write, said in Portuguese, status 2.
    extrator::plataforma::ignorar_limite_de_tamanho();
    const int status = executar(argc, argv);
    // Only what is written: flushing every stream would wait for standard input's lock, which a
    // run left reading it (Ctrl-C during its copy) holds for good.
    std::fflush(stdout);
    std::fflush(stderr);
    // Speculative decodings that the search turned out not to need may still be running on
    // the pool. Once they are done the process ends the ordinary way; if they take longer, it
    // ends at once, without tearing down what they use. The bound is short: a cancelled task
    // stops before its next detector call, but one inside a call on a large picture goes on
    // for seconds after the last result, and a script waits for the exit.
    // A file's run left going (its output could not be written, or it was interrupted) still
    // uses them too.
    if (!ArquivoAdiante::abandonou() && extrator::Agenda::esperar_todas(std::chrono::milliseconds(100)))
        return status;
    std::_Exit(status);
}
