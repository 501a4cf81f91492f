#include "decode/folha_de_codigos.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "support/pdf_fixture.hpp"

namespace extrator::teste {

namespace {

std::string campo(const std::string& id, const std::string& valor) {
    char tamanho[3];
    std::snprintf(tamanho, sizeof tamanho, "%02zu", valor.size());
    return id + tamanho + valor;
}

std::uint16_t crc16_ccitt(const std::string& dados) {
    std::uint16_t crc = 0xFFFF;
    for (const unsigned char c : dados) {
        crc ^= static_cast<std::uint16_t>(c << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace

std::string payload_pix(int n) {
    // Short enough for a version-7 symbol: cv::QRCodeEncoder's larger ones do not read back.
    char chave[40], valor[16], txid[32];
    std::snprintf(chave, sizeof chave, "+551190000%04d", n % 10000);
    std::snprintf(valor, sizeof valor, "%d.%02d", 10 + 7 * n, (13 * n) % 100);
    std::snprintf(txid, sizeof txid, "PED%06d", n);
    std::string p = campo("00", "01") + campo("26", campo("00", "br.gov.bcb.pix") + campo("01", chave)) +
                    campo("52", "0000") + campo("53", "986") + campo("54", valor) + campo("58", "BR") +
                    campo("59", "LOJA EXEMPLO") + campo("60", "SAO PAULO") + campo("62", campo("05", txid)) +
                    "6304";
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04X", crc16_ccitt(p));
    return p + crc;
}

std::string payload_etiqueta(int n) {
    char texto[64];
    std::snprintf(texto, sizeof texto, "ETQ-%05d|lote %03d|caixa %02d", n, n / 12, n % 12);
    return texto;
}

cv::Mat folha_de_codigos(const std::vector<std::string>& textos, int colunas, int px_por_modulo) {
    std::vector<cv::Mat> codigos;
    int lado = 0;
    for (const auto& t : textos) {
        codigos.push_back(qr_imagem(t, px_por_modulo, 4));
        lado = std::max({lado, codigos.back().cols, codigos.back().rows});
    }
    const int linhas = (static_cast<int>(textos.size()) + colunas - 1) / colunas;
    cv::Mat folha(linhas * lado, colunas * lado, CV_8UC3, cv::Scalar::all(255));
    for (std::size_t i = 0; i < codigos.size(); ++i) {
        const int x = static_cast<int>(i) % colunas * lado, y = static_cast<int>(i) / colunas * lado;
        codigos[i].copyTo(folha(cv::Rect(x, y, codigos[i].cols, codigos[i].rows)));
    }
    return folha;
}

} // namespace extrator::teste
