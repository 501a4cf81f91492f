#pragma once
// Numbers and identifiers written as a Brazilian reader (or, for the QR-bill, a Swiss one)
// expects to see them, and amounts read strictly.
#include <optional>
#include <string>
#include <string_view>

namespace extrator::conteudo {

// An amount "123", "123.4" or "123.45" (at most `max_inteiros` digits before the point, no
// sign, no spaces, no comma) as "123.00", "123.40", "123.45"; nullopt for anything else.
std::optional<std::string> decimal_normalizado(std::string_view texto, std::size_t max_inteiros);

// A normalised amount ("1949.75") with the integer part in groups of three: "1.949,75" with
// '.', "1 949,75" with ' '.
std::string valor_com_milhares(std::string_view normalizado, char separador);

// Digits without their leading zeros ("007" → "7", "000" → "0").
std::string sem_zeros_a_esquerda(std::string_view digitos);

// "123456789" → "123.456.789".
std::string digitos_com_milhares(std::string_view digitos);

// "01144012000152" → "01.144.012/0001-52"; other lengths unchanged.
std::string cnpj_formatado(std::string_view cnpj);
// "12345678909" → "123.456.789-09"; other lengths unchanged.
std::string cpf_formatado(std::string_view cpf);

// Groups of `tamanho` characters from the left, separated by spaces (IBAN, RF reference).
std::string em_grupos(std::string_view texto, std::size_t tamanho);
// A 27-digit QR reference as printed on the bill: two digits, then groups of five.
std::string referencia_qr_formatada(std::string_view referencia);

} // namespace extrator::conteudo
