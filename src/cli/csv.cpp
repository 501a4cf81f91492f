#include "cli/csv.hpp"

#include "cli/saida.hpp"

namespace extrator::cli {

namespace {

// A row's subject: the file's run and, on a row of a code, that code.
using Valor = std::string (*)(const RelatorioDeArquivo&, const QRCodeResult*);

// The columns, in order: a new column is one more entry here.
struct Coluna {
    const char* nome;
    Valor valor;
};

const Coluna COLUNAS[] = {
    {"arquivo", [](const RelatorioDeArquivo& r, const QRCodeResult*) { return r.arquivo; }},
    {"pagina", [](const RelatorioDeArquivo&, const QRCodeResult* c) { return c ? std::to_string(c->pagina) : std::string(); }},
    {"origem", [](const RelatorioDeArquivo&, const QRCodeResult* c) { return c ? c->origem : std::string(); }},
    {"texto", [](const RelatorioDeArquivo&, const QRCodeResult* c) { return c ? c->texto : std::string(); }},
    {"erro", [](const RelatorioDeArquivo& r, const QRCodeResult*) { return r.falha ? r.falha->mensagem : std::string(); }},
};

std::string campo(std::string_view texto) {
    if (texto.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(texto);
    std::string saida = "\"";
    for (const char c : texto) {
        if (c == '"') saida += '"';
        saida += c;
    }
    return saida + "\"";
}

std::string linha(const RelatorioDeArquivo& relatorio, const QRCodeResult* codigo, bool para_terminal) {
    std::vector<std::string> campos;
    for (const Coluna& coluna : COLUNAS) {
        std::string valor = coluna.valor(relatorio, codigo);
        campos.push_back(para_terminal ? escapar_controles(valor, true) : std::move(valor));
    }
    return linha_csv(campos);
}

} // namespace

std::string inicio_csv() {
    std::vector<std::string> nomes;
    for (const Coluna& coluna : COLUNAS) nomes.emplace_back(coluna.nome);
    return "\xEF\xBB\xBF" + linha_csv(nomes);
}

std::string linhas_csv(const RelatorioDeArquivo& relatorio, bool para_terminal) {
    if (relatorio.resultados.empty()) return linha(relatorio, nullptr, para_terminal);
    std::string linhas;
    for (const QRCodeResult& codigo : relatorio.resultados) linhas += linha(relatorio, &codigo, para_terminal);
    return linhas;
}

std::string linha_csv(const std::vector<std::string>& campos) {
    std::string saida;
    for (std::size_t i = 0; i < campos.size(); ++i) saida += (i ? ";" : "") + campo(campos[i]);
    return saida + "\r\n";
}

} // namespace extrator::cli
