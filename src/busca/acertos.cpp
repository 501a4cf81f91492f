#include "busca/acertos.hpp"

#include <utility>
#include <vector>

namespace extrator {

std::string linha_de_acerto(int idx) {
    return "    QRCode decodificado na variante " + std::to_string(idx) + ".";
}

ListaTextos registrar_acertos(const std::function<TextosLidos(int idx)>& resposta, Observador& observador) {
    ListaTextos resultados;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
        TextosLidos textos = resposta(idx);
        if (textos.empty()) continue;
        observador.log(linha_de_acerto(idx));
        for (std::string& texto : textos)
            resultados.push_back(std::move(texto));
    }
    return remover_duplicados(resultados);
}

ListaTextos registrar_acertos(const AcertosVariantes& acertos, Observador& observador) {
    return registrar_acertos([&](int idx) { return acertos[idx - 1]; }, observador);
}

ListaTextos decodificar_em_variantes(const cv::Mat& img_bgr, Observador& observador) {
    return decodificar_em_variantes(img_bgr, observador, [] { return criar_detector_opencv(); });
}

ListaTextos decodificar_em_variantes(const cv::Mat& img_bgr, Observador& observador,
                                     const FabricaDetector& fabrica) {
    const std::vector<cv::Mat> variantes = gerar_variantes(img_bgr);
    return registrar_acertos([&](int idx) { return decode_opencv_qr(variantes[idx - 1], fabrica); }, observador);
}

} // namespace extrator
