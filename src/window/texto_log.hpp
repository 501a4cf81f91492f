#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace extrator::janela {

// The bytes that one message adds to the log file: the message and one line break, each LF as
// the platform's line break and every other byte unchanged. Nothing when the message is not
// UTF-8, which the file never receives.
std::optional<std::string> linha_do_log(std::string_view mensagem);

// The message as the text box shows it. GTK's text view refuses a text with a NUL, and the
// other control characters show as nothing at all; each control character other than LF, TAB
// and CR is shown as its Unicode control picture (U+2400 + code, DEL as U+2421). Bytes that
// are not UTF-8 become U+FFFD. Anything else is unchanged.
std::string texto_da_caixa(std::string_view mensagem);

} // namespace extrator::janela
