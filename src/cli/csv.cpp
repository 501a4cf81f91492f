#include "cli/csv.hpp"

#include <optional>

#include "cli/saida.hpp"
#include "conteudo/exportacao.hpp"

namespace extrator::cli {

namespace {

// A row's subject: the file's run and, on a row of a code, that code and what it says.
using Valor = std::string (*)(const RelatorioDeArquivo&, const QRCodeResult*, const conteudo::ColunasCsv*);

// The columns, in order: a new column is one more entry here.
struct Coluna {
    const char* nome;
    Valor valor;
};

const Coluna COLUNAS[] = {
    {"arquivo", [](const RelatorioDeArquivo& r, const QRCodeResult*, const conteudo::ColunasCsv*) { return r.arquivo; }},
    {"pagina",
     [](const RelatorioDeArquivo&, const QRCodeResult* c, const conteudo::ColunasCsv*) {
         return c ? std::to_string(c->pagina) : std::string();
     }},
    {"origem",
     [](const RelatorioDeArquivo&, const QRCodeResult* c, const conteudo::ColunasCsv*) {
         return c ? c->origem : std::string();
     }},
    {"texto",
     [](const RelatorioDeArquivo&, const QRCodeResult* c, const conteudo::ColunasCsv*) {
         return c ? c->texto : std::string();
     }},
    {"erro",
     [](const RelatorioDeArquivo& r, const QRCodeResult*, const conteudo::ColunasCsv*) {
         return r.falha ? r.falha->mensagem : std::string();
     }},
    // What the code says, after the columns a first version of this file had.
    {"tipo",
     [](const RelatorioDeArquivo&, const QRCodeResult*, const conteudo::ColunasCsv* k) {
         return k ? k->tipo : std::string();
     }},
    {"valido",
     [](const RelatorioDeArquivo&, const QRCodeResult*, const conteudo::ColunasCsv* k) {
         return k ? k->valido : std::string();
     }},
    {"descricao",
     [](const RelatorioDeArquivo&, const QRCodeResult*, const conteudo::ColunasCsv* k) {
         return k ? k->descricao : std::string();
     }},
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

std::string linha(const RelatorioDeArquivo& relatorio, const QRCodeResult* codigo, const ConteudoDoResultado* lido,
                  bool para_terminal) {
    std::optional<conteudo::ColunasCsv> colunas;
    if (lido != nullptr) colunas = conteudo::colunas_csv(lido->conteudo, lido->recebedor);
    std::vector<std::string> campos;
    for (const Coluna& coluna : COLUNAS) {
        std::string valor = coluna.valor(relatorio, codigo, colunas ? &*colunas : nullptr);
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
    if (relatorio.resultados.empty()) return linha(relatorio, nullptr, nullptr, para_terminal);
    const bool com_conteudo = relatorio.conteudos.size() == relatorio.resultados.size();
    std::string linhas;
    for (std::size_t i = 0; i < relatorio.resultados.size(); ++i)
        linhas += linha(relatorio, &relatorio.resultados[i], com_conteudo ? &relatorio.conteudos[i] : nullptr,
                        para_terminal);
    return linhas;
}

std::string linha_csv(const std::vector<std::string>& campos) {
    std::string saida;
    for (std::size_t i = 0; i < campos.size(); ++i) saida += (i ? ";" : "") + campo(campos[i]);
    return saida + "\r\n";
}

} // namespace extrator::cli
