#include "cli/saida.hpp"

#include <cerrno>
#include <system_error>

#include "cli/progresso.hpp"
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

std::string escapar_controles(std::string_view texto, bool quebras) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto b = static_cast<unsigned char>(texto[i]);
        if ((b < 0x20 && (quebras || (b != '\n' && b != '\t'))) || b == 0x7F) {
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

std::recursive_timed_mutex& trava_das_saidas() {
    // Never destroyed: a thread that ends the process at once may still take it.
    static auto* trava = new std::recursive_timed_mutex;
    return *trava;
}

namespace {

// The system's reason in its own words, but for a file-size limit, which the system names in
// English on every system.
std::string motivo_da_falha(int erro) {
#ifdef EFBIG
    if (erro == EFBIG) return "o arquivo chegou ao tamanho máximo que o sistema permite a este programa";
#endif
    return erro != 0 ? plataforma::utf8_saneado(std::generic_category().message(erro)) : "falha de escrita";
}

} // namespace

void Fluxo::escrever(std::string_view texto) {
    std::lock_guard trava(trava_das_saidas());
    errno = 0;
    const bool escrito = std::fwrite(texto.data(), 1, texto.size(), arquivo_) == texto.size();
    const bool enviado = std::fflush(arquivo_) == 0;
    if ((escrito && enviado) || falhou()) return;
    falha_ = motivo_da_falha(errno);
}

SaidaPadrao::SaidaPadrao(Fluxo* log, LinhaDeProgresso& progresso) : log_(log), progresso_(progresso) {}

void SaidaPadrao::log(const std::string& mensagem) {
    if (log_) progresso_.escrever(*log_, (log_->terminal() ? escapar_controles(mensagem) : mensagem) + "\n");
}

void SaidaPadrao::postar_status(const std::string&) {}

void SaidaPadrao::pagina(int pagina, int total) {
    progresso_.pagina(pagina, total);
}

} // namespace extrator::cli
