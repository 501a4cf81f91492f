#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include <opencv2/core.hpp>

namespace extrator::teste {

// A byte-mode QR code of the given bytes, optionally preceded by an ECI designator, drawn black
// on white with a quiet zone of four modules, as a BGR image. cv::QRCodeEncoder writes only
// the UTF-8 designator, so this one lays out the bits itself: the smallest of versions 1 to 4
// at level L (a single Reed-Solomon block), mask 0. Throws std::length_error past 76 bytes.
cv::Mat imagem_qr_bytes(std::string_view bytes, std::optional<std::uint32_t> eci, int modulo = 4);

} // namespace extrator::teste
