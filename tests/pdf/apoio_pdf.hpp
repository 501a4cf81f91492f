#pragma once
// Helpers shared by the MuPDF layer's tests.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "pdf/mupdf.hpp"

namespace extrator::teste {

// The pixmap as a BGR image of its own (stride honoured).
inline cv::Mat para_bgr(const pdf::Pixmap& pix) {
    // The view only borrows the pixmap's memory. The conversion below writes into a fresh matrix,
    // so the result stays valid after pix is gone.
    const cv::Mat vista(pix.altura(), pix.largura(), CV_8UC(pix.componentes()),
                        const_cast<unsigned char*>(pix.amostras()), std::size_t(pix.stride()));
    cv::Mat bgr;
    cv::cvtColor(vista, bgr, pix.componentes() == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
    return bgr;
}

// The one code OpenCV reads in the picture, if any.
inline std::optional<std::string> ler_qr(const cv::Mat& bgr) {
    cv::QRCodeDetector detector;
    const std::string texto = detector.detectAndDecode(bgr);
    if (texto.empty()) return std::nullopt;
    return texto;
}

inline cv::Mat decodificar(const std::vector<unsigned char>& bytes) {
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

inline std::vector<unsigned char> imencode_png(const cv::Mat& m) {
    std::vector<unsigned char> saida;
    cv::imencode(".png", m, saida);
    return saida;
}

// The cast matters for bytes above 0x7F: where char is signed, 0x89 would compare as -119 against
// 137. Input shorter than the prefix gives false.
inline bool comeca_com(const std::vector<unsigned char>& bytes, const std::string& prefixo) {
    return bytes.size() >= prefixo.size() &&
           std::equal(prefixo.begin(), prefixo.end(), bytes.begin(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

inline const std::string ASSINATURA_PNG = "\x89PNG\r\n\x1a\n";
inline const std::string ASSINATURA_JPEG = "\xFF\xD8";

}  // namespace extrator::teste
