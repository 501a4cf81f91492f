/*
 * Steps through UTF-8 text one code point at a time and writes code points back as bytes. The
 * validity test and the repair both advance through ler_codigo_utf8, so they agree on what is well
 * formed; the repair copies the bytes the reader accepts and writes its replacements with
 * anexar_utf8.
 */
#include "plataforma/utf8.hpp"

namespace extrator::plataforma {

std::optional<char32_t> ler_codigo_utf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t n;
    char32_t cp;
    char32_t minimo;
    // 0xC0 and 0xC1 are left out because they could begin only overlong forms. For 0xC3 0xA9, cp
    // starts as 3 and (3 << 6) | 0x29 gives U+00E9.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2; cp = b0 & 0x1F; minimo = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3; cp = b0 & 0x0F; minimo = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4; cp = b0 & 0x07; minimo = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() - i < n) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not settle these cases: E0 80 80 decodes to 0, below 0x800, and F4
    // 90 80 80 to 0x110000.
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += n;
    return cp;
}

bool utf8_valido(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (!ler_codigo_utf8(s, i)) return false;
    }
    return true;
}

void anexar_utf8(std::string& destino, char32_t c) {
    if (c < 0x80) {
        destino += static_cast<char>(c);
    } else if (c < 0x800) {
        destino += static_cast<char>(0xC0 | (c >> 6));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        destino += static_cast<char>(0xE0 | (c >> 12));
        destino += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        destino += static_cast<char>(0xF0 | (c >> 18));
        destino += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        destino += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_saneado(std::string_view s) {
    if (utf8_valido(s)) return std::string(s);
    std::string saida;
    saida.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t inicio = i;
        if (ler_codigo_utf8(s, i)) {
            saida.append(s.substr(inicio, i - inicio));
        } else {
            anexar_utf8(saida, 0xFFFD);
            // The failed read left i at inicio, so this step keeps the loop moving. E2 82 41
            // becomes two U+FFFD and then A.
            ++i;
        }
    }
    return saida;
}

} // namespace extrator::plataforma
