#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "cli/saida.hpp"

namespace extrator::cli {

// The single line on a terminal's standard error that says how far a run got ("arquivo 3 de
// 32 · página 20 de 70"), rewritten in place, for a person watching while the output goes
// elsewhere. Inactive, it writes nothing: standard error is no terminal (a script reads it),
// or the log lines already go to the terminal and say the same.
class LinhaDeProgresso {
public:
    LinhaDeProgresso(Fluxo& erro, bool ativa);
    // The run of file k (from 1) of `total` begins; with `varios` false the line names pages only.
    void arquivo(std::size_t k, std::size_t total, bool varios);
    void pagina(int pagina, int total);
    // Whole text for `fluxo` with the progress line out of its way: cleared first when `fluxo`
    // shows on the same terminal, drawn again below what was written.
    void escrever(Fluxo& fluxo, std::string_view texto);
    // Cleared for good: the run is over.
    void encerrar();

private:
    void desenhar(const std::string& texto);
    void apagar();

    Fluxo& erro_;
    bool ativa_;
    std::string arquivo_;           // "arquivo 3 de 32 · ", or empty
    std::string visivel_;           // what the line shows now
    std::size_t colunas_ = 0;       // and how many columns it takes on the terminal
    bool linha_aberta_ = false;     // the terminal's last line was left without its end
};

} // namespace extrator::cli
