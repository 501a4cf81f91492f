#pragma once
// Pictures and pages that hold many codes at once: a few payment codes side by side, or a sheet
// of labels, as real documents do.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace extrator::teste {

// The payload of a Brazilian instant-payment code (BR Code, EMV fields ending in its
// CRC16-CCITT), different for each `n`.
std::string payload_pix(int n);

// "ETQ-0000n|lote ..." : a label's payload, different for each `n`.
std::string payload_etiqueta(int n);

// The codes of `textos` in a grid of `colunas` columns, row after row, `px_por_modulo` pixels a
// module, each with its quiet zone, on white; BGR.
cv::Mat folha_de_codigos(const std::vector<std::string>& textos, int colunas, int px_por_modulo);

} // namespace extrator::teste
