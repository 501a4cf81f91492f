#pragma once
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

namespace extrator {

inline constexpr int TOTAL_VARIANTES = 13;

// The thirteen preparations of one BGR picture, numbered from 1:
//   1 the picture itself (same buffer), 2 grey, 3 Otsu, 4 adaptive Gaussian (31, 2),
//   then for the scales 1.5, 2.0 and 3.0 (5-7, 8-10, 11-13): grey enlarged with cubic
//   interpolation, its Otsu binarisation, and that binarisation in a white 40-pixel frame.
// Entries 2 to 13 are new three-channel images with equal channels. Failures of OpenCV
// (an empty or non-BGR input, memory) propagate.
std::vector<cv::Mat> gerar_variantes(const cv::Mat& img_bgr);

// Variant idx (1 to 13) alone, built from the input only, pixel for pixel equal to
// gerar_variantes(img_bgr)[idx - 1]. Throws std::out_of_range for another idx.
cv::Mat gerar_variante(const cv::Mat& img_bgr, int idx);

// Variant idx in the form the QR detector works on: variant 1 is the picture itself; 2 to 13
// are single-channel, each pixel for pixel the one channel of gerar_variante's three equal
// ones. The detector turns a three-channel picture to grey before anything else, and a grey
// copied to three equal channels turns back into the very same grey, so it answers the same
// for both forms; this one skips the copy there and back and holds a third of the bytes.
cv::Mat gerar_variante_para_detector(const cv::Mat& img_bgr, int idx);

// Whether variant idx is one step of the variant before it: an enlargement's Otsu
// binarization (6, 9, 12) or that binarization in its frame (7, 10, 13).
bool deriva_da_anterior(int idx);
// Variant idx for the detector made from variant idx - 1 in that form, pixel for pixel what
// gerar_variante_para_detector makes from the input, without enlarging the picture again.
// Throws std::invalid_argument for an idx that deriva_da_anterior does not name.
cv::Mat derivar_da_anterior(const cv::Mat& anterior, int idx);

// Width and height of variant idx for an input of the given size, as cv::resize derives them.
cv::Size tamanho_da_variante(cv::Size entrada, int idx);

// The variant whose decoding answers for variant idx. Variant 1, the picture itself, reaches
// the detector in colour, and the detector's first step turns it to grey with the very
// conversion that makes variant 2: the two always give the same answer, so only variant 2 is
// decoded and its answer stands for both. Every other variant answers for itself.
inline constexpr int variante_que_responde(int idx) { return idx == 1 ? 2 : idx; }
// Decodings one picture takes: its variants less those another answers for.
inline constexpr int VARIANTES_DECODIFICADAS = [] {
    int n = 0;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        n += variante_que_responde(idx) == idx ? 1 : 0;
    return n;
}();

// Whether variant idx holds only 0 and 255 (the Otsu and adaptive ones and their frames), on
// which the detector's threshold mostly counts pixels instead of filtering. Throws
// std::out_of_range for an idx outside 1 to 13.
bool variante_binaria(int idx);

// Bytes of variant idx's BGR pixels for an input of that size (variant 1 shares the input's).
std::size_t bytes_da_variante(cv::Size entrada, int idx);

} // namespace extrator
