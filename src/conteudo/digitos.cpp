#include "conteudo/digitos.hpp"

#include <array>
#include <string>

namespace extrator::conteudo {

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }
bool maiuscula(char c) { return c >= 'A' && c <= 'Z'; }

// Both weighted sums of the Receita's documents: r = soma % 11, digit 0 when r < 2, else 11 - r.
int digito_mod11(int soma) {
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
}

// Letters as ISO 7064 reads them (A = 10 … Z = 35), folded into the running remainder
// digit by digit, so that no number grows past a few digits.
std::optional<int> resto_97(std::string_view texto) {
    int resto = 0;
    for (char c : texto) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (digito(c)) {
            resto = (resto * 10 + (c - '0')) % 97;
        } else if (maiuscula(c)) {
            const int v = c - 'A' + 10;
            resto = (resto * 100 + v) % 97;
        } else {
            return std::nullopt;
        }
    }
    return resto;
}

bool rearranjado_confere(std::string_view s) {
    if (s.size() < 5) return false;
    std::string rearranjado(s.substr(4));
    rearranjado += s.substr(0, 4);
    const auto resto = resto_97(rearranjado);
    return resto && *resto == 1;
}

} // namespace

std::uint16_t crc16_ccitt(std::string_view bytes) {
    std::uint16_t crc = 0xFFFF;
    for (unsigned char b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

bool cpf_valido(std::string_view cpf) {
    if (cpf.size() != 11) return false;
    for (char c : cpf)
        if (!digito(c)) return false;
    if (cpf.find_first_not_of(cpf[0]) == std::string_view::npos) return false;
    for (int n = 9; n <= 10; ++n) {
        int soma = 0;
        for (int i = 0; i < n; ++i) soma += (cpf[i] - '0') * (n + 1 - i);
        if (digito_mod11(soma) != cpf[n] - '0') return false;
    }
    return true;
}

bool cnpj_valido(std::string_view cnpj) {
    if (cnpj.size() != 14) return false;
    for (std::size_t i = 0; i < 12; ++i)
        if (!digito(cnpj[i]) && !maiuscula(cnpj[i])) return false;
    if (!digito(cnpj[12]) || !digito(cnpj[13])) return false;
    if (cnpj.find_first_not_of('0') == std::string_view::npos) return false;
    for (int n = 12; n <= 13; ++n) {
        int soma = 0;
        // Weights 2..9 from the right, starting over after 9.
        for (int i = n - 1, peso = 2; i >= 0; --i, peso = peso == 9 ? 2 : peso + 1)
            soma += (cnpj[i] - '0') * peso;
        if (digito_mod11(soma) != cnpj[n] - '0') return false;
    }
    return true;
}

std::optional<int> digito_da_chave_de_acesso(std::string_view chave43) {
    int soma = 0;
    int peso = 2;
    for (std::size_t k = chave43.size(); k-- > 0;) {
        const char c = chave43[k];
        if (!digito(c) && !maiuscula(c)) return std::nullopt;
        soma += (c - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    return digito_mod11(soma);
}

bool iban_confere(std::string_view iban) {
    if (iban.size() < 5) return false;
    for (char c : iban)
        if (!digito(c) && !maiuscula(c)) return false;
    return rearranjado_confere(iban);
}

std::optional<int> digito_mod10_recursivo(std::string_view digitos) {
    static constexpr std::array<int, 10> tabela{0, 9, 4, 6, 8, 2, 7, 1, 3, 5};
    int transporte = 0;
    for (char c : digitos) {
        if (!digito(c)) return std::nullopt;
        transporte = tabela[(transporte + (c - '0')) % 10];
    }
    return (10 - transporte) % 10;
}

bool referencia_rf_confere(std::string_view referencia) {
    if (referencia.size() < 5 || referencia.size() > 25) return false;
    if ((referencia[0] != 'R' && referencia[0] != 'r') || (referencia[1] != 'F' && referencia[1] != 'f'))
        return false;
    if (!digito(referencia[2]) || !digito(referencia[3])) return false;
    return rearranjado_confere(referencia);
}

} // namespace extrator::conteudo
