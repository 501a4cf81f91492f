#include "busca/relatorio.hpp"

#include "conteudo/exportacao.hpp"
#include "plataforma/json.hpp"

namespace extrator {

std::vector<std::string> linhas_do_relatorio(const std::vector<QRCodeResult>& resultados) {
    std::vector<std::string> linhas{"", "=== QRCode(s) encontrado(s) ==="};
    linhas.reserve(2 + 5 * resultados.size());
    for (const auto& r : resultados) {
        linhas.push_back("Página: " + std::to_string(r.pagina));
        linhas.push_back("Origem: " + r.origem);
        linhas.push_back("Conteúdo:");
        linhas.push_back(r.texto);
        linhas.push_back(std::string(60, '-'));
    }
    return linhas;
}

namespace {

using plataforma::json_texto;

std::string registro_em_json(const QRCodeResult& r, const ConteudoDoResultado* c) {
    return "{\"pagina\": " + std::to_string(r.pagina) + ", \"origem\": " + json_texto(r.origem) +
           ", \"texto\": " + json_texto(r.texto) +
           (c != nullptr ? ", \"conteudo\": " + conteudo::conteudo_em_json(c->conteudo, c->recebedor) : "") + "}";
}

// The records as a JSON array, one per line, each line starting with `recuo`; each with its
// content when `conteudos` holds one a record.
std::string registros_em_json(const std::vector<QRCodeResult>& resultados, const std::string& recuo,
                              const std::string& recuo_do_fim, const std::vector<ConteudoDoResultado>& conteudos = {}) {
    const bool com_conteudo = conteudos.size() == resultados.size();
    std::string out = "[";
    for (std::size_t i = 0; i < resultados.size(); ++i) {
        out += i ? ",\n" : "\n";
        out += recuo + registro_em_json(resultados[i], com_conteudo ? &conteudos[i] : nullptr);
    }
    return out + (resultados.empty() ? "]" : "\n" + recuo_do_fim + "]");
}

std::string objeto_do_erro(const plataforma::Falha& falha) {
    return "{\"mensagem\": " + json_texto(falha.mensagem) + ", \"tipo\": " + json_texto(falha.tipo) +
           ", \"diagnostico\": " + json_texto(falha.diagnostico) + "}";
}

} // namespace

std::vector<std::string> linhas_do_erro(const plataforma::Falha& falha) {
    return {"ERRO DURANTE O PROCESSAMENTO:", falha.mensagem, falha.diagnostico};
}

std::string arquivo_em_json(const RelatorioDeArquivo& relatorio) {
    std::string out = "{\"arquivo\": " + json_texto(relatorio.arquivo) +
                      ", \"resultados\": " + registros_em_json(relatorio.resultados, "  ", " ", relatorio.conteudos);
    if (relatorio.falha) out += ", \"erro\": " + objeto_do_erro(*relatorio.falha);
    return out + "}";
}

} // namespace extrator
