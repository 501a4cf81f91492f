#include "conteudo/apoio_conteudo.hpp"

#include <array>
#include <cstdio>
#include <cstdint>

namespace extrator::teste {

std::string crc_independente(std::string_view bytes) {
    static const auto tabela = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            std::uint16_t r = static_cast<std::uint16_t>(i << 8);
            for (int b = 0; b < 8; ++b) r = static_cast<std::uint16_t>(r & 0x8000 ? (r << 1) ^ 0x1021 : r << 1);
            t[i] = r;
        }
        return t;
    }();
    std::uint16_t crc = 0xFFFF;
    for (unsigned char c : bytes) crc = static_cast<std::uint16_t>((crc << 8) ^ tabela[((crc >> 8) ^ c) & 0xFF]);
    char s[8];
    std::snprintf(s, sizeof s, "%04X", unsigned(crc));
    return s;
}

namespace {

int dv_receita(int soma) { return soma % 11 < 2 ? 0 : 11 - soma % 11; }

} // namespace

bool cpf_independente(std::string_view cpf) {
    if (cpf.size() != 11) return false;
    for (char c : cpf)
        if (c < '0' || c > '9') return false;
    if (std::string(11, cpf[0]) == cpf) return false;
    static constexpr int P1[9] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int P2[10] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    int s1 = 0, s2 = 0;
    for (int i = 0; i < 9; ++i) s1 += (cpf[i] - '0') * P1[i];
    for (int i = 0; i < 10; ++i) s2 += (cpf[i] - '0') * P2[i];
    return dv_receita(s1) == cpf[9] - '0' && dv_receita(s2) == cpf[10] - '0';
}

bool cnpj_independente(std::string_view cnpj) {
    if (cnpj.size() != 14 || cnpj == "00000000000000") return false;
    static constexpr int P1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int P2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    for (int i = 0; i < 14; ++i) {
        const char c = cnpj[i];
        const bool ok = (c >= '0' && c <= '9') || (i < 12 && c >= 'A' && c <= 'Z');
        if (!ok) return false;
    }
    int s1 = 0, s2 = 0;
    for (int i = 0; i < 12; ++i) s1 += (cnpj[i] - 48) * P1[i];
    for (int i = 0; i < 13; ++i) s2 += (cnpj[i] - 48) * P2[i];
    return dv_receita(s1) == cnpj[12] - '0' && dv_receita(s2) == cnpj[13] - '0';
}

int dv_chave_independente(std::string_view chave43) {
    // Weights 4,3,2,9,8,…,2 from the left: 2 to 9 running from the right end.
    static constexpr std::string_view PESOS = "4329876543298765432987654329876543298765432";
    int soma = 0;
    for (std::size_t i = 0; i < 43; ++i) soma += (chave43[i] - 48) * (PESOS[i] - '0');
    return dv_receita(soma);
}

bool iban_independente(std::string_view iban) {
    std::string digitos;
    const std::string rearranjado = std::string(iban.substr(4)) + std::string(iban.substr(0, 4));
    for (char c : rearranjado) {
        if (c >= '0' && c <= '9')
            digitos += c;
        else if (c >= 'A' && c <= 'Z')
            digitos += std::to_string(c - 'A' + 10);
        else
            return false;
    }
    // Nine digits, then the remainder's two digits and seven more, until none are left.
    std::string resto;
    std::size_t i = 0;
    while (i < digitos.size()) {
        const std::size_t n = 9 - resto.size();
        const std::string pedaco = resto + digitos.substr(i, n);
        i += n;
        const long long r = std::stoll(pedaco) % 97;
        resto = r < 10 ? "0" + std::to_string(r) : std::to_string(r);
    }
    return std::stoll(resto) == 1;
}

int mod10_independente(std::string_view digitos) {
    static constexpr int TABELA[10][10] = {
        {0, 9, 4, 6, 8, 2, 7, 1, 3, 5}, {9, 4, 6, 8, 2, 7, 1, 3, 5, 0}, {4, 6, 8, 2, 7, 1, 3, 5, 0, 9},
        {6, 8, 2, 7, 1, 3, 5, 0, 9, 4}, {8, 2, 7, 1, 3, 5, 0, 9, 4, 6}, {2, 7, 1, 3, 5, 0, 9, 4, 6, 8},
        {7, 1, 3, 5, 0, 9, 4, 6, 8, 2}, {1, 3, 5, 0, 9, 4, 6, 8, 2, 7}, {3, 5, 0, 9, 4, 6, 8, 2, 7, 1},
        {5, 0, 9, 4, 6, 8, 2, 7, 1, 3}};
    int linha = 0;
    for (char c : digitos) linha = TABELA[linha][c - '0'];
    return (10 - linha) % 10;
}

bool rf_independente(std::string_view referencia) {
    std::string r;
    for (char c : referencia) r += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    if (r.size() < 5 || r.size() > 25 || r.substr(0, 2) != "RF") return false;
    if (r[2] < '0' || r[2] > '9' || r[3] < '0' || r[3] > '9') return false;
    return iban_independente(r);
}

std::string tlv(const std::string& id, const std::string& valor) {
    char tamanho[4];
    std::snprintf(tamanho, sizeof tamanho, "%02zu", valor.size());
    return id + tamanho + valor;
}

std::string com_crc(const std::string& corpo) { return corpo + "6304" + crc_independente(corpo + "6304"); }

std::string pix_estatico(const std::string& chave, const std::string& nome, const std::string& cidade,
                         const std::string& valor, const std::string& txid) {
    std::string corpo = tlv("00", "01") + tlv("26", tlv("00", "br.gov.bcb.pix") + tlv("01", chave)) +
                        tlv("52", "0000") + tlv("53", "986");
    if (!valor.empty()) corpo += tlv("54", valor);
    corpo += tlv("58", "BR") + tlv("59", nome) + tlv("60", cidade) + tlv("62", tlv("05", txid));
    return com_crc(corpo);
}

std::string chave_com_dv(const std::string& chave43) {
    return chave43 + std::to_string(dv_chave_independente(chave43));
}

std::string qrbill(const std::vector<std::string>& linhas, const std::string& quebra) {
    std::string out;
    for (std::size_t i = 0; i < linhas.size(); ++i) out += (i ? quebra : "") + linhas[i];
    return out;
}

std::vector<std::string> linhas_qrbill_exemplo() {
    return {"SPC", "0200", "1", "CH4431999123000889012",
            "S", "Robert Schneider AG", "Rue du Lac", "1268", "2501", "Biel", "CH",
            "", "", "", "", "", "", "",
            "1949.75", "CHF",
            "S", "Pia-Maria Rutschmann-Schnyder", "Grosse Marktgasse", "28", "9400", "Rorschach", "CH",
            "QRR", "210000000003139471430009017", "Auftrag vom 15.06.2020", "EPD"};
}

} // namespace extrator::teste
