// The Swiss QR-bill (Swiss Payment Standards, QR type SPC, version 02xx): one element per
// line at fixed positions, the creditor's IBAN, and a reference whose kind must agree with the
// kind of IBAN.
#include <vector>

#include "conteudo/digitos.hpp"
#include "conteudo/formatos.hpp"
#include "conteudo/leitores.hpp"

namespace extrator::conteudo {

namespace {

// Positions of the elements, counted from 0.
constexpr std::size_t IBAN = 3;
constexpr std::size_t CREDOR = 4;          // 7 lines: address type, name, 2 address lines, postcode, town, country
constexpr std::size_t VALOR = 18;
constexpr std::size_t MOEDA = 19;
constexpr std::size_t DEVEDOR = 20;        // 7 lines, as the creditor's
constexpr std::size_t TIPO_REFERENCIA = 27;
constexpr std::size_t REFERENCIA = 28;
constexpr std::size_t MENSAGEM = 29;
constexpr std::size_t FIM = 30;            // "EPD"
constexpr std::size_t INFORMACAO = 31;
constexpr std::size_t MAXIMO_DE_LINHAS = 34;  // two alternative procedures after the bill information

// Lines separated by LF or CR LF, as the standard allows both.
std::vector<std::string> linhas_de(std::string_view texto) {
    std::vector<std::string> linhas;
    while (true) {
        const auto lf = texto.find('\n');
        std::string_view linha = texto.substr(0, lf);
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        linhas.emplace_back(linha);
        if (lf == std::string_view::npos) break;
        texto.remove_prefix(lf + 1);
    }
    return linhas;
}

struct Endereco {
    std::string nome;
    std::string linha;  // the rest, on one line: "Rue du Lac 1268, 2501 Biel, CH"
};

// Structured (S: street, building number, postcode, town) or combined (K: two free lines).
Endereco endereco_em(const std::vector<std::string>& l, std::size_t i, Conteudo& c, const char* de_quem,
                     bool obrigatorio) {
    const std::string& tipo = l[i];
    Endereco e{l[i + 1], {}};
    std::vector<std::string> partes;
    const auto juntar = [](const std::string& a, const std::string& b) {
        return a.empty() ? b : b.empty() ? a : a + " " + b;
    };
    if (tipo == "K") {
        partes = {l[i + 2], l[i + 3]};
    } else {
        partes = {juntar(l[i + 2], l[i + 3]), juntar(l[i + 4], l[i + 5])};
    }
    partes.push_back(l[i + 6]);
    for (const auto& p : partes)
        if (!p.empty()) e.linha += (e.linha.empty() ? "" : ", ") + p;
    const bool vazio = tipo.empty() && e.nome.empty() && e.linha.empty();
    if (vazio && !obrigatorio) return e;
    if (tipo != "S" && tipo != "K")
        falhou(c, "estrutura", std::string("o tipo de endereço ") + de_quem + " \"" + tipo + "\" não é S nem K");
    if (e.nome.empty()) falhou(c, "estrutura", std::string("falta o nome ") + de_quem);
    if (l[i + 6].size() != 2) falhou(c, "estrutura", std::string("o país ") + de_quem + " não tem duas letras");
    return e;
}

// A QR-IBAN has an institution id of 30000 to 31999 in positions 5 to 9: it takes QR
// references only, and an ordinary IBAN never takes one.
bool e_qr_iban(std::string_view iban) {
    if (iban.size() != 21) return false;
    const std::string_view iid = iban.substr(4, 5);
    return iid >= "30000" && iid <= "31999";
}

void ler_iban(Conteudo& c, const std::string& iban) {
    adicionar_campo(c, "iban", "IBAN", iban, em_grupos(iban, 4));
    if (iban.size() != 21 || (!iban.starts_with("CH") && !iban.starts_with("LI"))) {
        falhou(c, "IBAN", "o IBAN " + iban + " não é suíço nem do Liechtenstein (CH ou LI, 21 caracteres)");
        return;
    }
    verificar(c, "IBAN", iban_confere(iban), "o IBAN " + em_grupos(iban, 4) + " não confere (módulo 97)");
}

void ler_referencia(Conteudo& c, const std::string& tipo, const std::string& ref, bool qr_iban) {
    adicionar_campo(c, "tipo_referencia", "Tipo de referência", tipo);
    if (tipo == "QRR") {
        adicionar_campo(c, "referencia", "Referência", ref, referencia_qr_formatada(ref));
        bool forma = ref.size() == 27;
        for (char d : ref) forma = forma && d >= '0' && d <= '9';
        if (!forma) {
            falhou(c, "referência", "a referência QR \"" + ref + "\" não tem 27 dígitos");
        } else {
            const int dv = *digito_mod10_recursivo(std::string_view(ref).substr(0, 26));
            verificar(c, "referência", dv == ref[26] - '0',
                      "o dígito verificador da referência QR não confere: a referência traz " +
                          std::string(1, ref[26]) + ", o calculado é " + std::to_string(dv));
        }
        verificar(c, "referência", qr_iban, "uma referência QR (QRR) exige um QR-IBAN, e o IBAN é comum");
    } else if (tipo == "SCOR") {
        adicionar_campo(c, "referencia", "Referência", ref, em_grupos(ref, 4));
        verificar(c, "referência", referencia_rf_confere(ref),
                  "a referência do credor " + ref + " não confere (ISO 11649)");
        verificar(c, "referência", !qr_iban, "um QR-IBAN só aceita referência QR (QRR), e a referência é SCOR");
    } else if (tipo == "NON") {
        verificar(c, "referência", ref.empty(), "o tipo de referência é NON, mas há uma referência: " + ref);
        verificar(c, "referência", !qr_iban, "um QR-IBAN só aceita referência QR (QRR), e não há referência");
    } else {
        falhou(c, "referência", "o tipo de referência \"" + tipo + "\" não é QRR, SCOR nem NON");
    }
}

void ler_linhas(Conteudo& c, const std::vector<std::string>& l) {
    if (l[1].size() != 4 || !l[1].starts_with("02"))
        falhou(c, "estrutura", "a versão \"" + l[1] + "\" não é 02xx");
    if (l[2] != "1") falhou(c, "estrutura", "a codificação \"" + l[2] + "\" não é 1 (UTF-8)");
    if (l[FIM] != "EPD") falhou(c, "estrutura", "o elemento 31 não é o fim dos dados (EPD)");
    if (l.size() > MAXIMO_DE_LINHAS) falhou(c, "estrutura", "há linhas demais depois do fim dos dados");

    ler_iban(c, l[IBAN]);
    const Endereco credor = endereco_em(l, CREDOR, c, "do credor", true);
    adicionar_campo(c, "credor", "Credor", credor.nome);
    if (!credor.linha.empty()) adicionar_campo(c, "credor_endereco", "Endereço do credor", credor.linha);

    const std::string& valor = l[VALOR];
    if (!valor.empty()) {
        if (const auto normalizado = decimal_normalizado(valor, 9))
            adicionar_campo(c, "valor", "Valor", *normalizado, valor_com_milhares(*normalizado, ' '));
        else
            falhou(c, "valor", "o valor \"" + valor + "\" não é um número como 1949.75");
    }
    const std::string& moeda = l[MOEDA];
    adicionar_campo(c, "moeda", "Moeda", moeda);
    verificar(c, "moeda", moeda == "CHF" || moeda == "EUR", "a moeda \"" + moeda + "\" não é CHF nem EUR");

    const Endereco devedor = endereco_em(l, DEVEDOR, c, "do devedor", false);
    if (!devedor.nome.empty()) adicionar_campo(c, "devedor", "Devedor", devedor.nome);
    if (!devedor.linha.empty()) adicionar_campo(c, "devedor_endereco", "Endereço do devedor", devedor.linha);

    ler_referencia(c, l[TIPO_REFERENCIA], l[REFERENCIA], e_qr_iban(l[IBAN]));
    if (!l[MENSAGEM].empty()) adicionar_campo(c, "mensagem", "Mensagem", l[MENSAGEM]);
    if (l.size() > INFORMACAO && !l[INFORMACAO].empty())
        adicionar_campo(c, "informacao_cobranca", "Informação de cobrança", l[INFORMACAO]);
}

} // namespace

std::optional<Conteudo> ler_qrbill(std::string_view texto) {
    auto linhas = linhas_de(texto);
    if (linhas[0] != "SPC") return std::nullopt;
    Conteudo c;
    c.tipo = Tipo::qrbill;
    if (linhas.size() <= FIM) {
        falhou(c, "estrutura",
               "o código tem " + std::to_string(linhas.size()) + " linhas, e um QR-bill tem ao menos 31");
        return c;
    }
    ler_linhas(c, linhas);
    return c;
}

} // namespace extrator::conteudo
