#include "conteudo/recebedor.hpp"

#include <array>
#include <set>
#include <vector>

#include "plataforma/utf8.hpp"

namespace extrator::conteudo {

namespace {

// Latin-1's letters from U+00C0 and Latin Extended-A (U+0100–U+017F) without their marks, one
// capital each; '*' marks the few that are two letters, ' ' the two signs among them.
constexpr std::string_view LATIN1 = "AAAAAA*CEEEEIIIIDNOOOOO OUUUUY**AAAAAA*CEEEEIIIIDNOOOOO OUUUUY*Y";
constexpr std::string_view LATIN_A =
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIII**JJKKKLLLLLLLLLLNNNNNNNNNOOOO"
    "OO**RRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
static_assert(LATIN1.size() == 0x100 - 0xC0 && LATIN_A.size() == 0x180 - 0x100);

// The letters a code point stands for, "" for a mark to drop, " " for a word break.
std::string_view letras_de(char32_t c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        static constexpr std::string_view ASCII = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        return ASCII.substr(c <= '9' ? c - '0' : c - 'A' + 10, 1);
    }
    if (c >= 0x300 && c <= 0x36F) return "";
    switch (c) {
    case 0xC6: case 0xE6: return "AE";
    case 0xDE: case 0xFE: return "TH";
    case 0xDF: return "SS";
    case 0x132: case 0x133: return "IJ";
    case 0x152: case 0x153: return "OE";
    case 0xFB00: return "FF";
    case 0xFB01: return "FI";
    case 0xFB02: return "FL";
    case 0xFB03: return "FFI";
    case 0xFB04: return "FFL";
    case 0xFB05: case 0xFB06: return "ST";
    default: break;
    }
    if (c >= 0xC0 && c <= 0xFF) return LATIN1.substr(c - 0xC0, 1);
    if (c >= 0x100 && c <= 0x17F) return LATIN_A.substr(c - 0x100, 1);
    return " ";
}

std::vector<std::string> palavras(std::string_view comparavel) {
    std::vector<std::string> lista;
    while (!comparavel.empty()) {
        const auto espaco = comparavel.find(' ');
        lista.emplace_back(comparavel.substr(0, espaco));
        if (espaco == std::string_view::npos) break;
        comparavel.remove_prefix(espaco + 1);
    }
    return lista;
}

// Words that say nothing of whose name it is: company forms and the words of trade any name
// may carry, and the printed words of every boleto ("Local de pagamento", "Banco",
// "Beneficiário"), which a forged receiver would otherwise find on any page.
bool palavra_comum(std::string_view p) {
    static const std::set<std::string_view> COMUNS{
        "LTDA", "LIMITADA", "EIRELI", "EPP", "MEI", "SLU", "CIA", "COMPANHIA", "SOCIEDADE", "ANONIMA",
        "DOS", "DAS", "COM", "PARA", "POR", "COMERCIO", "SERVICO", "SERVICOS", "INDUSTRIA", "GRUPO",
        "PAGAMENTO", "PAGAMENTOS", "BANCO", "INSTITUICAO", "BENEFICIARIO", "PAGADOR", "CEDENTE",
        "SACADO", "DOCUMENTO", "VENCIMENTO", "VALOR", "AGENCIA", "CODIGO", "NUMERO", "DATA"};
    return COMUNS.contains(p);
}

// Whether the page's text reads as a bill's: a font without a map to Unicode gives MuPDF
// letters that are not the ones drawn, in which no name would be found; only a page that shows
// one of the words every Brazilian bill or invoice prints is one where a missing name means
// something.
bool texto_de_cobranca(const std::set<std::string_view>& palavras_da_pagina) {
    static constexpr std::array<std::string_view, 16> DE_COBRANCA{
        "CNPJ", "CPF", "PIX", "VALOR", "VENCIMENTO", "PAGAMENTO", "PAGADOR", "BENEFICIARIO", "CEDENTE",
        "SACADO", "TOTAL", "FATURA", "BOLETO", "COBRANCA", "PAGUE", "PAGAR"};
    for (const auto p : DE_COBRANCA)
        if (palavras_da_pagina.contains(p)) return true;
    return false;
}

bool tem_letra(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

std::size_t caracteres(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char b : s)
        if ((b & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace

std::string texto_comparavel(std::string_view texto) {
    std::string out;
    bool quebra = false;
    for (std::size_t i = 0; i < texto.size();) {
        std::string_view letras = " ";
        if (const auto c = plataforma::ler_codigo_utf8(texto, i))
            letras = letras_de(*c);
        else
            ++i;
        if (letras == " ") {
            quebra = !out.empty();
            continue;
        }
        if (letras.empty()) continue;
        if (quebra) out += ' ';
        quebra = false;
        out += letras;
    }
    return out;
}

PresencaDoRecebedor nome_no_texto(std::string_view nome, std::string_view texto) {
    const std::vector<std::string> do_nome = palavras(texto_comparavel(nome));
    // The BR Code allows 25 characters: a name that fills them may have been cut mid-word.
    const bool cortado = caracteres(nome) >= 25;
    std::vector<std::string> significativas;
    for (const auto& p : do_nome)
        if (p.size() >= 3 && tem_letra(p) && !palavra_comum(p)) significativas.push_back(p);
    if (significativas.empty()) return PresencaDoRecebedor::sem_como_dizer;

    const std::vector<std::string> da_pagina = palavras(texto_comparavel(texto));
    std::string juntas;
    for (const auto& p : da_pagina) juntas += p;
    const std::set<std::string_view> inteiras(da_pagina.begin(), da_pagina.end());
    const std::string& ultima = do_nome.back();
    for (const auto& p : significativas) {
        if (p.size() >= 4 ? juntas.find(p) != std::string::npos : inteiras.contains(p))
            return PresencaDoRecebedor::aparece;
        if (cortado && p == ultima)
            for (const auto& q : da_pagina)
                if (q.starts_with(p)) return PresencaDoRecebedor::aparece;
    }
    return texto_de_cobranca(inteiras) ? PresencaDoRecebedor::nao_aparece : PresencaDoRecebedor::sem_como_dizer;
}

PresencaDoRecebedor recebedor_no_texto(const Conteudo& conteudo, std::string_view texto_da_pagina) {
    if (conteudo.tipo != Tipo::pix) return PresencaDoRecebedor::sem_como_dizer;
    const Campo* nome = conteudo.campo("recebedor");
    if (!nome) return PresencaDoRecebedor::sem_como_dizer;
    return nome_no_texto(nome->valor, texto_da_pagina);
}

} // namespace extrator::conteudo
