// A detector call whose picture nobody needs any more gives up inside the call, and one whose
// flag stays clear answers exactly as before. The detector's progress is counted in the
// pictures (cv::Mat buffers) it allocates: a counting allocator sets the flag at a chosen
// allocation, so the point where the call is stopped does not depend on timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "apoio_decode.hpp"
#include "leitura/decodificacao.hpp"

using namespace extrator;
using namespace extrator::teste;

namespace {

cv::Mat sobre_branco(const cv::Mat& img, int margem) {
    cv::Mat saida;
    cv::copyMakeBorder(img, saida, margem, margem, margem, margem, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return saida;
}

// Three codes on a grey page with noise, large enough that the detector shrinks it, runs the
// multi-code rounds and decodes several candidates.
cv::Mat pagina_com_codigos() {
    cv::Mat pagina(600, 760, CV_8UC3);
    cv::randn(pagina, cv::Scalar::all(200), cv::Scalar::all(25));
    const std::vector<std::string> textos = {"primeiro codigo da pagina", "segundo", "https://exemplo.com.br/3"};
    for (std::size_t i = 0; i < textos.size(); ++i) {
        const cv::Mat qr = imagem_qr(textos[i], 3);
        qr.copyTo(pagina(cv::Rect(40 + static_cast<int>(i) * 260, 40 + static_cast<int>(i) * 190, qr.cols, qr.rows)));
    }
    return pagina;
}

cv::Mat cinza(const cv::Mat& bgr) {
    cv::Mat g;
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    return g;
}

// Counts the cv::Mat buffers allocated, and their bytes, and sets `sinal` from the
// `disparo`-th on.
class AlocadorContador : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        const long n = ++alocacoes;
        std::size_t b = CV_ELEM_SIZE(type);
        for (int i = 0; i < dims; ++i) b *= static_cast<std::size_t>(sizes[i]);
        if (data == nullptr) bytes += b;
        if (data == nullptr && disparo > 0 && n >= disparo && sinal != nullptr && !sinal->exchange(true))
            bytes_no_disparo = bytes.load();
        return padrao()->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return padrao()->allocate(u, flags, usage);
    }
    void deallocate(cv::UMatData* u) const override { padrao()->deallocate(u); }

    mutable std::atomic<long> alocacoes{0};
    mutable std::atomic<std::size_t> bytes{0};
    mutable std::size_t bytes_no_disparo = 0;
    long disparo = 0;  // 0: never
    std::atomic<bool>* sinal = nullptr;

private:
    static cv::MatAllocator* padrao() { return cv::Mat::getStdAllocator(); }
};

// The allocator for the life of the object; every Mat allocated meanwhile is counted.
class ContandoAlocacoes {
public:
    explicit ContandoAlocacoes(AlocadorContador& a) : anterior_(cv::Mat::getDefaultAllocator()) {
        cv::Mat::setDefaultAllocator(&a);
    }
    ~ContandoAlocacoes() { cv::Mat::setDefaultAllocator(anterior_); }
    ContandoAlocacoes(const ContandoAlocacoes&) = delete;
    ContandoAlocacoes& operator=(const ContandoAlocacoes&) = delete;

private:
    cv::MatAllocator* anterior_;
};

using Respostas = RespostasDetector;

Respostas perguntar(cv::QRCodeDetector& detector, const cv::Mat& img) {
    return perguntar_ao_detector(detector, detector, img);
}

bool interrompida(const cv::Exception& e) {
    return std::string(e.what()).find("interrupted") != std::string::npos;
}

// A scripted detector that sets the flag during one of its calls.
class DetectorQueDesiste : public DetectorQR {
public:
    DetectorQueDesiste(std::atomic<bool>& sinal, bool no_multi, std::vector<std::string>& chamadas)
        : sinal_(sinal), no_multi_(no_multi), chamadas_(chamadas) {}
    bool detectAndDecodeMulti(const cv::Mat&, std::vector<std::string>& decoded_info) override {
        chamadas_.push_back("multi");
        if (no_multi_) sinal_ = true;
        decoded_info = no_multi_ ? std::vector<std::string>{"achado antes de desistir"} : std::vector<std::string>{};
        return no_multi_;
    }
    std::string detectAndDecode(const cv::Mat&) override {
        chamadas_.push_back("simples");
        sinal_ = true;
        return "achado pelo simples";
    }

private:
    std::atomic<bool>& sinal_;
    bool no_multi_;
    std::vector<std::string>& chamadas_;
};

} // namespace

// The decoder's side, with any OpenCV: a flag set before the call, or during either attempt,
// leaves the call without an answer, even when a code was read; a flag never set changes
// nothing.
TEST(DecodeOpenCVQrDesistir, SinalPostoNaoDeixaResposta) {
    const cv::Mat qr = imagem_qr("codigo lido", 4);
    std::atomic<bool> sinal{true};
    EXPECT_THROW(decode_opencv_qr(qr, sinal), DecodificacaoCancelada);

    for (const bool no_multi : {true, false}) {
        std::atomic<bool> desistir{false};
        std::vector<std::string> chamadas;
        const FabricaDetector fabrica = [&] { return std::make_unique<DetectorQueDesiste>(desistir, no_multi, chamadas); };
        EXPECT_THROW(decode_opencv_qr(qr, desistir, fabrica), DecodificacaoCancelada) << no_multi;
        const std::vector<std::string> esperadas =
            no_multi ? std::vector<std::string>{"multi"} : std::vector<std::string>{"multi", "simples"};
        EXPECT_EQ(chamadas, esperadas);
    }

    std::atomic<bool> nunca{false};
    EXPECT_EQ(decode_opencv_qr(qr, nunca), TextosLidos{"codigo lido"});
    const cv::Mat branco(300, 300, CV_8UC3, cv::Scalar::all(255));
    EXPECT_TRUE(decode_opencv_qr(branco, nunca).empty());
}

#ifdef OPENCV_QRCODE_INTERRUPT_FLAG

// Every call of the detector finds a flag set before it and gives up with the exception that
// names the interruption, instead of answering.
TEST(InterrupcaoDoDetector, SinalPostoAntesInterrompeCadaChamada) {
    const cv::Mat img = cinza(sobre_branco(imagem_qr("antes", 4), 40));
    std::vector<cv::Point2f> cantos;
    ASSERT_TRUE(cv::QRCodeDetector().detect(img, cantos));
    std::atomic<bool> sinal{true};
    cv::QRCodeDetector detector;
    detector.setInterruptFlag(&sinal);
    std::vector<std::string> textos;
    const std::vector<std::pair<const char*, std::function<void()>>> chamadas = {
        {"detect", [&] { std::vector<cv::Point2f> p; detector.detect(img, p); }},
        {"decode", [&] { detector.decode(img, cantos); }},
        {"detectAndDecode", [&] { detector.detectAndDecode(img); }},
        {"detectMulti", [&] { std::vector<cv::Point2f> p; detector.detectMulti(img, p); }},
        {"decodeMulti", [&] { detector.decodeMulti(img, cantos, textos); }},
        {"detectAndDecodeMulti", [&] { detector.detectAndDecodeMulti(img, textos); }},
        {"decodeCurved", [&] { detector.decodeCurved(img, cantos); }},
        {"detectAndDecodeCurved", [&] { detector.detectAndDecodeCurved(img); }},
    };
    for (const auto& [nome, chamar] : chamadas) {
        try {
            chamar();
            ADD_FAILURE() << nome << " answered despite the flag";
        } catch (const cv::Exception& e) {
            EXPECT_TRUE(interrompida(e)) << nome << ": " << e.what();
        }
    }
    // The same detector answers again once the flag is clear.
    sinal = false;
    EXPECT_EQ(detector.detectAndDecode(img), "antes");
}

// A flag that stays clear: the same answers, to the bit, as a detector without one.
TEST(InterrupcaoDoDetector, SinalNuncaPostoMudaNada) {
    cv::Mat dois;
    cv::hconcat(std::vector<cv::Mat>{sobre_branco(imagem_qr("primeiro", 4), 20), sobre_branco(imagem_qr("segundo", 4), 20)},
                dois);
    cv::Mat ruido(700, 900, CV_8UC3);
    cv::randu(ruido, cv::Scalar::all(0), cv::Scalar::all(256));
    const std::vector<std::pair<std::string, cv::Mat>> figuras = {
        {"pequeno", imagem_qr("00020126580014BR.GOV.BCB.PIX0136chave-exemplo", 3)},
        {"dois codigos", dois},
        {"pagina com codigos", pagina_com_codigos()},
        {"branco", cv::Mat(900, 700, CV_8UC3, cv::Scalar::all(255))},
        {"ruido", ruido},
    };
    for (const auto& [nome, figura] : figuras) {
        const cv::Mat img = cinza(figura);
        cv::QRCodeDetector sem;
        std::atomic<bool> sinal{false};
        cv::QRCodeDetector com;
        com.setInterruptFlag(&sinal);
        EXPECT_EQ(perguntar(com, img), perguntar(sem, img)) << nome;
        EXPECT_EQ(com.getECIAssignment(0), sem.getECIAssignment(0)) << nome;
    }
}

// The flag set at the k-th picture the detector allocates, for k along a whole call: the call
// gives up within a few more allocations, a tiny part of what the whole call allocates, and
// the same detector, asked again with the flag clear, answers as one never interrupted (an
// interrupted binarization leaves nothing behind for the next call to reuse).
TEST(InterrupcaoDoDetector, SinalPostoNoMeioParaLogoENadaDeixa) {
    cv::setNumThreads(1);
    const cv::Mat img = cinza(pagina_com_codigos());
    AlocadorContador alocador;
    Respostas referencia;
    long total = 0;
    std::size_t total_bytes = 0;
    {
        const ContandoAlocacoes contando(alocador);
        cv::QRCodeDetector detector;
        referencia = perguntar(detector, img);
        total = alocador.alocacoes;
        total_bytes = alocador.bytes;
    }
    ASSERT_EQ(referencia.textos.size(), 3u);
    ASSERT_GT(total, 200) << "the picture must keep the detector busy";

    constexpr int PONTOS = 16;
    int interrompidas = 0;
    long pior = 0;
    std::size_t pior_bytes = 0;
    for (int i = 0; i < PONTOS; ++i) {
        const long disparo = 1 + total * i / PONTOS;
        std::atomic<bool> sinal{false};
        cv::QRCodeDetector detector;
        detector.setInterruptFlag(&sinal);
        AlocadorContador contador;
        contador.disparo = disparo;
        contador.sinal = &sinal;
        {
            const ContandoAlocacoes contando(contador);
            try {
                perguntar(detector, img);
            } catch (const cv::Exception& e) {
                EXPECT_TRUE(interrompida(e)) << "allocation " << disparo << ": " << e.what();
                ++interrompidas;
            }
        }
        ASSERT_TRUE(sinal.load()) << "allocation " << disparo;
        pior = std::max(pior, contador.alocacoes.load() - disparo);
        pior_bytes = std::max(pior_bytes, contador.bytes.load() - contador.bytes_no_disparo);
        sinal = false;
        EXPECT_EQ(perguntar(detector, img), referencia) << "after an interruption at allocation " << disparo;
    }
    EXPECT_EQ(interrompidas, PONTOS);
    // A step between two checks runs on (a warp allocates its small blocks), so the buffers
    // after the flag are a few dozen, their bytes a hundredth of the call's.
    EXPECT_LE(pior, total / 10) << "buffers allocated after the flag, of " << total << " in a whole call";
    EXPECT_LE(pior_bytes, total_bytes / 50) << "bytes allocated after the flag, of " << total_bytes;
}

#endif
