#pragma once
// The tests' own computations of what the codes' standards define, written from the
// standards and apart from the library's, so that a verdict is checked against a second
// reckoning; and builders of payloads.
#include <string>
#include <string_view>
#include <vector>

namespace extrator::teste {

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF) by a 256-entry table, as four capital hex
// digits.
std::string crc_independente(std::string_view bytes);

// The Receita's rules with their weight tables written out.
bool cpf_independente(std::string_view cpf);
bool cnpj_independente(std::string_view cnpj);
// The access key's 44th digit from its first 43 characters.
int dv_chave_independente(std::string_view chave43);

// ISO 7064 MOD 97-10 by the piece-wise method of the IBAN standard (nine digits at a time).
bool iban_independente(std::string_view iban);
// The Swiss recursive mod 10 by its 10 × 10 table.
int mod10_independente(std::string_view digitos);
// ISO 11649 "RF" references.
bool rf_independente(std::string_view referencia);

// One EMV field: id, two-digit length in bytes, value.
std::string tlv(const std::string& id, const std::string& valor);
// `corpo` (every field but the CRC) with "6304" and its right CRC.
std::string com_crc(const std::string& corpo);

// A static PIX with the manual's mandatory fields; `valor` empty leaves the amount out.
std::string pix_estatico(const std::string& chave, const std::string& nome, const std::string& cidade,
                         const std::string& valor = "", const std::string& txid = "***");

// An access key: the 43 characters given and the right check digit.
std::string chave_com_dv(const std::string& chave43);

// A QR-bill's lines joined with LF (or `quebra`).
std::string qrbill(const std::vector<std::string>& linhas, const std::string& quebra = "\n");
// The lines of the standard's example bill: creditor Robert Schneider AG, CHF 1949.75, QR-IBAN
// with a QR reference.
std::vector<std::string> linhas_qrbill_exemplo();

} // namespace extrator::teste
