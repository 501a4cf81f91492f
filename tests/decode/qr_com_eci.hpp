#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

namespace extrator::teste {

// One segment of a code's data, as the code lays it out.
struct SegmentoQR {
    enum class Tipo { eci, bytes, kanji, anexo };
    Tipo tipo;
    std::string bytes;          // bytes: the bytes; kanji: Shift_JIS pairs, 8140-9FFC or E040-EBBF
    std::uint32_t numero = 0;   // eci: the assignment number; anexo: the symbol's place, from 0
    std::uint32_t total = 0;    // anexo: how many symbols the sequence has
    std::uint32_t paridade = 0; // anexo: the sequence's parity byte
};

inline SegmentoQR segmento_eci(std::uint32_t numero) { return {SegmentoQR::Tipo::eci, {}, numero}; }
inline SegmentoQR segmento_bytes(std::string_view bytes) { return {SegmentoQR::Tipo::bytes, std::string(bytes)}; }
inline SegmentoQR segmento_kanji(std::string_view shift_jis) {
    return {SegmentoQR::Tipo::kanji, std::string(shift_jis)};
}
inline SegmentoQR segmento_anexo(std::uint32_t lugar, std::uint32_t total, std::uint32_t paridade) {
    return {SegmentoQR::Tipo::anexo, {}, lugar, total, paridade};
}

// A code of the given segments, in their order, drawn black on white with a quiet zone of four
// modules, as a BGR image. cv::QRCodeEncoder writes neither designators other than UTF-8's,
// mixed modes nor a lone symbol of a sequence, so this one lays out the bits itself: the
// smallest of versions 1 to 4 at level L (a single Reed-Solomon block), mask 0. Throws
// std::length_error when the data does not fit, std::invalid_argument for a Kanji segment that
// is not whole Shift_JIS pairs of those ranges.
cv::Mat imagem_qr_segmentos(const std::vector<SegmentoQR>& segmentos, int modulo = 4);

// A byte-mode code of the given bytes, optionally preceded by an ECI designator.
cv::Mat imagem_qr_bytes(std::string_view bytes, std::optional<std::uint32_t> eci, int modulo = 4);

} // namespace extrator::teste
