#include "scan/relatorio.hpp"

#include <cstdio>

namespace extrator {

std::vector<std::string> linhas_do_relatorio(const std::vector<QRCodeResult>& resultados) {
    std::vector<std::string> linhas{"", "=== QRCode(s) encontrado(s) ==="};
    // Two heading lines plus five per record: three records make 17 entries.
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

// Texts are UTF-8 already; only the characters JSON reserves are escaped.
std::string json_texto(const std::string& s) {
    std::string out = "\"";
    // Unsigned matters: where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the
    // `< 0x20` test and be escaped.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

} // namespace

std::string resultados_em_json(const std::vector<QRCodeResult>& resultados) {
    std::string out = "[";
    for (std::size_t i = 0; i < resultados.size(); ++i) {
        const auto& r = resultados[i];
        out += i ? ",\n " : "\n ";
        out += "{\"pagina\": " + std::to_string(r.pagina) + ", \"origem\": " + json_texto(r.origem) +
               ", \"texto\": " + json_texto(r.texto) + "}";
    }
    return out + (resultados.empty() ? "]" : "\n]");
}

std::vector<std::string> linhas_do_erro(const plataforma::Falha& falha) {
    return {"ERRO DURANTE O PROCESSAMENTO:", falha.mensagem, falha.diagnostico};
}

std::string erro_em_json(const plataforma::Falha& falha) {
    return "{\"erro\": {\"mensagem\": " + json_texto(falha.mensagem) + ", \"tipo\": " + json_texto(falha.tipo) +
           ", \"diagnostico\": " + json_texto(falha.diagnostico) + "}}";
}

} // namespace extrator
