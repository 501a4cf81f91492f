#include "window/texto_log.hpp"

#include "plataforma/plataforma.hpp"

namespace extrator::janela {

bool utf8_valido(std::string_view texto) {
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
    const auto* fim = p + texto.size();
    while (p < fim) {
        const unsigned char c = *p;
        int seguintes = 0;
        unsigned minimo = 0;
        unsigned ponto = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            seguintes = 1, minimo = 0x80, ponto = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            seguintes = 2, minimo = 0x800, ponto = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            seguintes = 3, minimo = 0x10000, ponto = c & 0x07;
        } else {
            return false;
        }
        if (fim - p <= seguintes) return false;
        for (int i = 1; i <= seguintes; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            ponto = (ponto << 6) | (p[i] & 0x3F);
        }
        if (ponto < minimo || ponto > 0x10FFFF || (ponto >= 0xD800 && ponto <= 0xDFFF)) return false;
        p += seguintes + 1;
    }
    return true;
}

std::optional<std::string> linha_do_log(std::string_view mensagem) {
    if (!utf8_valido(mensagem)) return std::nullopt;
    std::string linha(mensagem);
    linha += '\n';
    return plataforma::com_quebras_de_linha(linha);
}

} // namespace extrator::janela
