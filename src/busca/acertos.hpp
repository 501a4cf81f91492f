#pragma once
// The search's lines for a picture's variants: one hit line per variant that read a text, in
// variant order, and the distinct texts the picture gave.
#include <array>
#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "busca/observador.hpp"
#include "leitura/decodificacao.hpp"
#include "leitura/texto.hpp"
#include "leitura/variantes.hpp"

namespace extrator {

// Entry idx - 1 holds what variant idx yielded.
using AcertosVariantes = std::array<TextosLidos, TOTAL_VARIANTES>;

// "    QRCode decodificado na variante {idx}."
std::string linha_de_acerto(int idx);

// Logs one line per variant that read a text, in variant order, and returns the distinct
// texts, first finding first (a variant's several texts in its order).
// A scheduler that stops at a failure of variant k empties entries k to 13 before calling it.
ListaTextos registrar_acertos(const AcertosVariantes& acertos, Observador& observador);

// The same walk for answers that arrive one by one: resposta(idx) is asked in variant order
// and may wait for its answer; when it throws, the lines of the variants before it stay
// written and the failure propagates.
ListaTextos registrar_acertos(const std::function<TextosLidos(int idx)>& resposta, Observador& observador);

// The whole picture, one variant after another: the thirteen variants built together, each
// decoded, then registrar_acertos. When decoding a variant fails (the detector cannot be
// made, memory runs out), the hits of the variants before it are logged and the failure propagates.
ListaTextos decodificar_em_variantes(const cv::Mat& img_bgr, Observador& observador);
ListaTextos decodificar_em_variantes(const cv::Mat& img_bgr, Observador& observador,
                                     const FabricaDetector& fabrica);

} // namespace extrator
