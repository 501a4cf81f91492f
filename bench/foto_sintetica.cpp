#include "foto_sintetica.hpp"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace extrator::bench {

namespace {

// Plain dots; finder-like pebbles, one a cell of PASSO pixels, U_MIN to U_MAX pixels a unit of
// their 1 : 1 : 3 : 1 : 1 rings and turned by up to ANGULO degrees. Chosen so that the
// detector meets some 80 finder candidates in the picture itself, 260 at three times its size,
// and spends in the multi-code search what the photo that prompted it did.
constexpr int N_PONTOS = 300;
constexpr int PASSO = 36;
constexpr float U_MIN = 3.0f, U_MAX = 3.9f, ANGULO = 4.0f;

// Adds `camada` (one channel, float) to every channel of `img` (three channels, float).
void somar_em_cada_canal(cv::Mat& img, const cv::Mat& camada) {
    cv::Mat tres;
    cv::merge(std::vector<cv::Mat>{camada, camada, camada}, tres);
    img += tres;
}

// A symbol whose finder patterns are intact and whose every other module is drawn at random:
// the detector finds it, no decoder reads it. One pixel a module, 0 black, 255 white.
cv::Mat codigo_ilegivel(cv::RNG& rng) {
    cv::Mat codificado;
    cv::QRCodeEncoder::create()->encode("https://exemplo.invalido/foto-de-teste-com-codigo", codificado);
    if (codificado.channels() != 1) cv::cvtColor(codificado, codificado, cv::COLOR_BGR2GRAY);
    cv::Mat modulos = codificado(cv::boundingRect(codificado < 128)).clone();
    const int n = modulos.rows;
    const auto no_localizador = [n](int l, int c) {
        return (l < 8 && c < 8) || (l < 8 && c >= n - 8) || (l >= n - 8 && c < 8);
    };
    for (int l = 0; l < n; ++l)
        for (int c = 0; c < n; ++c)
            if (!no_localizador(l, c))
                modulos.at<uchar>(l, c) = rng.uniform(0, 2) ? 255 : 0;
    return modulos;
}

// A finder-like spot in a light frame: a dark ring, a light ring and a dark core (1 : 1 : 3 : 1 : 1 across),
// `u` pixels a unit, turned by `angulo` degrees, darkening `img` around (cx, cy).
void mancha_de_localizador(cv::Mat& img, float cx, float cy, float u, float angulo, float escuro) {
    const float lados[] = {4.5f * u, 3.5f * u, 2.5f * u, 1.5f * u};
    const float tons[] = {escuro * 0.6f, -escuro, escuro * 0.6f, -escuro};
    for (int i = 0; i < 4; ++i) {
        const cv::RotatedRect r({cx, cy}, {2 * lados[i], 2 * lados[i]}, angulo);
        cv::Point2f v[4];
        r.points(v);
        std::vector<cv::Point> poligono;
        for (const cv::Point2f& p : v) poligono.emplace_back(cvRound(p.x * 4), cvRound(p.y * 4));
        cv::fillConvexPoly(img, poligono, cv::Scalar::all(tons[i]), cv::LINE_AA, 2);
    }
}

} // namespace

cv::Mat foto_sintetica(unsigned semente) {
    cv::RNG rng(semente);
    const cv::Size tamanho(FOTO_LARGURA, FOTO_ALTURA);

    // Smooth shading: a coarse field of colours enlarged, and a vignette.
    cv::Mat grossa(5, 4, CV_32FC3);
    rng.fill(grossa, cv::RNG::UNIFORM, cv::Scalar::all(70), cv::Scalar::all(190));
    cv::Mat foto;
    cv::resize(grossa, foto, tamanho, 0, 0, cv::INTER_CUBIC);
    cv::Mat vinheta(tamanho, CV_32FC1);
    for (int y = 0; y < vinheta.rows; ++y)
        for (int x = 0; x < vinheta.cols; ++x) {
            const float dx = (x - vinheta.cols / 2.0f) / vinheta.cols, dy = (y - vinheta.rows / 2.0f) / vinheta.rows;
            vinheta.at<float>(y, x) = -90.0f * (dx * dx + dy * dy);
        }
    somar_em_cada_canal(foto, vinheta);

    // Texture: a mottle of a few pixels and a fine grain.
    cv::Mat mancha(tamanho, CV_32FC1);
    rng.fill(mancha, cv::RNG::NORMAL, 0, 45);
    cv::GaussianBlur(mancha, mancha, {0, 0}, 2.2);
    somar_em_cada_canal(foto, mancha);

    // Objects with hard edges: shaded boxes and discs, as on a desk.
    for (int i = 0; i < 40; ++i) {
        const cv::Scalar cor(rng.uniform(-60, 60), rng.uniform(-60, 60), rng.uniform(-60, 60));
        const cv::Point c(rng.uniform(0, tamanho.width), rng.uniform(0, tamanho.height));
        if (i % 2 == 0) {
            const cv::Size eixos(rng.uniform(10, 120), rng.uniform(10, 120));
            cv::ellipse(foto, c, eixos, rng.uniform(0, 180), 0, 360, cor, cv::FILLED, cv::LINE_AA);
        } else {
            const cv::RotatedRect r(c, cv::Size2f(rng.uniform(20, 200), rng.uniform(5, 60)), rng.uniform(0, 180));
            cv::Point2f v[4];
            r.points(v);
            std::vector<cv::Point> p(v, v + 4);
            cv::fillConvexPoly(foto, p, cor, cv::LINE_AA);
        }
    }

    // Small dark and light spots, and pebbles ringed like finder patterns on a loose grid
    // (they must not overlap to keep their rings).
    cv::Mat pontos(tamanho, CV_32FC1, cv::Scalar(0));
    for (int i = 0; i < N_PONTOS; ++i) {
        const int raio = rng.uniform(1, 4);
        const cv::Point c(rng.uniform(0, tamanho.width), rng.uniform(0, tamanho.height));
        const float tom = rng.uniform(40.0f, 90.0f);
        cv::circle(pontos, c, raio, cv::Scalar::all(rng.uniform(0, 2) ? tom : -tom), cv::FILLED, cv::LINE_AA);
    }
    for (int y = PASSO / 2; y < tamanho.height; y += PASSO)
        for (int x = PASSO / 2; x < tamanho.width; x += PASSO) {
            const float u = rng.uniform(U_MIN, U_MAX);
            const float folga = std::max(0.0f, PASSO / 2.0f - 4.5f * u);
            mancha_de_localizador(pontos, x + rng.uniform(-folga, folga), y + rng.uniform(-folga, folga), u,
                                  rng.uniform(-ANGULO, ANGULO), rng.uniform(70.0f, 120.0f));
        }
    cv::GaussianBlur(pontos, pontos, {0, 0}, 0.7);
    somar_em_cada_canal(foto, pontos);

    // The photographed code: warped in perspective, in the paper's light, blurred, and a
    // thumb over one edge.
    const cv::Mat modulos = codigo_ilegivel(rng);
    const int px = 9, margem = 4 * px;
    cv::Mat papel;
    cv::resize(modulos, papel, {}, px, px, cv::INTER_NEAREST);
    cv::copyMakeBorder(papel, papel, margem, margem, margem, margem, cv::BORDER_CONSTANT, cv::Scalar(255));
    papel.convertTo(papel, CV_32FC1, 1.0 / 255);
    const float lado = float(papel.cols);
    const cv::Point2f de[] = {{0, 0}, {lado, 0}, {lado, lado}, {0, lado}};
    const cv::Point2f para[] = {{210, 330}, {600, 300}, {640, 720}, {170, 690}};
    cv::Mat plano;
    cv::warpPerspective(papel, plano, cv::getPerspectiveTransform(de, para), tamanho, cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(-1));
    cv::Mat dentro = plano >= 0;
    cv::Mat claro(tamanho, CV_32FC1);
    plano.copyTo(claro);
    claro.setTo(0, ~dentro);
    cv::GaussianBlur(claro, claro, {0, 0}, 1.3);
    cv::Mat folha(tamanho, CV_32FC3, cv::Scalar(205, 210, 215));
    std::vector<cv::Mat> canais;
    cv::split(folha, canais);
    for (cv::Mat& c : canais) {
        c = c.mul(0.25f + 0.75f * claro);
        c += 0.35f * mancha;
    }
    cv::merge(canais, folha);
    cv::Mat mascara;
    cv::GaussianBlur(dentro, mascara, {0, 0}, 1.0);
    mascara.convertTo(mascara, CV_32FC1, 1.0 / 255);
    cv::Mat mascara3;
    cv::merge(std::vector<cv::Mat>{mascara, mascara, mascara}, mascara3);
    const cv::Mat fora = cv::Scalar::all(1.0) - mascara3;
    foto = foto.mul(fora) + folha.mul(mascara3);
    cv::ellipse(foto, {560, 720}, {70, 130}, 35, 0, 360, cv::Scalar(120, 140, 185), cv::FILLED, cv::LINE_AA);

    // The lens: a slight blur over everything.
    cv::GaussianBlur(foto, foto, {0, 0}, 0.6);
    cv::Mat bgr;
    foto.convertTo(bgr, CV_8UC3);
    return bgr;
}

} // namespace extrator::bench
