#include <algorithm>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "leitura/variantes.hpp"

using namespace extrator;

namespace {

// A picture with flat areas, a gradient and noise, so that every threshold splits it.
cv::Mat imagem_de_teste(int largura, int altura) {
    // cv::Mat takes rows before columns. The fixed seed makes two calls of the same size return
    // the same picture.
    cv::Mat img(altura, largura, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(img, cv::RNG::UNIFORM, 0, 256);
    cv::rectangle(img, {0, 0, largura / 3, altura}, cv::Scalar(250, 240, 230), cv::FILLED);
    // At width 100 the greys run from 84 at x = 33 to 165 at x = 65, in the upper half, with noise
    // left below. At width 1 both thirds are 0, so the picture is noise alone.
    for (int x = largura / 3; x < 2 * largura / 3; ++x) {
        cv::line(img, {x, 0}, {x, altura / 2}, cv::Scalar::all(x * 255 / largura), 1);
    }
    return img;
}

bool iguais(const cv::Mat& a, const cv::Mat& b) {
    // Size and type come first because cv::norm throws when they differ, where this must answer
    // false.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

cv::Mat canal(const cv::Mat& bgr, int c) {
    cv::Mat um;
    cv::extractChannel(bgr, um, c);
    return um;
}

} // namespace

TEST(Variantes, TamanhosDeUmaImagemDe100Por60) {
    const cv::Mat img = imagem_de_teste(100, 60);
    const auto variantes = gerar_variantes(img);
    // The framed sizes add 40 pixels on each side: 150 × 90 becomes 230 × 170.
    const std::vector<cv::Size> esperados = {
        {100, 60}, {100, 60}, {100, 60}, {100, 60}, {150, 90}, {150, 90}, {230, 170},
        {200, 120}, {200, 120}, {280, 200}, {300, 180}, {300, 180}, {380, 260}};
    // Fatal on purpose, since the loop indexes the vector up to this count.
    ASSERT_EQ(variantes.size(), static_cast<std::size_t>(TOTAL_VARIANTES));
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
        const cv::Size esperado = esperados[idx - 1];
        EXPECT_EQ(variantes[idx - 1].size(), esperado) << "variante " << idx;
        EXPECT_EQ(variantes[idx - 1].type(), CV_8UC3) << "variante " << idx;
        EXPECT_EQ(tamanho_da_variante(img.size(), idx), esperado) << "variante " << idx;
        EXPECT_EQ(bytes_da_variante(img.size(), idx),
                  static_cast<std::size_t>(esperado.area()) * 3) << "variante " << idx;
    }
}

TEST(Variantes, TamanhoPrevistoIgualAoDoResizeEmLadosImpares) {
    // 1.5 times an odd side ends in .5, where cv::resize rounds half to even.
    for (const cv::Size entrada : {cv::Size(1, 1), cv::Size(3, 5), cv::Size(7, 1), cv::Size(101, 61)}) {
        // A side of 3 gives 4.5 and so 4, while 5 gives 7.5 and so 8. A prediction that rounded
        // halves up would be wrong on the first and right on the second.
        const auto variantes = gerar_variantes(imagem_de_teste(entrada.width, entrada.height));
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
            EXPECT_EQ(tamanho_da_variante(entrada, idx), variantes[idx - 1].size())
                << entrada << " variante " << idx;
        }
    }
}

TEST(Variantes, CanaisValoresEMolduras) {
    const cv::Mat img = imagem_de_teste(100, 60);
    const auto v = gerar_variantes(img);
    // Starts at 2 because the first picture keeps the caller's colours.
    for (int idx = 2; idx <= TOTAL_VARIANTES; ++idx) {
        EXPECT_TRUE(iguais(canal(v[idx - 1], 0), canal(v[idx - 1], 1))) << "variante " << idx;
        EXPECT_TRUE(iguais(canal(v[idx - 1], 0), canal(v[idx - 1], 2))) << "variante " << idx;
    }
    for (const int idx : {3, 4, 6, 7, 9, 10, 12, 13}) {
        const cv::Mat c = canal(v[idx - 1], 0);
        const int pretos = cv::countNonZero(c == 0);
        const int brancos = cv::countNonZero(c == 255);
        EXPECT_EQ(pretos + brancos, c.rows * c.cols) << "variante " << idx;
        // Without this an all-white picture would pass as black and white.
        EXPECT_GT(pretos, 0) << "variante " << idx;
    }
    for (const int idx : {2, 5, 8, 11}) {
        const cv::Mat c = canal(v[idx - 1], 0);
        EXPECT_GT(c.rows * c.cols - cv::countNonZero(c == 0) - cv::countNonZero(c == 255), 0)
            << "variante " << idx << " devia ter tons de cinza";
    }
    for (const int idx : {7, 10, 13}) {
        const cv::Mat& borda = v[idx - 1];
        // The thresholded picture just before the framed one, at idx - 2 because of the zero-based
        // vector.
        const cv::Mat& th = v[idx - 2];
        const cv::Rect dentro(40, 40, th.cols, th.rows);
        EXPECT_TRUE(iguais(borda(dentro), th)) << "variante " << idx;
        // The mask is 255 on the frame alone, so the count below finds pixels there that are not
        // white.
        cv::Mat mascara(borda.size(), CV_8UC1, cv::Scalar(255));
        mascara(dentro).setTo(0);
        cv::Mat faixa;
        cv::extractChannel(borda, faixa, 0);
        EXPECT_EQ(cv::countNonZero((faixa != 255) & mascara), 0) << "variante " << idx;
    }
}

TEST(Variantes, CadaVarianteVemDaOperacaoEDaImagemCertas) {
    const cv::Mat img = imagem_de_teste(100, 60);
    const auto v = gerar_variantes(img);
    cv::Mat gray, esperado;
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    const auto conferir = [&](int idx, const cv::Mat& cinza) {
        cv::Mat bgr;
        cv::cvtColor(cinza, bgr, cv::COLOR_GRAY2BGR);
        EXPECT_TRUE(iguais(v[idx - 1], bgr)) << "variante " << idx;
    };
    conferir(2, gray);
    cv::threshold(gray, esperado, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    conferir(3, esperado);
    cv::adaptiveThreshold(gray, esperado, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31, 2);
    conferir(4, esperado);
    const double escalas[] = {1.5, 2.0, 3.0};
    for (int k = 0; k < 3; ++k) {
        cv::Mat red, th, borda;
        // The empty cv::Size makes OpenCV work the size out from the factors. Every enlargement
        // starts from the original grey, not from the enlargement before it.
        cv::resize(gray, red, cv::Size(), escalas[k], escalas[k], cv::INTER_CUBIC);
        // With k from 0 to 2 the three checks cover 5 to 7, 8 to 10 and 11 to 13.
        conferir(5 + 3 * k, red);
        // Otsu picks its threshold from the enlarged picture's own histogram, so enlarging variant
        // 3 would not give the same. The frame comes afterwards, or its white would shift that
        // threshold.
        cv::threshold(red, th, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        conferir(6 + 3 * k, th);
        cv::copyMakeBorder(th, borda, 40, 40, 40, 40, cv::BORDER_CONSTANT, cv::Scalar(255));
        conferir(7 + 3 * k, borda);
    }
}

TEST(Variantes, APrimeiraEAPropriaImagemDoChamador) {
    const cv::Mat img = imagem_de_teste(100, 60);
    const cv::Mat antes = img.clone();
    const auto v = gerar_variantes(img);
    // Equal data pointers mean no copy: writing to the first variant would write to the caller's
    // picture.
    EXPECT_EQ(v[0].data, img.data);
    EXPECT_EQ(gerar_variante(img, 1).data, img.data);
    for (int idx = 2; idx <= TOTAL_VARIANTES; ++idx) {
        EXPECT_NE(v[idx - 1].data, img.data) << "variante " << idx;
    }
    EXPECT_TRUE(iguais(img, antes));
}

TEST(Variantes, UmaVarianteSozinhaIgualADoBanco) {
    // A view into a larger picture: not continuous, which must not matter.
    const cv::Mat grande = imagem_de_teste(140, 90);
    // Rows here are 420 bytes apart but use 303, so code that walked the data as one block would
    // read the neighbours. The odd sides bring in the rounding too.
    const cv::Mat img = grande(cv::Rect(13, 7, 101, 61));
    const auto v = gerar_variantes(img);
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
        EXPECT_TRUE(iguais(gerar_variante(img, idx), v[idx - 1])) << "variante " << idx;
    }
}

TEST(Variantes, FalhasSaemDaFuncao) {
    const cv::Mat img = imagem_de_teste(10, 10);
    for (const int idx : {0, 14, -1}) {
        EXPECT_THROW(gerar_variante(img, idx), std::out_of_range) << idx;
        EXPECT_THROW(bytes_da_variante(img.size(), idx), std::out_of_range) << idx;
    }
    EXPECT_THROW(gerar_variantes(cv::Mat()), cv::Exception);
    EXPECT_THROW(gerar_variante(cv::Mat(), 7), cv::Exception);
    EXPECT_THROW(gerar_variantes(cv::Mat(10, 10, CV_8UC2, cv::Scalar::all(0))), cv::Exception);
}

// The variants said to be black and white are exactly those that hold only 0 and 255 on a
// picture with every grey level; the others hold some grey.
TEST(Variantes, BinariasSaoAsQueSoTemPretoEBranco) {
    const cv::Mat img = imagem_de_teste(120, 80);
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
        SCOPED_TRACE("variante " + std::to_string(idx));
        const cv::Mat v = gerar_variante_para_detector(img, idx);
        const cv::Mat meio = (v > 0) & (v < 255);
        // The picture may have several channels and countNonZero takes one, so reshape(1) lays
        // them side by side.
        EXPECT_EQ(variante_binaria(idx), cv::countNonZero(meio.reshape(1)) == 0);
    }
    EXPECT_THROW(variante_binaria(0), std::out_of_range);
    EXPECT_THROW(variante_binaria(TOTAL_VARIANTES + 1), std::out_of_range);
}

// Each step of an enlargement made from the variant before it is the variant made alone; no
// other variant can be made so.
TEST(Variantes, DerivadaDaAnteriorIgualAFeitaSozinha) {
    const cv::Mat img = imagem_de_teste(301, 177);
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
        SCOPED_TRACE(idx);
        if (!deriva_da_anterior(idx)) {
            // There is no variant 0, so number 1 is handed itself. Otherwise making the input
            // would throw std::out_of_range and hide the refusal being tested.
            EXPECT_THROW(derivar_da_anterior(gerar_variante_para_detector(img, std::max(idx - 1, 1)), idx),
                         std::invalid_argument);
            continue;
        }
        EXPECT_TRUE(iguais(derivar_da_anterior(gerar_variante_para_detector(img, idx - 1), idx),
                           gerar_variante_para_detector(img, idx)));
    }
    int derivadas = 0;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        derivadas += deriva_da_anterior(idx);
    // Three enlargements with two steps each, the threshold and the frame. Without the count, a
    // function that said false to every number could pass the loop.
    EXPECT_EQ(derivadas, 6);
}
