// Command-line front end of the QR search, for scripts, benchmarks and end-to-end tests:
// the log lines go to standard output exactly as the window's log receives them, the status
// texts to standard error, then the same closing lines as a run of the window, or the same
// error report. With --json, standard output carries only the records, or the failure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "plataforma/diagnostico.hpp"
#include "plataforma/plataforma.hpp"
#include "scan/agenda.hpp"
#include "scan/relatorio.hpp"
#include "scan/varredura_documento.hpp"

namespace {

// Log lines to standard output, or to standard error when standard output carries JSON.
class SaidaPadrao : public extrator::Observador {
public:
    explicit SaidaPadrao(std::FILE* destino) : destino_(destino) {}
    void log(const std::string& mensagem) override {
        std::fwrite(mensagem.data(), 1, mensagem.size(), destino_);
        std::fputc('\n', destino_);
        std::fflush(destino_);
    }
    void postar_status(const std::string& texto) override {
        std::fprintf(stderr, "%s\n", texto.c_str());
    }

private:
    std::FILE* destino_;
};

int uso() {
    std::fprintf(stderr, "Uso: extrator-qrcode-pdf-cli [--jobs N] [--json] ARQUIVO.pdf\n");
    return 2;
}

} // namespace

int executar(int argc, char** argv) {
    int trabalhos = 0;
    bool json = false;
    std::string caminho;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--jobs" && i + 1 < argc) {
            char* fim = nullptr;
            const long n = std::strtol(argv[++i], &fim, 10);
            if (!fim || *fim || n < 1 || n > 4096)
                return uso();
            trabalhos = static_cast<int>(n);
        } else if (arg == "--json") {
            json = true;
        } else if (arg.starts_with("--") || !caminho.empty()) {
            return uso();
        } else {
            caminho = arg;
        }
    }
    if (caminho.empty())
        return uso();

    SaidaPadrao saida(json ? stderr : stdout);
    try {
        extrator::Varredura varredura(saida, trabalhos);
        const auto resultados = varredura.extrair_qrcode_do_pdf(caminho);
        if (resultados.empty())
            saida.log("Nenhum QRCode foi encontrado.");
        else
            for (const auto& linha : extrator::linhas_do_relatorio(resultados))
                saida.log(linha);
        if (json)
            std::cout << extrator::resultados_em_json(resultados) << std::endl;
        return resultados.empty() ? 1 : 0;
    } catch (...) {
        const extrator::plataforma::Falha falha = extrator::plataforma::descrever_falha_atual();
        for (const auto& linha : extrator::linhas_do_erro(falha))
            saida.log(linha);
        if (json)
            std::cout << extrator::erro_em_json(falha) << std::endl;
        return 2;
    }
}

int main(int argc, char** argv) {
    extrator::plataforma::preparar_console();
    const int status = executar(argc, argv);
    std::fflush(nullptr);
    // Speculative decodings that the search turned out not to need may still be running on
    // the pool. Once they are done the process ends the ordinary way; if they take longer, it
    // ends at once, without tearing down what they use. The bound is short: such work can go
    // on for seconds after the last result, and a script waits for the exit.
    if (extrator::Agenda::esperar_todas(std::chrono::milliseconds(500)))
        return status;
    std::_Exit(status);
}
