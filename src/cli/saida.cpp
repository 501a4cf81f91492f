#include "cli/saida.hpp"

#include "plataforma/plataforma.hpp"

namespace extrator::cli {

namespace {

void escrever_linha(std::FILE* fluxo, std::string_view texto) {
    std::fwrite(texto.data(), 1, texto.size(), fluxo);
    std::fputc('\n', fluxo);
    std::fflush(fluxo);
}

} // namespace

std::string escapar_controles(std::string_view texto) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto b = static_cast<unsigned char>(texto[i]);
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F) {
            saida += "\\x";
            saida += HEX[b >> 4];
            saida += HEX[b & 0xF];
        } else if (b == 0xC2 && i + 1 < texto.size() && static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(texto[i + 1]) <= 0x9F) {
            // U+0080..U+009F, the C1 controls, in UTF-8.
            const auto c = static_cast<unsigned char>(texto[++i]);
            saida += "\\u00";
            saida += HEX[c >> 4];
            saida += HEX[c & 0xF];
        } else {
            saida += static_cast<char>(b);
        }
    }
    return saida;
}

SaidaPadrao::SaidaPadrao(std::FILE* destino)
    : destino_(destino),
      destino_terminal_(plataforma::e_terminal(destino)),
      progresso_(plataforma::e_terminal(stderr)) {}

void SaidaPadrao::log(const std::string& mensagem) {
    escrever_linha(destino_, destino_terminal_ ? escapar_controles(mensagem) : mensagem);
}

void SaidaPadrao::postar_status(const std::string& texto) {
    if (progresso_) escrever_linha(stderr, escapar_controles(texto));
}

} // namespace extrator::cli
