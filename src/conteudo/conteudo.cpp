#include "conteudo/conteudo.hpp"

#include "conteudo/endereco.hpp"
#include "conteudo/leitores.hpp"

namespace extrator::conteudo {

std::string_view nome_do_tipo(Tipo tipo) {
    switch (tipo) {
    case Tipo::pix: return "pix";
    case Tipo::nfe: return "nfe";
    case Tipo::nfce: return "nfce";
    case Tipo::cte: return "cte";
    case Tipo::mdfe: return "mdfe";
    case Tipo::bpe: return "bpe";
    case Tipo::qrbill: return "qrbill";
    case Tipo::url: return "url";
    case Tipo::texto: return "texto";
    }
    return "texto";
}

std::optional<bool> Conteudo::valido() const {
    if (verificacoes.empty()) return std::nullopt;
    for (const auto& v : verificacoes)
        if (!v.confere) return false;
    return true;
}

std::vector<std::string> Conteudo::problemas() const {
    std::vector<std::string> lista;
    for (const auto& v : verificacoes)
        if (!v.confere) lista.push_back(v.problema);
    return lista;
}

const Campo* Conteudo::campo(std::string_view chave) const {
    for (const auto& c : campos)
        if (c.chave == chave) return &c;
    return nullptr;
}

Conteudo analisar(std::string_view texto) {
    if (auto c = ler_pix(texto)) return std::move(*c);
    if (auto c = ler_qrbill(texto)) return std::move(*c);
    if (auto c = ler_documento_fiscal(texto)) return std::move(*c);
    Conteudo c;
    if (const auto endereco = ler_endereco(texto)) {
        c.tipo = Tipo::url;
        adicionar_campo(c, "host", "Servidor", endereco->host);
    }
    return c;
}

} // namespace extrator::conteudo
