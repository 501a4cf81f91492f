#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace extrator::janela {

// The bytes that one message adds to the log file: the message and one line break, each LF as
// the platform's line break and every other byte unchanged. Nothing when the message is not
// UTF-8, which the file never receives.
std::optional<std::string> linha_do_log(std::string_view mensagem);

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool utf8_valido(std::string_view texto);

} // namespace extrator::janela
