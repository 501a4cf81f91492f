#include "leitura/variantes.hpp"

#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

namespace extrator {

namespace {

constexpr double ESCALAS[] = {1.5, 2.0, 3.0};
constexpr int MOLDURA = 40;
constexpr int PRIMEIRA_AMPLIADA = 5;

// Both builders go through these, so a variant made alone equals the one in the bank.
cv::Mat para_bgr(const cv::Mat& cinza) {
    cv::Mat bgr;
    cv::cvtColor(cinza, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

cv::Mat em_cinza(const cv::Mat& img_bgr) {
    cv::Mat cinza;
    cv::cvtColor(img_bgr, cinza, cv::COLOR_BGR2GRAY);
    return cinza;
}

cv::Mat otsu(const cv::Mat& cinza) {
    cv::Mat th;
    cv::threshold(cinza, th, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return th;
}

cv::Mat adaptativo(const cv::Mat& cinza) {
    cv::Mat th;
    cv::adaptiveThreshold(cinza, th, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31, 2);
    return th;
}

cv::Mat ampliar(const cv::Mat& cinza, double escala) {
    cv::Mat red;
    cv::resize(cinza, red, cv::Size(), escala, escala, cv::INTER_CUBIC);
    return red;
}

cv::Mat emoldurar(const cv::Mat& th) {
    cv::Mat borda;
    cv::copyMakeBorder(th, borda, MOLDURA, MOLDURA, MOLDURA, MOLDURA, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    return borda;
}

void conferir_indice(int idx) {
    if (idx < 1 || idx > TOTAL_VARIANTES) {
        throw std::out_of_range("variante inexistente: " + std::to_string(idx));
    }
}

} // namespace

std::vector<cv::Mat> gerar_variantes(const cv::Mat& img_bgr) {
    std::vector<cv::Mat> variantes;
    variantes.reserve(TOTAL_VARIANTES);
    variantes.push_back(img_bgr);
    const cv::Mat gray = em_cinza(img_bgr);
    variantes.push_back(para_bgr(gray));
    variantes.push_back(para_bgr(otsu(gray)));
    variantes.push_back(para_bgr(adaptativo(gray)));
    for (const double escala : ESCALAS) {
        const cv::Mat red = ampliar(gray, escala);
        variantes.push_back(para_bgr(red));
        const cv::Mat th = otsu(red);
        variantes.push_back(para_bgr(th));
        variantes.push_back(para_bgr(emoldurar(th)));
    }
    return variantes;
}

cv::Mat gerar_variante(const cv::Mat& img_bgr, int idx) {
    conferir_indice(idx);
    if (idx == 1) return img_bgr;
    return para_bgr(gerar_variante_para_detector(img_bgr, idx));
}

cv::Mat gerar_variante_para_detector(const cv::Mat& img_bgr, int idx) {
    conferir_indice(idx);
    if (idx == 1) return img_bgr;
    // The steps of an enlargement are made the way the sequential search makes them.
    if (deriva_da_anterior(idx))
        return derivar_da_anterior(gerar_variante_para_detector(img_bgr, idx - 1), idx);
    const cv::Mat gray = em_cinza(img_bgr);
    switch (idx) {
    case 2: return gray;
    case 3: return otsu(gray);
    case 4: return adaptativo(gray);
    default: break;
    }
    return ampliar(gray, ESCALAS[(idx - PRIMEIRA_AMPLIADA) / 3]);
}

bool deriva_da_anterior(int idx) {
    return idx > PRIMEIRA_AMPLIADA && idx <= TOTAL_VARIANTES && (idx - PRIMEIRA_AMPLIADA) % 3 != 0;
}

cv::Mat derivar_da_anterior(const cv::Mat& anterior, int idx) {
    if (!deriva_da_anterior(idx))
        throw std::invalid_argument("a variante " + std::to_string(idx) + " não vem da anterior");
    return (idx - PRIMEIRA_AMPLIADA) % 3 == 1 ? otsu(anterior) : emoldurar(anterior);
}

bool variante_binaria(int idx) {
    conferir_indice(idx);
    if (idx < PRIMEIRA_AMPLIADA) return idx >= 3;
    return (idx - PRIMEIRA_AMPLIADA) % 3 != 0;
}

cv::Size tamanho_da_variante(cv::Size entrada, int idx) {
    conferir_indice(idx);
    if (idx < PRIMEIRA_AMPLIADA) return entrada;
    const double escala = ESCALAS[(idx - PRIMEIRA_AMPLIADA) / 3];
    // The rounding of cv::resize when it derives the size from the factors.
    cv::Size tamanho(cv::saturate_cast<int>(entrada.width * escala),
                     cv::saturate_cast<int>(entrada.height * escala));
    if ((idx - PRIMEIRA_AMPLIADA) % 3 == 2) {
        tamanho.width += 2 * MOLDURA;
        tamanho.height += 2 * MOLDURA;
    }
    return tamanho;
}

std::size_t bytes_da_variante(cv::Size entrada, int idx) {
    const cv::Size t = tamanho_da_variante(entrada, idx);
    return static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 3;
}

} // namespace extrator
