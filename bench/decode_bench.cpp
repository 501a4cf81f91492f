// Times the decoding of one A4 page picture rendered at zoom 2 (1190 x 1684), blank and with
// a PIX code on it, and of a photo of a code that no reader decodes (foto_sintetica.hpp, where
// the multi-code detection meets hundreds of finder-pattern candidates): the whole
// decodificar_em_variantes, and its parts variant by variant.
// Usage: decode_bench [repetitions [opencv-threads]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "busca/acertos.hpp"
#include "foto_sintetica.hpp"
#include "leitura/decodificacao.hpp"

namespace {

using Relogio = std::chrono::steady_clock;

class ObservadorContador : public extrator::Observador {
public:
    void log(const std::string&) override { ++linhas; }
    void postar_status(const std::string&) override {}
    int linhas = 0;
};

double medir_ms(const std::function<void()>& f) {
    const auto t0 = Relogio::now();
    f();
    return std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A static PIX payload (BR Code) of the usual shape, 125 characters. (Some payloads that
// cv::QRCodeEncoder writes cannot be read back by OpenCV 4.10's detector; this one can.)
const std::string PIX =
    "00020126360014br.gov.bcb.pix0114+55119999999995204000053039865406100.005802BR"
    "5913Fulano de Tal6008BRASILIA62070503***6304ABCD";

cv::Mat pagina_a4(bool com_codigo) {
    cv::Mat pagina(1684, 1190, CV_8UC3, cv::Scalar::all(255));
    if (com_codigo) {
        cv::Mat qr;
        cv::QRCodeEncoder::create()->encode(PIX, qr);
        // About 4 cm wide at 144 dpi, as a PIX code printed on a bill.
        const int modulo = std::max(1, 225 / qr.cols);
        cv::resize(qr, qr, cv::Size(), modulo, modulo, cv::INTER_NEAREST);
        cv::cvtColor(qr, qr, cv::COLOR_GRAY2BGR);
        qr.copyTo(pagina(cv::Rect(860, 1300, qr.cols, qr.rows)));
    }
    return pagina;
}

void medir(const char* nome, const cv::Mat& pagina, int repeticoes) {
    std::printf("\n%s (%d x %d), %d repetições\n", nome, pagina.cols, pagina.rows, repeticoes);

    std::vector<double> total;
    std::vector<std::string> textos;
    int linhas = 0;
    for (int r = 0; r < repeticoes; ++r) {
        ObservadorContador obs;
        extrator::ListaTextos lista;
        total.push_back(medir_ms([&] { lista = extrator::decodificar_em_variantes(pagina, obs); }));
        textos = lista;
        linhas = obs.linhas;
    }
    std::printf("  decodificar_em_variantes: mediana %.0f ms, mínimo %.0f ms; %d variantes acertaram, %zu texto(s)\n",
                mediana(total), *std::min_element(total.begin(), total.end()), linhas, textos.size());

    std::vector<double> geracao;
    for (int r = 0; r < repeticoes; ++r) {
        geracao.push_back(medir_ms([&] { (void)extrator::gerar_variantes(pagina); }));
    }
    std::printf("  gerar_variantes: mediana %.0f ms\n", mediana(geracao));

    const auto variantes = extrator::gerar_variantes(pagina);
    std::size_t bytes = 0;
    std::printf("  variante  tamanho        decode (mediana)  acerto\n");
    for (int idx = 1; idx <= extrator::TOTAL_VARIANTES; ++idx) {
        const cv::Mat& v = variantes[idx - 1];
        bytes += extrator::bytes_da_variante(pagina.size(), idx);
        std::vector<double> tempos;
        bool acerto = false;
        for (int r = 0; r < repeticoes; ++r) {
            tempos.push_back(medir_ms([&] { acerto = !extrator::decode_opencv_qr(v).empty(); }));
        }
        std::printf("  %8d  %5d x %-5d  %10.0f ms     %s\n", idx, v.cols, v.rows, mediana(tempos),
                    acerto ? "sim" : "não");
    }
    std::printf("  memória das 13 variantes: %.0f MiB\n", bytes / (1024.0 * 1024.0));
}

} // namespace

int main(int argc, char** argv) {
    const int repeticoes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (argc > 2) cv::setNumThreads(std::atoi(argv[2]));
    std::printf("OpenCV %s, %d threads\n", CV_VERSION, cv::getNumThreads());
    medir("A4 em branco", pagina_a4(false), repeticoes);
    medir("A4 com código PIX", pagina_a4(true), repeticoes);
    medir("foto de um código ilegível", extrator::bench::foto_sintetica(), repeticoes);
    return 0;
}
