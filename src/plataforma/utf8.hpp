#pragma once
// UTF-8 for the whole program: the one reader of code points, the one validity test, and the
// one repair of text that arrives from outside (a library's message, an exception's what()).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace extrator::plataforma {

// One code point of `s` at `i`, strict UTF-8 (no overlong forms, no surrogates, at most
// U+10FFFF); nullopt on a malformed sequence, and `i` is left where it was. On success `i`
// moves past it. `i` must be less than s.size().
std::optional<char32_t> ler_codigo_utf8(std::string_view s, std::size_t& i);

// Well-formed UTF-8 as ler_codigo_utf8 reads it.
bool utf8_valido(std::string_view s);

// The text as valid UTF-8: well-formed text is returned unchanged; otherwise each byte where
// no well-formed sequence starts becomes U+FFFD (the replacement character), one per byte,
// and reading goes on at the next byte.
std::string utf8_saneado(std::string_view s);

// The code point as UTF-8 bytes appended to `destino`; `c` must be a scalar value.
void anexar_utf8(std::string& destino, char32_t c);

} // namespace extrator::plataforma
