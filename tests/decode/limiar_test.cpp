// cv::adaptiveThreshold with a Gaussian block (the detector binarizes every picture with it, and
// variant 4 is one) gives the very values of the textbook computation: the whole picture turned
// to float, blurred with a replicated border, rounded back to bytes and compared pixel by pixel.
// Our OpenCV computes those means a band of rows at a time to save memory; this holds it to the
// whole-picture answer on sizes around the band and kernel boundaries, also when other threads
// compute some of those rows.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#if __has_include(<opencv2/core/detail/shared_parts.hpp>)
#include <opencv2/core/detail/shared_parts.hpp>
#include <opencv2/imgproc/detail/interruptible.hpp>
#endif

#include "apoio_decode.hpp"

using extrator::teste::limiar_de_referencia;

namespace {


enum class Conteudo { ruido, binario, degrade, codigo };

cv::Mat imagem(cv::Size tamanho, Conteudo conteudo, std::uint64_t semente) {
    cv::RNG rng(semente);
    cv::Mat img(tamanho, CV_8U);
    switch (conteudo) {
    case Conteudo::ruido:
        rng.fill(img, cv::RNG::UNIFORM, 0, 256);
        break;
    case Conteudo::binario:
        rng.fill(img, cv::RNG::UNIFORM, 0, 2);
        img *= 255;
        break;
    case Conteudo::degrade:
        for (int y = 0; y < img.rows; ++y)
            for (int x = 0; x < img.cols; ++x) img.at<uchar>(y, x) = static_cast<uchar>((x * 7 + y * 3) % 256);
        break;
    case Conteudo::codigo: {
        cv::Mat qr;
        cv::QRCodeEncoder::create()->encode("Banda por banda, o mesmo limiar.", qr);
        cv::resize(qr, img, tamanho, 0, 0, cv::INTER_NEAREST);
        break;
    }
    }
    return img;
}

struct Caso {
    cv::Size tamanho;
    int bloco;
    Conteudo conteudo;
};

} // namespace

TEST(LimiarAdaptativo, IgualAoDaImagemInteiraEmFloat) {
    // Heights below, at and past twice the block, around the 64-row band; widths of one pixel,
    // below the kernel and odd ones that leave a remainder after the vectorized part of a row.
    const Caso casos[] = {
        {{1, 400}, 83, Conteudo::ruido},      {{400, 1}, 83, Conteudo::ruido},
        {{2, 300}, 83, Conteudo::ruido},      {{300, 166}, 83, Conteudo::ruido},
        {{300, 167}, 83, Conteudo::ruido},    {{301, 168}, 83, Conteudo::binario},
        {{83, 1000}, 83, Conteudo::degrade},  {{7, 777}, 31, Conteudo::ruido},
        {{1001, 1001}, 83, Conteudo::codigo}, {{1000, 1283}, 83, Conteudo::binario},
        {{999, 640}, 31, Conteudo::ruido},    {{129, 129}, 31, Conteudo::ruido},
        {{512, 700}, 3, Conteudo::ruido},     {{4099, 300}, 83, Conteudo::degrade},
        {{2381, 3367}, 83, Conteudo::codigo}, {{1190, 1684}, 31, Conteudo::binario},
    };
    std::uint64_t semente = 1;
    for (const auto& caso : casos) {
        const cv::Mat src = imagem(caso.tamanho, caso.conteudo, semente++);
        cv::Mat dst;
        cv::adaptiveThreshold(src, dst, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, caso.bloco, 2);
        const cv::Mat esperado = limiar_de_referencia(src, 255, cv::THRESH_BINARY, caso.bloco, 2);
        EXPECT_EQ(cv::norm(dst, esperado, cv::NORM_INF), 0)
            << caso.tamanho << ", bloco " << caso.bloco << ", conteúdo " << static_cast<int>(caso.conteudo);
    }
}

TEST(LimiarAdaptativo, RecorteNoLugarEInversoComoNaReferencia) {
    const cv::Mat grande = imagem({900, 700}, Conteudo::ruido, 99);

    // A region of a larger picture is thresholded on its own: its border is its own edge.
    const cv::Mat recorte = grande(cv::Rect(37, 51, 611, 433));
    cv::Mat dst;
    cv::adaptiveThreshold(recorte, dst, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 83, 2);
    EXPECT_EQ(cv::norm(dst, limiar_de_referencia(recorte.clone(), 255, cv::THRESH_BINARY, 83, 2), cv::NORM_INF), 0);

    // In place, the output overwriting the picture it reads.
    cv::Mat no_lugar = grande.clone();
    cv::adaptiveThreshold(no_lugar, no_lugar, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 83, 2);
    EXPECT_EQ(cv::norm(no_lugar, limiar_de_referencia(grande, 255, cv::THRESH_BINARY, 83, 2), cv::NORM_INF), 0);

    // The inverted type, another maximum and a fractional constant.
    cv::adaptiveThreshold(grande, dst, 200, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, 31, 2.5);
    EXPECT_EQ(cv::norm(dst, limiar_de_referencia(grande, 200, cv::THRESH_BINARY_INV, 31, 2.5), cv::NORM_INF), 0);
}

#ifdef OPENCV_SHARED_PARTS

namespace {

// The calling thread's helpers for as long as it lives: when offered parts, they take the last
// `partes` of them at once (before the caller takes any), or, with a negative count, three
// threads of their own take parts as they come until none is left.
class Ajudantes : public cv::detail::PartsHelpers {
public:
    explicit Ajudantes(int partes, std::atomic<bool>* interromper = nullptr)
        : partes_(partes), interromper_(interromper) {
        cv::detail::setThreadPartsHelpers(this);
    }
    ~Ajudantes() override { cv::detail::setThreadPartsHelpers(nullptr); }

    void offer(cv::detail::SharedParts& partes) override {
        ++ofertas;
        if (interromper_)
            *interromper_ = true;  // the part a helper runs gives up
        if (partes_ < 0) {
            for (int i = 0; i < 3; ++i)
                threads_.emplace_back([&partes, i] {
                    while (partes.partsLeft()) {
                        std::this_thread::sleep_for(std::chrono::microseconds(300 * i));
                        partes.helpOnce();
                    }
                });
            return;
        }
        for (int i = 0; i < partes_ && partes.helpOnce(); ++i)
            ++tomadas;
    }
    void withdraw(cv::detail::SharedParts&) override {
        for (auto& t : threads_)
            t.join();
        threads_.clear();
        ++retiradas;
    }
    int ofertas = 0, retiradas = 0, tomadas = 0;

private:
    const int partes_;
    std::atomic<bool>* const interromper_;
    std::vector<std::thread> threads_;
};

} // namespace

// Parts of 512 rows, the last one with what is left over: heights of one part and just past,
// around the boundaries, several parts; a kernel too large to be cut; the picture in place.
// Where the picture is not thresholded in place, each part is thresholded by whoever made it.
TEST(LimiarAdaptativo, PartesFeitasPorOutrasThreadsDaoOMesmoLimiar) {
    const Caso casos[] = {
        {{999, 1023}, 83, Conteudo::ruido},   {{83, 1024}, 83, Conteudo::ruido},
        {{2, 1065}, 83, Conteudo::degrade},   {{1190, 1536}, 31, Conteudo::codigo},
        {{301, 1600}, 31, Conteudo::degrade}, {{1001, 2100}, 83, Conteudo::degrade},
        {{640, 3367}, 83, Conteudo::ruido},   {{50, 2100}, 1025, Conteudo::degrade},
    };
    const int modos[] = {1, 2, 99, -1};
    std::uint64_t semente = 7;
    for (const auto& caso : casos) {
        const cv::Mat src = imagem(caso.tamanho, caso.conteudo, semente++);
        const cv::Mat esperado = limiar_de_referencia(src, 255, cv::THRESH_BINARY, caso.bloco, 2);
        for (const int modo : modos) {
            SCOPED_TRACE(testing::Message() << caso.tamanho << ", bloco " << caso.bloco << ", ajudantes " << modo);
            Ajudantes ajudantes(modo);
            cv::Mat dst;
            cv::adaptiveThreshold(src, dst, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, caso.bloco, 2);
            EXPECT_EQ(cv::norm(dst, esperado, cv::NORM_INF), 0);
            // A picture of one part, or a kernel that spans half a part, is not offered.
            const int ofertas = caso.tamanho.height >= 1024 && caso.bloco / 2 < 256 ? 1 : 0;
            EXPECT_EQ(ajudantes.ofertas, ofertas);
            EXPECT_EQ(ajudantes.retiradas, ofertas);
            if (modo > 0 && ofertas > 0)
                EXPECT_GE(ajudantes.tomadas, 1);
        }
    }
    const cv::Mat grande = imagem({777, 2049}, Conteudo::ruido, 3);
    cv::Mat no_lugar = grande.clone();
    {
        Ajudantes ajudantes(2);
        cv::adaptiveThreshold(no_lugar, no_lugar, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 83, 2);
        EXPECT_EQ(ajudantes.tomadas, 2);
    }
    EXPECT_EQ(cv::norm(no_lugar, limiar_de_referencia(grande, 255, cv::THRESH_BINARY, 83, 2), cv::NORM_INF), 0);
}

// The whole detector (its threshold and its search of horizontal lines are offered) gives the
// same answers, to the corner, however its parts were shared.
TEST(LimiarAdaptativo, DetectorComAjudantesRespondeIgual) {
    const cv::Mat pagina = [] {
        cv::Mat qr;
        cv::QRCodeEncoder::create()->encode("00020126580014BR.GOV.BCB.PIX0136partes-ajudadas", qr);
        cv::Mat p = imagem({1300, 1800}, Conteudo::degrade, 5) / 4 + 180;
        cv::Mat grande;
        cv::resize(qr, grande, {}, 9, 9, cv::INTER_NEAREST);
        grande.copyTo(p(cv::Rect(200, 900, grande.cols, grande.rows)));
        cv::GaussianBlur(p, p, {3, 3}, 0);
        return p;
    }();
    const cv::Mat sem_codigo = imagem({1190, 1684}, Conteudo::degrade, 6) / 3 + 100;
    struct Respostas {
        std::vector<std::string> textos;
        cv::Mat cantos;
        std::string texto;
        cv::Mat canto;
        bool operator==(const Respostas& o) const {
            return textos == o.textos && texto == o.texto && cantos.size() == o.cantos.size() &&
                   canto.size() == o.canto.size() && (cantos.empty() || cv::norm(cantos, o.cantos, cv::NORM_INF) == 0) &&
                   (canto.empty() || cv::norm(canto, o.canto, cv::NORM_INF) == 0);
        }
    };
    auto perguntar = [](const cv::Mat& img) {
        Respostas r;
        cv::QRCodeDetector detector;
        detector.detectAndDecodeMulti(img, r.textos, r.cantos);
        r.texto = detector.detectAndDecode(img, r.canto);
        return r;
    };
    for (const cv::Mat* img : {&pagina, &sem_codigo}) {
        const Respostas sozinho = perguntar(*img);
        if (img == &pagina)
            ASSERT_EQ(sozinho.texto, "00020126580014BR.GOV.BCB.PIX0136partes-ajudadas");
        for (const int modo : {1, 99, -1}) {
            Ajudantes ajudantes(modo);
            EXPECT_TRUE(perguntar(*img) == sozinho) << "ajudantes " << modo;
            EXPECT_GE(ajudantes.ofertas, 2) << "ajudantes " << modo;
            EXPECT_EQ(ajudantes.retiradas, ajudantes.ofertas);
        }
    }
}

// A part that fails on a helper (here: interrupted) fails the call, once the helpers are done.
TEST(LimiarAdaptativo, FalhaDeUmaParteAjudadaChegaAQuemChamou) {
    const cv::Mat src = imagem({500, 3000}, Conteudo::ruido, 11);
    std::atomic<bool> interromper{false};
    Ajudantes ajudantes(1, &interromper);
    cv::Mat dst;
    try {
        cv::detail::adaptiveThresholdInterruptible(src, dst, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                                                   cv::THRESH_BINARY, 83, 2, &interromper);
        ADD_FAILURE() << "the threshold did not fail";
    } catch (const cv::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("interrupted"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ajudantes.tomadas, 1);
    EXPECT_EQ(ajudantes.retiradas, 1);
}

#endif
