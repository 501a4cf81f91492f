#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "scan/decode/texto.hpp"
#include "scan/observador.hpp"

namespace extrator {

namespace pdf {
class Documento;
class Pagina;
}

inline constexpr const char* ORIGEM_RENDERIZACAO = "renderização da página";
inline constexpr const char* ORIGEM_EMBUTIDA = "imagem embutida no PDF";

// One code found in the document.
struct QRCodeResult {
    int pagina = 0;      // counted from 1
    std::string origem;  // ORIGEM_RENDERIZACAO or ORIGEM_EMBUTIDA
    std::string texto;   // UTF-8, trimmed, never empty
    bool operator==(const QRCodeResult&) const = default;
};

// The chosen file is gone.
class ErroArquivoNaoEncontrado : public std::runtime_error {
public:
    ErroArquivoNaoEncontrado() : std::runtime_error("O arquivo PDF não foi encontrado.") {}
};

// The QR search of one document: every page rendered at growing zoom and every embedded
// image, each picture decoded in thirteen variants. Progress goes to the observer only.
class Varredura {
public:
    explicit Varredura(Observador& observador);

    std::vector<QRCodeResult> extrair_qrcode_do_pdf(const std::string& caminho_pdf);
    ListaTextos tentar_na_pagina_renderizada(pdf::Pagina& pagina);
    ListaTextos tentar_nas_imagens_embutidas(pdf::Documento& doc, pdf::Pagina& pagina);
    ListaTextos decodificar_em_variantes(const cv::Mat& img_bgr);
    std::vector<cv::Mat> gerar_variantes(const cv::Mat& img_bgr) const;
    std::optional<std::string> decode_opencv_qr(const cv::Mat& img_bgr) const;
    ListaTextos remover_duplicados(const ListaTextos& lista) const;

private:
    Observador& observador_;
};

} // namespace extrator
