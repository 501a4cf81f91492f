#include "conteudo/apresentacao.hpp"

namespace extrator::conteudo {

namespace {

constexpr std::string_view SEPARADOR = " · ";

std::string exibicao(const Conteudo& c, std::string_view chave) {
    const Campo* campo = c.campo(chave);
    return campo ? campo->exibicao : std::string();
}

std::string valor_de(const Conteudo& c, std::string_view chave) {
    const Campo* campo = c.campo(chave);
    return campo ? campo->valor : std::string();
}

std::string juntar(const std::vector<std::string>& partes) {
    std::string out;
    for (const auto& p : partes) {
        if (p.empty()) continue;
        if (!out.empty()) out += SEPARADOR;
        out += p;
    }
    return out;
}

std::string resumo_do_documento_fiscal(const Conteudo& c) {
    std::string emitente;
    if (c.campo("cpf"))
        emitente = "CPF " + exibicao(c, "cpf");
    else if (c.campo("cnpj"))
        emitente = "CNPJ " + exibicao(c, "cnpj");
    const std::string numero = exibicao(c, "numero");
    const std::string serie = exibicao(c, "serie");
    return juntar({nome_do_documento(c), exibicao(c, "uf"), emitente, numero.empty() ? "" : "nº " + numero,
                   serie.empty() ? "" : "série " + serie,
                   valor_de(c, "ambiente") == "homologacao" ? "homologação" : ""});
}

// The failed checks' names, each once, in the order they were made.
std::string checagens_que_falharam(const Conteudo& c) {
    std::vector<std::string> nomes;
    for (const auto& v : c.verificacoes) {
        if (v.confere) continue;
        bool visto = false;
        for (const auto& n : nomes) visto = visto || n == v.nome;
        if (!visto) nomes.push_back(v.nome);
    }
    std::string out;
    for (const auto& n : nomes) out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::string com_maiuscula(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

} // namespace

std::string nome_do_documento(const Conteudo& c) {
    switch (c.tipo) {
    case Tipo::pix: return "PIX";
    case Tipo::nfe: return "NF-e";
    case Tipo::nfce: return "NFC-e";
    case Tipo::cte: return valor_de(c, "modelo") == "67" ? "CT-e OS" : "CT-e";
    case Tipo::mdfe: return "MDF-e";
    case Tipo::bpe: return "BP-e";
    case Tipo::qrbill: return "QR-bill";
    case Tipo::url: return "Link";
    case Tipo::texto: return "Texto";
    }
    return "Texto";
}

std::string resumo(const Conteudo& c) {
    switch (c.tipo) {
    case Tipo::pix:
        return juntar({"PIX", exibicao(c, "recebedor"), exibicao(c, "cidade"),
                       c.campo("valor") ? exibicao(c, "valor") : "",
                       c.valido() == true ? "verificado" : ""});
    case Tipo::qrbill: {
        const std::string valor = exibicao(c, "valor");
        const std::string moeda = exibicao(c, "moeda");
        return juntar({"QR-bill", valor.empty() ? moeda : moeda + " " + valor, exibicao(c, "credor")});
    }
    case Tipo::url: return juntar({"Link", exibicao(c, "host")});
    case Tipo::texto: return "Texto";
    default: return resumo_do_documento_fiscal(c);
    }
}

std::string aviso(const Conteudo& c) {
    if (c.valido() != false) return {};
    const std::string quais = " não confere (" + checagens_que_falharam(c) + "); ";
    if (c.tipo == Tipo::pix)
        return "Atenção: o código PIX" + quais + "não pague sem confirmar com quem o enviou.";
    if (c.tipo == Tipo::qrbill) return "Atenção: o QR-bill" + quais + "não pague sem confirmar com quem o enviou.";
    const bool feminino = c.tipo == Tipo::nfe || c.tipo == Tipo::nfce;
    return std::string("Atenção: o código ") + (feminino ? "da " : "do ") + nome_do_documento(c) + quais +
           "consulte a chave de acesso no portal da Fazenda antes de confiar no documento.";
}

std::string descricao(const Conteudo& c, PresencaDoRecebedor recebedor) {
    std::string out = aviso(c);
    if (!out.empty()) out += ' ';
    out += resumo(c);
    if (recebedor == PresencaDoRecebedor::nao_aparece) {
        out += SEPARADOR;
        out += PISTA_RECEBEDOR_AUSENTE;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> linhas_de_detalhe(const Conteudo& c,
                                                                   PresencaDoRecebedor recebedor) {
    std::vector<std::pair<std::string, std::string>> linhas{{"Tipo", nome_do_documento(c)}};
    for (const auto& campo : c.campos) linhas.emplace_back(campo.rotulo, campo.exibicao);
    for (const auto& v : c.verificacoes)
        linhas.emplace_back("Verificação (" + v.nome + ")", v.confere ? "confere" : com_maiuscula(v.problema));
    if (recebedor == PresencaDoRecebedor::aparece)
        linhas.emplace_back("Recebedor no documento", "aparece no texto da página");
    else if (recebedor == PresencaDoRecebedor::nao_aparece)
        linhas.emplace_back("Recebedor no documento",
                            "não aparece no texto da página: confira a quem o PIX paga antes de pagar");
    return linhas;
}

std::string detalhes(const Conteudo& c, PresencaDoRecebedor recebedor) {
    std::string out = aviso(c);
    if (!out.empty()) out += '\n';
    for (const auto& [rotulo, valor] : linhas_de_detalhe(c, recebedor)) out += rotulo + ": " + valor + '\n';
    return out;
}

} // namespace extrator::conteudo
