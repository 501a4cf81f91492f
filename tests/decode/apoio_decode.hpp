#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "leitura/decodificacao.hpp"
#include "busca/observador.hpp"

namespace extrator::teste {

// Keeps every line and status text in order.
class ObservadorGravador : public Observador {
public:
    void log(const std::string& mensagem) override { linhas.push_back(mensagem); }
    void postar_status(const std::string& texto) override { status.push_back(texto); }
    std::vector<std::string> linhas;
    std::vector<std::string> status;
};

// A code drawn black on white with a quiet zone, as a BGR image.
inline cv::Mat imagem_qr(const std::string& payload, int modulo = 4,
                         cv::QRCodeEncoder::EncodeMode modo = cv::QRCodeEncoder::MODE_AUTO) {
    cv::QRCodeEncoder::Params params;
    params.mode = modo;
    cv::Mat qr;
    cv::QRCodeEncoder::create(params)->encode(payload, qr);
    if (qr.empty()) throw std::runtime_error("encoder devolveu imagem vazia");
    cv::Mat grande;
    cv::resize(qr, grande, cv::Size(), modulo, modulo, cv::INTER_NEAREST);
    cv::copyMakeBorder(grande, grande, 4 * modulo, 4 * modulo, 4 * modulo, 4 * modulo,
                       cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::Mat bgr;
    cv::cvtColor(grande, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

// A detector whose answers a test writes down; an unset answer throws what falha_* holds, or
// else an ordinary failure of a picture the detector cannot handle.
struct RoteiroDetector {
    std::optional<std::pair<bool, std::vector<std::string>>> multi;
    std::optional<std::string> simples;
    std::vector<std::uint32_t> ecis;  // ECI of code i of the last call; 0 past the end
    std::exception_ptr falha_multi;
    std::exception_ptr falha_simples;
};

class DetectorRoteirizado : public DetectorQR {
public:
    DetectorRoteirizado(RoteiroDetector roteiro, std::vector<std::string>* chamadas)
        : roteiro_(std::move(roteiro)), chamadas_(chamadas) {}
    bool detectAndDecodeMulti(const cv::Mat&, std::vector<std::string>& decoded_info) override {
        if (chamadas_) chamadas_->push_back("multi");
        if (roteiro_.multi) {
        } else if (roteiro_.falha_multi) {
            std::rethrow_exception(roteiro_.falha_multi);
        } else {
            throw cv::Exception(cv::Error::StsError, "falha", "multi", __FILE__, __LINE__);
        }
        decoded_info = roteiro_.multi->second;
        return roteiro_.multi->first;
    }
    std::string detectAndDecode(const cv::Mat&) override {
        if (chamadas_) chamadas_->push_back("simples");
        if (!roteiro_.simples && roteiro_.falha_simples) std::rethrow_exception(roteiro_.falha_simples);
        if (!roteiro_.simples) throw std::runtime_error("falha no simples");
        return *roteiro_.simples;
    }
    std::uint32_t designador_eci(std::size_t indice) const override {
        return indice < roteiro_.ecis.size() ? roteiro_.ecis[indice] : 0;
    }

private:
    RoteiroDetector roteiro_;
    std::vector<std::string>* chamadas_;
};

// adaptiveThreshold with a Gaussian block as the textbook computes it: the whole picture to
// float, blurred with a replicated border, rounded to bytes, compared pixel by pixel.
inline cv::Mat limiar_de_referencia(const cv::Mat& src, double max_valor, int tipo, int bloco, double delta) {
    cv::Mat flutuante;
    src.convertTo(flutuante, CV_32F);
    cv::GaussianBlur(flutuante, flutuante, cv::Size(bloco, bloco), 0, 0,
                     cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    cv::Mat media;
    flutuante.convertTo(media, CV_8U);
    const int idelta = tipo == cv::THRESH_BINARY ? cvCeil(delta) : cvFloor(delta);
    const auto maximo = cv::saturate_cast<uchar>(max_valor);
    cv::Mat dst(src.size(), CV_8U);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x) {
            const int d = src.at<uchar>(y, x) - media.at<uchar>(y, x);
            const bool acima = tipo == cv::THRESH_BINARY ? d > -idelta : d <= -idelta;
            dst.at<uchar>(y, x) = acima ? maximo : 0;
        }
    return dst;
}

// Everything the detector's two attempts give back: flag, texts and corners of the multi-code
// one, text and corners of the single-code one, and what an attempt threw, if anything.
struct RespostasDetector {
    bool ok = false;
    std::vector<std::string> textos;
    cv::Mat cantos_multi;
    std::string texto;
    cv::Mat cantos;
    std::string erros;
    bool operator==(const RespostasDetector& o) const {
        auto iguais = [](const cv::Mat& a, const cv::Mat& b) {
            return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
        };
        return ok == o.ok && textos == o.textos && texto == o.texto && iguais(cantos_multi, o.cantos_multi) &&
               iguais(cantos, o.cantos) && erros == o.erros;
    }
};

// Both attempts, the multi-code one on `multi` and the single-code one on `simples` (the same
// detector, as the decoder asks, or two), each from a fresh random state; a failure propagates.
inline RespostasDetector perguntar_ao_detector(cv::QRCodeDetector& multi, cv::QRCodeDetector& simples,
                                               const cv::Mat& img) {
    RespostasDetector r;
    cv::theRNG() = cv::RNG();
    r.ok = multi.detectAndDecodeMulti(img, r.textos, r.cantos_multi);
    cv::theRNG() = cv::RNG();
    r.texto = simples.detectAndDecode(img, r.cantos);
    return r;
}

} // namespace extrator::teste
