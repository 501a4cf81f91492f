/*
 * Prepares one message for the log file, where invalid UTF-8 is rejected, and for the text box,
 * where it is repaired.
 */
#include "window/texto_log.hpp"

#include "plataforma/plataforma.hpp"
#include "plataforma/utf8.hpp"

namespace extrator::janela {

std::optional<std::string> linha_do_log(std::string_view mensagem) {
    if (!plataforma::utf8_valido(mensagem)) return std::nullopt;
    std::string linha(mensagem);
    linha += '\n';
    return plataforma::com_quebras_de_linha(linha);
}

std::string texto_da_caixa(std::string_view mensagem) {
    const std::string texto = plataforma::utf8_saneado(mensagem);
    std::string saida;
    saida.reserve(texto.size());
    for (const char c : texto) {
        // Unsigned, because a negative char would pass the test below 0x20; multi-byte UTF-8 uses
        // only bytes from 0x80 up, so those are copied intact, while ESC (0x1B) becomes U+241B.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\n' && b != '\t' && b != '\r') || b == 0x7F) {
            plataforma::anexar_utf8(saida, b == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + b);
        } else {
            saida += c;
        }
    }
    return saida;
}

} // namespace extrator::janela
