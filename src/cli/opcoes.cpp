/*
 * Turns the command line into either a filled Opcoes or the one message that says why it was
 * refused, in a single pass from left to right. Options and paths may be mixed until "--" turns
 * the rest into paths. The first bad argument ends the pass, so "--foo --help" is an error and not
 * a request for help. Nothing is printed here: the caller writes the message or the help text.
 */
#include "cli/opcoes.hpp"

#include <cstdlib>
#include <string_view>

namespace extrator::cli {

namespace {

// strtol leaves `fim` at the first character it did not read: "8x" stops at the x and "" does not
// move, so both are refused. A number too large for a long comes back clamped to its limit, which
// the range test refuses. `trabalhos` is written only on success; 0 is refused, so "all threads"
// is asked for by leaving the option out.
bool ler_trabalhos(const char* texto, int& trabalhos) {
    char* fim = nullptr;
    const long n = std::strtol(texto, &fim, 10);
    if (fim == texto || *fim != '\0' || n < 1 || n > 4096) return false;
    trabalhos = static_cast<int>(n);
    return true;
}

} // namespace

std::variant<Opcoes, ErroDeUso> ler_opcoes(int argc, char** argv) {
    Opcoes opcoes;
    bool so_caminhos = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is a path, and so is an empty argument.
        if (so_caminhos || arg == "-" || !arg.starts_with("-")) {
            opcoes.caminhos.emplace_back(arg);
        } else if (arg == "--") {
            so_caminhos = true;
        } else if (arg == "--help" || arg == "-h") {
            opcoes.ajuda = true;
        } else if (arg == "--version") {
            opcoes.versao = true;
        } else if (arg == "--json") {
            opcoes.json = true;
        } else if (arg == "--recursivo") {
            opcoes.recursivo = true;
        } else if (arg == "--jobs" || arg.starts_with("--jobs=")) {
            const char* valor = nullptr;
            if (arg == "--jobs") {
                if (i + 1 >= argc) return ErroDeUso{"a opção --jobs precisa de um número."};
                // Advancing `i` consumes the number, which the loop would otherwise take for a
                // path.
                valor = argv[++i];
            } else {
                // Points into argv itself because strtol needs a terminated string: "--jobs=8"
                // gives "8", and "--jobs=" gives "", refused below.
                valor = argv[i] + std::string_view("--jobs=").size();
            }
            if (!ler_trabalhos(valor, opcoes.trabalhos))
                return ErroDeUso{"valor inválido para --jobs: '" + std::string(valor) +
                                 "' (use um número de 1 a 4096)."};
        } else {
            return ErroDeUso{"opção desconhecida: " + std::string(arg) + "."};
        }
    }
    // Checked after the whole pass, since a path may come last. Past this point a run has at least
    // one path, which executar relies on when it takes caminhos.front().
    if (!opcoes.ajuda && !opcoes.versao && opcoes.caminhos.empty())
        return ErroDeUso{"nenhum arquivo PDF foi indicado."};
    return opcoes;
}

std::string texto_de_ajuda() {
    return "Uso: extrator-qrcode-pdf-cli [--jobs N] [--json] [--recursivo] ARQUIVO.pdf|PASTA...\n"
           "\n"
           "Procura os QR codes de cada PDF e mostra o texto de cada um, com a página e a origem.\n"
           "Cada arquivo é processado por vez, na ordem dada; de uma pasta, os PDFs dela em ordem de\n"
           "nome. As linhas do log vão para a saída padrão; com vários arquivos, cada um começa pelo\n"
           "cabeçalho que o nomeia (\"Arquivo selecionado: ...\").\n"
           "\n"
           "Opções:\n"
           "  --jobs N      usa N núcleos (padrão: todos); --jobs 1 segue a ordem sequencial simples\n"
           "  --json        escreve na saída padrão só os resultados: um array JSON com um objeto por\n"
           "                arquivo (o log vai para a saída de erro)\n"
           "  --recursivo   inclui os PDFs das subpastas das pastas indicadas; uma subpasta que não\n"
           "                pode ser lida é ignorada, com um aviso na saída de erro\n"
           "  --help        mostra esta ajuda\n"
           "  --version     mostra a versão\n"
           "\n"
           "Saída 0 quando algum código foi encontrado, 1 quando nenhum, 2 quando algum arquivo\n"
           "falhou, uma subpasta foi ignorada, a saída não pôde ser escrita ou a linha de comando\n"
           "está errada.\n";
}

} // namespace extrator::cli
