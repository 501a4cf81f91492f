#include "conteudo/formatos.hpp"

namespace extrator::conteudo {

namespace {

bool so_digitos(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

std::optional<std::string> decimal_normalizado(std::string_view texto, std::size_t max_inteiros) {
    const auto ponto = texto.find('.');
    const std::string_view inteiros = texto.substr(0, ponto);
    const std::string_view casas = ponto == std::string_view::npos ? "" : texto.substr(ponto + 1);
    if (inteiros.empty() || inteiros.size() > max_inteiros || !so_digitos(inteiros)) return std::nullopt;
    if (ponto != std::string_view::npos && (casas.empty() || casas.size() > 2 || !so_digitos(casas)))
        return std::nullopt;
    std::string out = sem_zeros_a_esquerda(inteiros);
    out += '.';
    out += casas;
    out.append(2 - casas.size(), '0');
    return out;
}

std::string valor_com_milhares(std::string_view normalizado, char separador) {
    const auto ponto = normalizado.find('.');
    std::string inteiros(normalizado.substr(0, ponto));
    std::string out;
    for (std::size_t i = 0; i < inteiros.size(); ++i) {
        if (i > 0 && (inteiros.size() - i) % 3 == 0) out += separador;
        out += inteiros[i];
    }
    if (ponto != std::string_view::npos) {
        out += ',';
        out += normalizado.substr(ponto + 1);
    }
    return out;
}

std::string sem_zeros_a_esquerda(std::string_view digitos) {
    const auto primeiro = digitos.find_first_not_of('0');
    if (primeiro == std::string_view::npos) return digitos.empty() ? "" : "0";
    return std::string(digitos.substr(primeiro));
}

std::string digitos_com_milhares(std::string_view digitos) {
    return valor_com_milhares(sem_zeros_a_esquerda(digitos), '.');
}

std::string cnpj_formatado(std::string_view c) {
    if (c.size() != 14) return std::string(c);
    std::string s(c);
    return s.substr(0, 2) + "." + s.substr(2, 3) + "." + s.substr(5, 3) + "/" + s.substr(8, 4) + "-" +
           s.substr(12, 2);
}

std::string cpf_formatado(std::string_view c) {
    if (c.size() != 11) return std::string(c);
    std::string s(c);
    return s.substr(0, 3) + "." + s.substr(3, 3) + "." + s.substr(6, 3) + "-" + s.substr(9, 2);
}

std::string em_grupos(std::string_view texto, std::size_t tamanho) {
    std::string out;
    for (std::size_t i = 0; i < texto.size(); i += tamanho) {
        if (i > 0) out += ' ';
        out += texto.substr(i, tamanho);
    }
    return out;
}

std::string referencia_qr_formatada(std::string_view referencia) {
    if (referencia.size() != 27) return std::string(referencia);
    return std::string(referencia.substr(0, 2)) + " " + em_grupos(referencia.substr(2), 5);
}

} // namespace extrator::conteudo
