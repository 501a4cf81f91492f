#include "leitura/decodificacao.hpp"

#include <stdexcept>

#include <opencv2/objdetect.hpp>

#include "leitura/reuso_blocos.hpp"

namespace extrator {

namespace {

class DetectorOpenCV final : public DetectorQR {
public:
    explicit DetectorOpenCV(const std::atomic<bool>* desistir) {
#ifdef OPENCV_QRCODE_INTERRUPT_FLAG
        detector_.setInterruptFlag(desistir);
#else
        (void)desistir;
#endif
    }
    bool detectAndDecodeMulti(const cv::Mat& img, std::vector<std::string>& decoded_info) override {
        cv::theRNG() = cv::RNG();
        return detector_.detectAndDecodeMulti(img, decoded_info);
    }
    std::string detectAndDecode(const cv::Mat& img) override {
        cv::theRNG() = cv::RNG();
        return detector_.detectAndDecode(img);
    }
#ifdef OPENCV_QRCODE_ECI_ASSIGNMENT
    std::uint32_t designador_eci(std::size_t indice) const override {
        const int eci = detector_.getECIAssignment(static_cast<int>(indice));
        return eci > 0 ? static_cast<std::uint32_t>(eci) : 0;
    }
#endif

private:
    cv::QRCodeDetector detector_;
};

// A detector call that throws on a picture it cannot handle read nothing there. Memory that
// ran out says nothing about the picture: it leaves, so that it is never taken for "no code".
template <typename Tentativa>
TextosLidos guardada(Tentativa&& tentativa) {
    try {
        return tentativa();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const cv::Exception& e) {
        if (e.code == cv::Error::StsNoMem) throw;
    } catch (...) {
    }
    return {};
}

TextosLidos tentar_multi(DetectorQR& detector, const cv::Mat& img) {
    return guardada([&]() -> TextosLidos {
        std::vector<std::string> decoded_info;
        if (!detector.detectAndDecodeMulti(img, decoded_info)) return {};
        // Every code the call read counts: a page of several codes gives them all here,
        // where keeping only the first left the others to other variants, or lost them.
        TextosLidos textos;
        for (std::size_t i = 0; i < decoded_info.size(); ++i) {
            std::string texto = texto_do_payload(decoded_info[i], detector.designador_eci(i));
            if (!texto.empty()) textos.push_back(std::move(texto));
        }
        return textos;
    });
}

TextosLidos tentar_simples(DetectorQR& detector, const cv::Mat& img) {
    return guardada([&]() -> TextosLidos {
        const std::string payload = detector.detectAndDecode(img);
        std::string texto = texto_do_payload(payload, detector.designador_eci(0));
        if (texto.empty()) return {};
        return {std::move(texto)};
    });
}

// One detector for both attempts. An attempt interrupted by `desistir` ends like a failed one;
// the flag, checked after it, tells the two apart. Memory that runs out once the flag is set
// is a decoding given up too: such a picture holds no answer and no failure of its own.
TextosLidos decodificar_com(const cv::Mat& img, const FabricaDetector& fabrica, const std::atomic<bool>* desistir) {
    const auto desistir_se_pedido = [desistir] {
        if (desistir != nullptr && desistir->load()) throw DecodificacaoCancelada();
    };
    desistir_se_pedido();
    try {
        const std::unique_ptr<DetectorQR> detector = fabrica();
        if (!detector) throw std::runtime_error("detector de QR não criado");
        auto textos = tentar_multi(*detector, img);
        desistir_se_pedido();
        if (textos.empty()) {
            textos = tentar_simples(*detector, img);
            desistir_se_pedido();
        }
        return textos;
    } catch (const DecodificacaoCancelada&) {
        throw;
    } catch (...) {
        desistir_se_pedido();
        throw;
    }
}

// The buffers one variant's making and decoding reuse (see reuso_blocos.hpp).
ReusoDeBlocos reuso_da_variante(const cv::Mat& img_bgr, int idx) {
    const cv::Size t = tamanho_da_variante(img_bgr.size(), idx);
    return ReusoDeBlocos(BYTES_GUARDADOS_POR_PIXEL * static_cast<std::size_t>(t.width) *
                         static_cast<std::size_t>(t.height));
}

const FabricaDetector& fabrica_opencv() {
    static const FabricaDetector fabrica = [] { return criar_detector_opencv(); };
    return fabrica;
}

} // namespace

std::unique_ptr<DetectorQR> criar_detector_opencv(const std::atomic<bool>* desistir) {
    return std::make_unique<DetectorOpenCV>(desistir);
}

TextosLidos decode_opencv_qr(const cv::Mat& img) {
    return decode_opencv_qr(img, fabrica_opencv());
}

TextosLidos decode_opencv_qr(const cv::Mat& img, const std::atomic<bool>& desistir) {
    return decodificar_com(img, [&desistir] { return criar_detector_opencv(&desistir); }, &desistir);
}

TextosLidos decode_opencv_qr(const cv::Mat& img, const std::atomic<bool>& desistir, const FabricaDetector& fabrica) {
    return decodificar_com(img, fabrica, &desistir);
}

TextosLidos decode_opencv_qr(const cv::Mat& img, const FabricaDetector& fabrica) {
    return decodificar_com(img, fabrica, nullptr);
}

TextosLidos decodificar_variante(const cv::Mat& img_bgr, int idx) {
    return decodificar_variante(img_bgr, idx, fabrica_opencv());
}

TextosLidos decodificar_variante(const cv::Mat& img_bgr, int idx, const FabricaDetector& fabrica) {
    const ReusoDeBlocos reuso = reuso_da_variante(img_bgr, idx);
    return decode_opencv_qr(gerar_variante_para_detector(img_bgr, idx), fabrica);
}

TextosLidos VariantesEmSequencia::decodificar(int idx) {
    const ReusoDeBlocos reuso = reuso_da_variante(img_, idx);
    cv::Mat variante;
    if (idx_anterior_ == idx - 1 && deriva_da_anterior(idx))
        variante = derivar_da_anterior(anterior_, idx);
    anterior_.release();  // once the next one exists, its buffer may serve this variant
    idx_anterior_ = 0;
    if (variante.empty())
        variante = gerar_variante_para_detector(img_, idx);
    if (deriva_da_anterior(idx + 1)) {
        anterior_ = variante;
        idx_anterior_ = idx;
    }
    if (desistir_)
        return decode_opencv_qr(variante, *desistir_);
    return decode_opencv_qr(variante, fabrica_opencv());
}

std::shared_ptr<const cv::Mat> VariantesCompartilhadas::fazer(int idx) {
    if (!deriva_da_anterior(idx))
        return std::make_shared<const cv::Mat>(gerar_variante_para_detector(img_, idx));
    return std::make_shared<const cv::Mat>(derivar_da_anterior(*variante(idx - 1), idx));
}

std::shared_ptr<const cv::Mat> VariantesCompartilhadas::variante(int idx) {
    // Only a variant the next one derives from is worth sharing: the others are made by the
    // one decoding that asks for them.
    if (idx < 1 || idx >= TOTAL_VARIANTES || !deriva_da_anterior(idx + 1))
        return fazer(idx);
    Vez& vez = vezes_[idx - 1];
    std::unique_lock trava(m_);
    for (;;) {
        if (auto feita = vez.feita.lock())
            return feita;
        if (!vez.fazendo)
            break;
        cv_.wait(trava);
    }
    vez.fazendo = true;
    trava.unlock();
    std::shared_ptr<const cv::Mat> feita;
    try {
        // Making a step waits, if it must, only for the step before it, so no cycle.
        feita = fazer(idx);
    } catch (...) {
        trava.lock();
        vez.fazendo = false;
        cv_.notify_all();  // one that waits makes it itself, and meets the failure or not
        throw;
    }
    trava.lock();
    vez.feita = feita;
    vez.fazendo = false;
    cv_.notify_all();
    return feita;
}

TextosLidos decodificar_variante(VariantesCompartilhadas& variantes, int idx, const std::atomic<bool>& desistir) {
    if (desistir.load()) throw DecodificacaoCancelada();
    const ReusoDeBlocos reuso = reuso_da_variante(variantes.imagem(), idx);
    // Held until the decoding ends, so a variant made from it meanwhile takes it.
    const std::shared_ptr<const cv::Mat> variante = variantes.variante(idx);
    return decode_opencv_qr(*variante, desistir);
}

} // namespace extrator
