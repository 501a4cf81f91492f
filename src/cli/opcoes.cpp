#include "cli/opcoes.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "cli/entradas.hpp"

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

const char* nome_do_modo(Modo modo) {
    switch (modo) {
    case Modo::json: return "--json";
    case Modo::csv: return "--csv";
    case Modo::codigos: return "--codigos";
    case Modo::texto: break;
    }
    return "";
}

} // namespace

std::variant<Opcoes, ErroDeUso> ler_opcoes(int argc, char** argv) {
    Opcoes opcoes;
    bool so_caminhos = false;
    auto escolher = [&](Modo modo) -> std::optional<ErroDeUso> {
        if (opcoes.modo != Modo::texto && opcoes.modo != modo)
            return ErroDeUso{std::string("as opções ") + nome_do_modo(opcoes.modo) + " e " + nome_do_modo(modo) +
                             " não podem ser usadas juntas: escolha uma saída."};
        opcoes.modo = modo;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (so_caminhos || arg == "-" || !arg.starts_with("-")) {
            opcoes.caminhos.emplace_back(arg);
        } else if (arg == "--") {
            so_caminhos = true;
        } else if (arg == "--help" || arg == "-h") {
            opcoes.ajuda = true;
        } else if (arg == "--version" || arg == "-V") {
            opcoes.versao = true;
        } else if (arg == "--json" || arg == "--csv" || arg == "--codigos") {
            const Modo modo = arg == "--json" ? Modo::json : arg == "--csv" ? Modo::csv : Modo::codigos;
            if (auto erro = escolher(modo)) return *erro;
        } else if (arg == "--verboso") {
            opcoes.verboso = true;
        } else if (arg == "--recursivo" || arg == "-r") {
            opcoes.recursivo = true;
        } else if (arg == "--jobs" || arg.starts_with("--jobs=") || arg.starts_with("-j")) {
            const char* valor = nullptr;
            if (arg == "--jobs" || arg == "-j") {
                if (i + 1 >= argc) return ErroDeUso{"a opção " + std::string(arg) + " precisa de um número."};
                valor = argv[++i];
            } else {
                valor = argv[i] + (arg.starts_with("-j") ? 2 : std::string_view("--jobs=").size());
            }
            if (!ler_trabalhos(valor, opcoes.trabalhos))
                return ErroDeUso{std::string("valor inválido para ") + (arg.starts_with("-j") ? "-j" : "--jobs") + ": '" +
                                 std::string(valor) + "' (use um número de 1 a 4096)."};
        } else {
            return ErroDeUso{"opção desconhecida: " + std::string(arg) + "."};
        }
    }
    if (!opcoes.ajuda && !opcoes.versao && opcoes.caminhos.empty())
        return ErroDeUso{"nenhum arquivo PDF foi indicado."};
    int da_entrada = 0;
    for (const std::string& caminho : opcoes.caminhos) da_entrada += caminho == ENTRADA_PADRAO;
    if (da_entrada > 1) return ErroDeUso{"a entrada padrão (-) só pode ser indicada uma vez."};
    return opcoes;
}

std::string texto_de_ajuda() {
    return "Uso: extrator-qrcode-pdf-cli [opções] ARQUIVO.pdf|PASTA|-...\n"
           "\n"
           "Procura os QR codes de cada PDF e mostra o texto de cada um, com a página e a origem.\n"
           "Cada arquivo é processado por vez, na ordem dada; de uma pasta, os PDFs dela em ordem de\n"
           "nome; \"-\" lê um PDF da entrada padrão. Sem opção de saída, as linhas do log vão para a\n"
           "saída padrão; com vários arquivos, cada um começa pelo cabeçalho que o nomeia\n"
           "(\"Arquivo selecionado: ...\").\n"
           "\n"
           "Saída (uma só):\n"
           "  --json          um array JSON com um objeto por arquivo\n"
           "  --csv           uma linha por código, para planilhas: colunas arquivo, pagina, origem,\n"
           "                  texto, erro, tipo, valido e descricao (o que o código diz e se as suas\n"
           "                  conferências batem); UTF-8 com BOM, \";\" entre os campos, CR LF entre as linhas\n"
           "  --codigos       só os textos distintos, um por linha, na ordem em que foram achados;\n"
           "                  uma quebra de linha dentro de um texto sai como \\n (LF) ou \\r (CR)\n"
           "Com uma delas o log não é escrito; num terminal, uma linha de progresso na saída de erro.\n"
           "\n"
           "Opções:\n"
           "  -j, --jobs N    usa N núcleos (padrão: todos); -j 1 segue a ordem sequencial simples\n"
           "  -r, --recursivo inclui os PDFs das subpastas das pastas indicadas; o que fica de fora\n"
           "                  (subpasta ilegível, link quebrado, .pdf que não é arquivo) é dito na\n"
           "                  saída de erro\n"
           "  --verboso       com --json, --csv ou --codigos, escreve o log na saída de erro\n"
           "  -h, --help      mostra esta ajuda\n"
           "  -V, --version   mostra a versão\n"
           "  --              o que vem depois é nome de arquivo, mesmo que comece por \"-\"\n"
           "\n"
           "Exemplos:\n"
           "  extrator-qrcode-pdf-cli boleto.pdf\n"
           "  extrator-qrcode-pdf-cli --json -r Boletos/ > codigos.json\n"
           "  extrator-qrcode-pdf-cli --csv Boletos/ > codigos.csv\n"
           "  extrator-qrcode-pdf-cli --codigos boleto.pdf | head -n 1\n"
           "  cat nota.pdf | extrator-qrcode-pdf-cli --codigos -\n"
           "\n"
           "No Windows, * e ? nos nomes de arquivo são expandidos pelo próprio programa.\n"
           "\n"
           "Com vários arquivos, a saída de erro traz uma linha por arquivo que falhou e o resumo do\n"
           "fim. Ctrl-C encerra a saída depois do último arquivo concluído (saída 130; 143 com SIGTERM).\n"
           "Saída 0 quando algum código foi encontrado, 1 quando nenhum, 2 quando algum arquivo\n"
           "falhou, uma subpasta foi ignorada, a saída não pôde ser escrita ou a linha de comando\n"
           "está errada.\n";
}

} // namespace extrator::cli
