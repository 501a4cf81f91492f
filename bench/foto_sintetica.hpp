#pragma once
// A photo-like picture in which OpenCV's QR detector finds thousands of finder-pattern
// candidates and no code: the kind of picture that made the multi-code detection's cost
// explode (a photographed code, warped, blurred and partly covered, whose modules do not
// decode, on a textured background full of small dark and light spots).
#include <opencv2/core.hpp>

namespace extrator::bench {

inline constexpr int FOTO_LARGURA = 774;
inline constexpr int FOTO_ALTURA = 1037;

// The picture, BGR, FOTO_LARGURA × FOTO_ALTURA; the same for the same seed.
cv::Mat foto_sintetica(unsigned semente = 7);

} // namespace extrator::bench
