/*
 * Carries the program's text to the standard streams, making control characters visible where a
 * terminal would obey them. SaidaPadrao receives the search's messages and passes them to two
 * Fluxo objects that it does not own and that must outlive it.
 */
#include "cli/saida.hpp"

#include <cerrno>
#include <system_error>

#include "plataforma/plataforma.hpp"
#include "plataforma/utf8.hpp"

namespace extrator::cli {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// The length is tested before the second byte is read, so a text ending in 0xC2 is not a match.
bool e_c1(std::string_view texto, std::size_t i) {
    // U+0080..U+009F, the C1 controls, in UTF-8.
    return static_cast<unsigned char>(texto[i]) == 0xC2 && i + 1 < texto.size() &&
           static_cast<unsigned char>(texto[i + 1]) >= 0x80 && static_cast<unsigned char>(texto[i + 1]) <= 0x9F;
}

void anexar_hex(std::string& saida, unsigned char b) {
    saida += HEX[b >> 4];
    saida += HEX[b & 0xF];
}

} // namespace

std::string escapar_controles(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto b = static_cast<unsigned char>(texto[i]);
        // Bytes from 0x80 up fall through to the tests below, so accented letters in UTF-8 stay
        // whole.
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F) {
            saida += "\\x";
            anexar_hex(saida, b);
        } else if (e_c1(texto, i)) {
            saida += "\\u00";
            anexar_hex(saida, static_cast<unsigned char>(texto[++i]));
        } else {
            saida += static_cast<char>(b);
        }
    }
    return saida;
}

std::string json_para_terminal(std::string_view json) {
    std::string saida;
    saida.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto b = static_cast<unsigned char>(json[i]);
        // C0 bytes are left alone here: the line breaks between records must stay line breaks.
        if (b == 0x7F) {
            saida += "\\u007f";
        } else if (e_c1(json, i)) {
            saida += "\\u00";
            anexar_hex(saida, static_cast<unsigned char>(json[++i]));
        } else {
            saida += static_cast<char>(b);
        }
    }
    return saida;
}

Fluxo::Fluxo(std::FILE* arquivo) : arquivo_(arquivo), terminal_(plataforma::e_terminal(arquivo)) {}

void Fluxo::escrever(std::string_view texto) {
    // Cleared so that an older error is not given as the reason for this failure.
    errno = 0;
    const bool escrito = std::fwrite(texto.data(), 1, texto.size(), arquivo_) == texto.size();
    // A short text may only reach the stream's buffer in fwrite, so a full disk can show up first
    // at the flush.
    const bool enviado = std::fflush(arquivo_) == 0;
    if ((escrito && enviado) || falhou()) return;
    // The fallback text matters: falhou() is true only while `falha_` is not empty.
    falha_ = errno != 0 ? plataforma::utf8_saneado(std::generic_category().message(errno)) : "falha de escrita";
}

SaidaPadrao::SaidaPadrao(Fluxo& log, Fluxo& status) : log_(log), status_(status) {}

void SaidaPadrao::log(const std::string& mensagem) {
    log_.escrever((log_.terminal() ? escapar_controles(mensagem) : mensagem) + "\n");
}

void SaidaPadrao::postar_status(const std::string& texto) {
    // When the stream is not a terminal the status is dropped, which keeps progress lines out of a
    // redirected error output.
    if (status_.terminal()) status_.escrever(escapar_controles(texto) + "\n");
}

} // namespace extrator::cli
