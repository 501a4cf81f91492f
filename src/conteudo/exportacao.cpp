#include "conteudo/exportacao.hpp"

#include "conteudo/apresentacao.hpp"
#include "plataforma/json.hpp"

namespace extrator::conteudo {

using plataforma::json_texto;

std::string conteudo_em_json(const Conteudo& c, PresencaDoRecebedor recebedor) {
    const auto valido = c.valido();
    std::string out = "{\"tipo\": " + json_texto(nome_do_tipo(c.tipo)) +
                      ", \"valido\": " + (valido ? (*valido ? "true" : "false") : "null") + ", \"problemas\": [";
    const auto problemas = c.problemas();
    for (std::size_t i = 0; i < problemas.size(); ++i) out += (i ? ", " : "") + json_texto(problemas[i]);
    out += "], \"campos\": {";
    bool primeiro = true;
    const auto membro = [&](std::string_view chave, std::string_view valor) {
        out += (primeiro ? "" : ", ") + json_texto(chave) + ": " + json_texto(valor);
        primeiro = false;
    };
    for (const auto& campo : c.campos) membro(campo.chave, campo.valor);
    if (recebedor != PresencaDoRecebedor::sem_como_dizer)
        membro("recebedor_no_documento", recebedor == PresencaDoRecebedor::aparece ? "sim" : "não");
    return out + "}}";
}

ColunasCsv colunas_csv(const Conteudo& c, PresencaDoRecebedor recebedor) {
    const auto valido = c.valido();
    return {std::string(nome_do_tipo(c.tipo)), valido ? (*valido ? "true" : "false") : "", descricao(c, recebedor)};
}

} // namespace extrator::conteudo
