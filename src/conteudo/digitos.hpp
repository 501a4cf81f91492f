#pragma once
// The check digits and sums of the standards the codes follow. Each takes the characters as
// the code carries them and says nothing about where they came from.
#include <cstdint>
#include <optional>
#include <string_view>

namespace extrator::conteudo {

// CRC16-CCITT as the BR Code computes it: polynomial 0x1021, initial 0xFFFF, no reflection,
// no final xor, over the bytes.
std::uint16_t crc16_ccitt(std::string_view bytes);

// CPF: 11 digits whose last two are its mod-11 check digits; the eleven repeated digits
// ("111.111.111-11"), which the sums accept, are no CPF.
bool cpf_valido(std::string_view cpf);

// CNPJ: 12 characters (digits, or since 2026 also capital letters) and two mod-11 check
// digits, each character weighing its code minus '0'; all zeros is no CNPJ.
bool cnpj_valido(std::string_view cnpj);

// The mod-11 check digit of the first 43 characters of an access key (weights 2 to 9 from the
// right, each character weighing its code minus '0'); nullopt when a character is no digit or
// capital letter.
std::optional<int> digito_da_chave_de_acesso(std::string_view chave43);

// ISO 13616: the IBAN (capitals and digits, no spaces) with its first four characters moved to
// the end and letters read as 10 to 35 leaves 1 modulo 97.
bool iban_confere(std::string_view iban);

// The recursive mod-10 check digit of a digit string (Swiss QR and ESR references); nullopt
// when a character is no digit.
std::optional<int> digito_mod10_recursivo(std::string_view digitos);

// ISO 11649 creditor reference "RF" + two check digits + 1 to 21 letters or digits: the same
// mod-97 rule as the IBAN. Letters may be of either case.
bool referencia_rf_confere(std::string_view referencia);

} // namespace extrator::conteudo
