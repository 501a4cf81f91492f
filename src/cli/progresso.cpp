#include "cli/progresso.hpp"

#include <mutex>

namespace extrator::cli {

namespace {

// Columns on a terminal: one per character, which is what these texts hold.
std::size_t colunas(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace

LinhaDeProgresso::LinhaDeProgresso(Fluxo& erro, bool ativa) : erro_(erro), ativa_(ativa) {}

void LinhaDeProgresso::arquivo(std::size_t k, std::size_t total, bool varios) {
    if (!ativa_) return;
    std::lock_guard trava(trava_das_saidas());
    arquivo_ = varios ? "arquivo " + std::to_string(k) + " de " + std::to_string(total) : "";
    if (varios) desenhar(arquivo_);
}

void LinhaDeProgresso::pagina(int pagina, int total) {
    if (!ativa_) return;
    std::lock_guard trava(trava_das_saidas());
    desenhar((arquivo_.empty() ? "" : arquivo_ + " · ") + "página " + std::to_string(pagina) + " de " +
             std::to_string(total));
}

void LinhaDeProgresso::escrever(Fluxo& fluxo, std::string_view texto) {
    std::lock_guard trava(trava_das_saidas());
    const bool no_caminho = ativa_ && fluxo.terminal();
    const std::string guardado = visivel_;
    if (no_caminho) apagar();
    fluxo.escrever(texto);
    if (no_caminho && !texto.empty()) linha_aberta_ = texto.back() != '\n';
    if (no_caminho && !guardado.empty()) desenhar(guardado);
}

void LinhaDeProgresso::encerrar() {
    if (!ativa_) return;
    std::lock_guard trava(trava_das_saidas());
    apagar();
    ativa_ = false;
}

void LinhaDeProgresso::desenhar(const std::string& texto) {
    // A line of the terminal's that is not finished ("[" of a JSON array) would be written
    // over: the progress waits below it until that line ends.
    if (linha_aberta_) {
        visivel_ = texto;
        return;
    }
    const std::size_t n = colunas(texto);
    // Spaces over what the longer line before left; no terminal escape is needed.
    erro_.escrever("\r" + texto + std::string(colunas_ > n ? colunas_ - n : 0, ' ') +
                   (colunas_ > n ? "\r" + texto : ""));
    visivel_ = texto;
    colunas_ = n;
}

void LinhaDeProgresso::apagar() {
    visivel_.clear();
    if (colunas_ == 0) return;
    erro_.escrever("\r" + std::string(colunas_, ' ') + "\r");
    visivel_.clear();
    colunas_ = 0;
}

} // namespace extrator::cli
