// The detector as the decoder uses it answers exactly as two independent detectors given the
// variant as three equal channels: one detector for both attempts (which then share their
// binary images) and one channel in place of three change how fast it is, never what it says.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "apoio_decode.hpp"
#include "leitura/variantes.hpp"
#include "pdf/mupdf.hpp"
#include "busca/figuras.hpp"

using namespace extrator;
using namespace extrator::teste;

namespace {

using Respostas = RespostasDetector;

// Every variant of the picture, asked the way the decoder asks and the way it used to.
void comparar_variantes(const cv::Mat& img_bgr, const std::string& nome) {
    std::vector<std::future<void>> tarefas;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
        tarefas.push_back(std::async(std::launch::async, [&, idx] {
            const cv::Mat como_detector = gerar_variante_para_detector(img_bgr, idx);
            const cv::Mat em_bgr = gerar_variante(img_bgr, idx);
            cv::QRCodeDetector um;
            const Respostas compartilhado = perguntar_ao_detector(um, um, como_detector);
            cv::QRCodeDetector a, b;
            const Respostas independentes = perguntar_ao_detector(a, b, em_bgr);
            EXPECT_EQ(compartilhado, independentes) << nome << ", variante " << idx;
            EXPECT_EQ(decode_opencv_qr(como_detector), decode_opencv_qr(em_bgr)) << nome << ", variante " << idx;
        }));
    }
    for (auto& t : tarefas)
        t.get();
    // Variant 1 is never decoded: variant 2's answer stands for it.
    cv::QRCodeDetector a, b;
    const cv::Mat primeira = gerar_variante_para_detector(img_bgr, 1);
    const cv::Mat segunda = gerar_variante_para_detector(img_bgr, variante_que_responde(1));
    EXPECT_EQ(perguntar_ao_detector(a, a, primeira), perguntar_ao_detector(b, b, segunda)) << nome;
    EXPECT_EQ(decode_opencv_qr(primeira), decode_opencv_qr(segunda)) << nome;
}

// A code in colour on a coloured ground, where the grey a picture turns into decides what the
// detector sees.
cv::Mat colorido(const cv::Mat& qr) {
    cv::Mat saida(qr.size(), CV_8UC3);
    for (int y = 0; y < qr.rows; ++y)
        for (int x = 0; x < qr.cols; ++x)
            saida.at<cv::Vec3b>(y, x) = qr.at<cv::Vec3b>(y, x)[0] < 128 ? cv::Vec3b(40, 20, 150) : cv::Vec3b(230, 200, 120);
    return saida;
}

cv::Mat sobre_branco(const cv::Mat& img, int margem) {
    cv::Mat saida;
    cv::copyMakeBorder(img, saida, margem, margem, margem, margem, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return saida;
}

cv::Mat girado(const cv::Mat& img, double graus) {
    const cv::Mat grande = sobre_branco(img, img.cols / 2);
    const cv::Point2f centro(grande.cols / 2.0f, grande.rows / 2.0f);
    cv::Mat saida;
    cv::warpAffine(grande, saida, cv::getRotationMatrix2D(centro, graus, 1.0), grande.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return saida;
}

cv::Mat escalado(const cv::Mat& img, double fator) {
    cv::Mat saida;
    cv::resize(img, saida, cv::Size(), fator, fator, cv::INTER_AREA);
    return saida;
}

} // namespace

// Encoder pictures around the sizes where the detector changes its way (its pictures are
// scaled to 512 pixels on the smaller side, up or down), turned and shrunk, two codes side by
// side, and pictures with no code.
TEST(DetectorCompartilhado, MesmasRespostasQueDetectoresIndependentes) {
    const cv::Mat pix = imagem_qr("00020126580014BR.GOV.BCB.PIX0136chave-exemplo", 3);
    const cv::Mat url = imagem_qr("https://www.nfse.gov.br/ConsultaPublica/?tpc=1&chave=42", 6);
    cv::Mat dois;
    cv::hconcat(std::vector<cv::Mat>{sobre_branco(imagem_qr("primeiro", 4), 20), sobre_branco(imagem_qr("segundo", 4), 20)},
                dois);
    cv::Mat ruido(300, 420, CV_8UC3);
    cv::randu(ruido, cv::Scalar::all(0), cv::Scalar::all(256));
    const std::vector<std::pair<std::string, cv::Mat>> figuras = {
        {"pix pequeno", pix},
        {"url", url},
        {"512 de lado", escalado(sobre_branco(url, 40), 512.0 / (url.rows + 80))},
        {"girado 30", girado(pix, 30)},
        {"girado 90", girado(url, 90)},
        {"reduzido", escalado(url, 0.45)},
        {"dois codigos", dois},
        {"branco", cv::Mat(600, 800, CV_8UC3, cv::Scalar::all(255))},
        {"ruido", ruido},
        {"colorido", sobre_branco(colorido(url), 30)},
    };
    for (const auto& [nome, figura] : figuras)
        comparar_variantes(figura, nome);
}

// A real bill rendered at zoom 2, as the search first sees it.
TEST(DetectorCompartilhado, PaginaRealNoZoom2) {
    const auto arquivo = std::filesystem::path(EXTRATOR_CORPUS_DIR) / "ch_schoero_qrbill.pdf";
    if (!std::filesystem::exists(arquivo))
        GTEST_SKIP() << "corpus de PDFs reais ausente: " << arquivo;
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arquivo.string());
    pdf::Pagina pagina = doc.carregar_pagina(0);
    comparar_variantes(renderizar_bgr(pagina, 2.0f), arquivo.filename().string());
}
