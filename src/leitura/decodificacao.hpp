#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "leitura/texto.hpp"
#include "leitura/variantes.hpp"

namespace extrator {

// The two calls of the QR detector that the decoder makes; tests hand in their own answers.
class DetectorQR {
public:
    virtual ~DetectorQR() = default;
    // The success flag; decoded_info gets one payload per code found, any of them empty.
    virtual bool detectAndDecodeMulti(const cv::Mat& img, std::vector<std::string>& decoded_info) = 0;
    // The payload of one code, empty when none was read.
    virtual std::string detectAndDecode(const cv::Mat& img) = 0;
    // The ECI assignment number of code `indice` of the last call (0 for the single-code call),
    // 0 when it declares none or the detector cannot tell.
    virtual std::uint32_t designador_eci(std::size_t /*indice*/) const { return 0; }
};

using FabricaDetector = std::function<std::unique_ptr<DetectorQR>()>;

// A decoding given up because `desistir` was set: it has no answer, not even "no code".
class DecodificacaoCancelada : public std::runtime_error {
public:
    DecodificacaoCancelada() : std::runtime_error("decodificação cancelada") {}
};

// A default cv::QRCodeDetector. With an OpenCV that reports ECI assignment numbers
// (OPENCV_QRCODE_ECI_ASSIGNMENT, from scripts/lib/opencv-patches/) it hands them on, and
// such an OpenCV gives a payload with an ECI other than UTF-8 as its bytes; any other OpenCV
// reports none. Before each call the thread's cv::theRNG() is reset to the
// state a fresh thread starts with: the detector's k-means draws from it, and without the
// reset the answer for one picture would depend on what the thread decoded before.
// With `desistir`, and an OpenCV whose detector can be interrupted
// (OPENCV_QRCODE_INTERRUPT_FLAG), a call that finds the flag set gives up between two of its
// stages with an exception; while the flag stays clear the answers are the same as without it.
std::unique_ptr<DetectorQR> criar_detector_opencv(const std::atomic<bool>* desistir = nullptr);

// One image through a new detector: the multi-code attempt, then the single-code attempt.
// What the detector throws on a picture it cannot handle is swallowed (that attempt read
// nothing); memory running out (std::bad_alloc, cv::Error::StsNoMem) propagates, as does a
// failure to make the detector. Every payload of the multi-code attempt that texto_do_payload
// leaves non-empty is kept, in the detector's order; the single-code attempt runs only when
// the multi-code one kept none.
TextosLidos decode_opencv_qr(const cv::Mat& img);
TextosLidos decode_opencv_qr(const cv::Mat& img, const FabricaDetector& fabrica);
// The same for a picture that may stop being needed: once `desistir` is set the call throws
// DecodificacaoCancelada instead of answering, whatever it had found. The detector gives up
// inside its calls (see criar_detector_opencv; with another OpenCV, before the single-code
// attempt), so a picture nobody needs costs little more than the stage it was in. While the
// flag stays clear the answer is the one of the overloads above.
TextosLidos decode_opencv_qr(const cv::Mat& img, const std::atomic<bool>& desistir);
TextosLidos decode_opencv_qr(const cv::Mat& img, const std::atomic<bool>& desistir, const FabricaDetector& fabrica);

// Variant idx of the picture, built alone and decoded: a pure function of the picture, so
// variants may be decoded in any order or on any thread.
TextosLidos decodificar_variante(const cv::Mat& img_bgr, int idx);
TextosLidos decodificar_variante(const cv::Mat& img_bgr, int idx, const FabricaDetector& fabrica);

// A picture's variants decoded one at a time, each when asked for, with the answers of
// decodificar_variante. A variant asked for right after the one it is a step of
// (deriva_da_anterior) is made from that one instead of enlarging the picture again; only the
// variant just decoded is kept, and only while the next one may be made from it, so no more
// memory is held than while a variant is made alone.
class VariantesEmSequencia {
public:
    // With `desistir`, a decoding that finds it set gives up as decode_opencv_qr with it does.
    explicit VariantesEmSequencia(cv::Mat img_bgr, const std::atomic<bool>* desistir = nullptr)
        : img_(std::move(img_bgr)), desistir_(desistir) {}
    TextosLidos decodificar(int idx);

private:
    cv::Mat img_;
    const std::atomic<bool>* desistir_;
    cv::Mat anterior_;
    int idx_anterior_ = 0;
};

// A picture's variants for decodings that run at the same time on several threads. An
// enlargement, and its Otsu binarization, that another thread's variant holds at that moment
// is taken from it (the steps of deriva_da_anterior) instead of being made again; one that a
// thread is making is waited for. Nothing is kept once no decoding holds it, so no more memory
// is held than with each variant made alone, and less while the variants of a scale run
// together, each of which would hold its own enlargement. Safe to call from any thread.
class VariantesCompartilhadas {
public:
    explicit VariantesCompartilhadas(cv::Mat img_bgr) : img_(std::move(img_bgr)) {}
    // Variant idx for the detector, pixel for pixel what gerar_variante_para_detector makes;
    // the same buffer as for any caller that holds it still. Failures of OpenCV propagate.
    std::shared_ptr<const cv::Mat> variante(int idx);
    const cv::Mat& imagem() const { return img_; }

private:
    struct Vez {
        bool fazendo = false;
        std::weak_ptr<const cv::Mat> feita;
    };
    std::shared_ptr<const cv::Mat> fazer(int idx);
    const cv::Mat img_;
    std::mutex m_;
    std::condition_variable cv_;
    std::array<Vez, TOTAL_VARIANTES> vezes_{};
};

// Variant idx of the shared picture decoded, with the answer of decodificar_variante, for a
// picture that may stop being needed, as decode_opencv_qr with `desistir`; a variant whose
// flag is set before it is made is not made.
TextosLidos decodificar_variante(VariantesCompartilhadas& variantes, int idx, const std::atomic<bool>& desistir);

} // namespace extrator
