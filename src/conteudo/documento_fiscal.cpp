// The QR codes of Brazil's electronic tax documents: an address of a state's portal that
// carries the document's 44-character access key, whose fields and mod-11 digit say which
// document it is and whether the key was copied whole.
#include <array>

#include "conteudo/digitos.hpp"
#include "conteudo/endereco.hpp"
#include "conteudo/formatos.hpp"
#include "conteudo/leitores.hpp"

namespace extrator::conteudo {

namespace {

struct Modelo {
    std::string_view numero;
    Tipo tipo;
    std::string_view nome;
};

constexpr std::array<Modelo, 6> MODELOS{{
    {"55", Tipo::nfe, "NF-e"},
    {"65", Tipo::nfce, "NFC-e"},
    {"57", Tipo::cte, "CT-e"},
    {"67", Tipo::cte, "CT-e OS"},
    {"58", Tipo::mdfe, "MDF-e"},
    {"63", Tipo::bpe, "BP-e"},
}};

const Modelo* modelo_de(std::string_view numero) {
    for (const auto& m : MODELOS)
        if (m.numero == numero) return &m;
    return nullptr;
}

// The IBGE codes of the states, as cUF carries them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> UFS{{
    {"11", "RO"}, {"12", "AC"}, {"13", "AM"}, {"14", "RR"}, {"15", "PA"}, {"16", "AP"}, {"17", "TO"},
    {"21", "MA"}, {"22", "PI"}, {"23", "CE"}, {"24", "RN"}, {"25", "PB"}, {"26", "PE"}, {"27", "AL"},
    {"28", "SE"}, {"29", "BA"}, {"31", "MG"}, {"32", "ES"}, {"33", "RJ"}, {"35", "SP"}, {"41", "PR"},
    {"42", "SC"}, {"43", "RS"}, {"50", "MS"}, {"51", "MT"}, {"52", "GO"}, {"53", "DF"},
}};

std::string_view sigla_da_uf(std::string_view codigo) {
    for (const auto& [c, sigla] : UFS)
        if (c == codigo) return sigla;
    return {};
}

std::string_view tipo_de_emissao(char t) {
    switch (t) {
    case '1': return "normal";
    case '2': return "contingência FS-IA";
    case '3': return "contingência SCAN";
    case '4': return "contingência EPEC";
    case '5': return "contingência FS-DA";
    case '6': return "contingência SVC-AN";
    case '7': return "contingência SVC-RS";
    case '8': return "contingência SVC-SP";
    case '9': return "contingência off-line";
    default: return {};
    }
}

bool digito(char c) { return c >= '0' && c <= '9'; }
bool digito_ou_maiuscula(char c) { return digito(c) || (c >= 'A' && c <= 'Z'); }

// Where the key came from: which parameter, and which kinds that parameter may carry.
struct Origem {
    std::string chave;
    std::string parametro;  // "chNFe", "p", ...
    Tipo tipo;              // the kind the parameter names, until the key's model says better
    std::optional<std::string> ambiente;
};

// The parameters of a document's code: chNFe, chCTe, chMDFe, chBPe, or NFC-e's p, whose
// fields are separated by '|' and begin with the key and the QR version; tpAmb follows the
// version in p, and is a parameter of its own otherwise.
std::optional<Origem> origem_da_chave(const std::vector<Parametro>& lista) {
    static constexpr std::array<std::pair<std::string_view, Tipo>, 4> NOMES{{
        {"chNFe", Tipo::nfe}, {"chCTe", Tipo::cte}, {"chMDFe", Tipo::mdfe}, {"chBPe", Tipo::bpe}}};
    std::optional<std::string> tp_amb;
    if (const Parametro* t = parametro(lista, "tpAmb")) tp_amb = t->valor;
    for (const auto& [nome, tipo] : NOMES)
        if (const Parametro* p = parametro(lista, nome)) return Origem{p->valor, std::string(nome), tipo, tp_amb};
    const Parametro* p = parametro(lista, "p");
    if (!p) return std::nullopt;
    const std::string& v = p->valor;
    const auto barra = v.find('|');
    // "p" is a common name: only a first field that looks like a key makes this an NFC-e.
    if (barra == std::string::npos || barra < 30 || barra > 60) return std::nullopt;
    for (std::size_t i = 0; i < barra; ++i)
        if (!digito_ou_maiuscula(v[i])) return std::nullopt;
    Origem o{v.substr(0, barra), "p", Tipo::nfce, std::nullopt};
    const auto segunda = v.find('|', barra + 1);
    if (segunda != std::string::npos) o.ambiente = v.substr(segunda + 1, v.find('|', segunda + 1) - segunda - 1);
    return o;
}

bool parametro_aceita(std::string_view parametro, const Modelo& m) {
    if (parametro == "chNFe") return m.numero == "55" || m.numero == "65";
    if (parametro == "p") return m.numero == "65";
    if (parametro == "chCTe") return m.numero == "57" || m.numero == "67";
    if (parametro == "chMDFe") return m.numero == "58";
    return m.numero == "63";
}

bool forma_de_chave(std::string_view k) {
    if (k.size() != 44) return false;
    for (std::size_t i = 0; i < 44; ++i) {
        // Since 2026 a CNPJ may carry letters in its first twelve characters.
        if (i >= 6 && i < 18 ? !digito_ou_maiuscula(k[i]) : !digito(k[i])) return false;
    }
    return true;
}

void ler_chave(Conteudo& c, const Origem& origem) {
    const std::string& k = origem.chave;
    adicionar_campo(c, "chave", "Chave de acesso", k, em_grupos(k, 4));
    if (!forma_de_chave(k)) {
        falhou(c, "chave de acesso",
               k.size() != 44 ? "a chave de acesso tem " + std::to_string(k.size()) + " caracteres, e não 44"
                              : "a chave de acesso tem caracteres fora do lugar (só o CNPJ pode ter letras)");
        return;
    }
    const int dv = *digito_da_chave_de_acesso(std::string_view(k).substr(0, 43));
    verificar(c, "dígito verificador", dv == k[43] - '0',
              std::string("o dígito verificador da chave não confere: a chave traz ") + k[43] + ", o calculado é " +
                  std::to_string(dv));

    const std::string modelo = k.substr(20, 2);
    const Modelo* m = modelo_de(modelo);
    if (m) {
        c.tipo = m->tipo;
        adicionar_campo(c, "modelo", "Modelo", modelo, modelo + " (" + std::string(m->nome) + ")");
        verificar(c, "modelo", parametro_aceita(origem.parametro, *m),
                  "a chave é de um documento de modelo " + modelo + " (" + std::string(m->nome) +
                      "), mas o endereço a traz em " + origem.parametro);
    } else {
        adicionar_campo(c, "modelo", "Modelo", modelo);
        falhou(c, "modelo", "o modelo " + modelo + " da chave não é de nenhum documento fiscal eletrônico");
    }

    const std::string uf = k.substr(0, 2);
    const std::string_view sigla = sigla_da_uf(uf);
    adicionar_campo(c, "uf", "UF", sigla.empty() ? uf : std::string(sigla));
    verificar(c, "UF", !sigla.empty(), "o código de UF " + uf + " da chave não é de nenhum estado");

    const std::string ano = "20" + k.substr(2, 2);
    const std::string mes = k.substr(4, 2);
    adicionar_campo(c, "emissao", "Emissão (mês/ano)", ano + "-" + mes, mes + "/" + ano);
    verificar(c, "data", mes >= "01" && mes <= "12", "o mês " + mes + " da chave não existe");

    const std::string emitente = k.substr(6, 14);
    const std::string cpf = emitente.substr(3);
    if (cnpj_valido(emitente)) {
        adicionar_campo(c, "cnpj", "CNPJ do emitente", emitente, cnpj_formatado(emitente));
        conferiu(c, "CNPJ do emitente");
    } else if (emitente.starts_with("000") && cpf_valido(cpf)) {
        // An issuer without CNPJ (a rural producer) puts its CPF there, after three zeros.
        adicionar_campo(c, "cpf", "CPF do emitente", cpf, cpf_formatado(cpf));
        conferiu(c, "CPF do emitente");
    } else {
        adicionar_campo(c, "cnpj", "CNPJ do emitente", emitente, cnpj_formatado(emitente));
        falhou(c, "CNPJ do emitente",
               "o CNPJ do emitente " + cnpj_formatado(emitente) + " tem os dígitos verificadores errados");
    }

    const std::string serie = sem_zeros_a_esquerda(k.substr(22, 3));
    adicionar_campo(c, "serie", "Série", serie);
    const std::string numero = k.substr(25, 9);
    adicionar_campo(c, "numero", "Número", sem_zeros_a_esquerda(numero), digitos_com_milhares(numero));

    const char emissao = k[34];
    const std::string_view como = tipo_de_emissao(emissao);
    adicionar_campo(c, "tipo_emissao", "Tipo de emissão", std::string(1, emissao),
                    como.empty() ? std::string(1, emissao) : std::string(1, emissao) + " (" + std::string(como) + ")");
    verificar(c, "tipo de emissão", !como.empty(),
              std::string("o tipo de emissão ") + emissao + " da chave não existe");
    adicionar_campo(c, "codigo_numerico", "Código numérico", k.substr(35, 8));
    adicionar_campo(c, "digito", "Dígito verificador", k.substr(43, 1));
}

void ler_ambiente(Conteudo& c, const std::optional<std::string>& ambiente) {
    if (!ambiente) return;
    if (*ambiente == "1") {
        adicionar_campo(c, "ambiente", "Ambiente", "producao", "produção");
    } else if (*ambiente == "2") {
        adicionar_campo(c, "ambiente", "Ambiente", "homologacao", "homologação (teste, sem valor fiscal)");
    } else {
        adicionar_campo(c, "ambiente", "Ambiente", *ambiente);
        falhou(c, "ambiente", "o ambiente (tpAmb) \"" + *ambiente + "\" não é 1 (produção) nem 2 (homologação)");
    }
}

} // namespace

std::optional<Conteudo> ler_documento_fiscal(std::string_view texto) {
    const auto endereco = ler_endereco(texto);
    if (!endereco) return std::nullopt;
    const auto origem = origem_da_chave(parametros(endereco->consulta));
    if (!origem) return std::nullopt;
    Conteudo c;
    c.tipo = origem->tipo;
    ler_chave(c, *origem);
    ler_ambiente(c, origem->ambiente);
    adicionar_campo(c, "portal", "Portal", endereco->host);
    // Every state's portal, and the national ones, are under gov.br: a key shown elsewhere may
    // be a copy on a page made to look like one.
    const bool oficial = endereco->host == "gov.br" || endereco->host.ends_with(".gov.br");
    verificar(c, "portal", oficial, "o endereço leva a " + endereco->host + ", que não é um portal do governo (gov.br)");
    return c;
}

} // namespace extrator::conteudo
