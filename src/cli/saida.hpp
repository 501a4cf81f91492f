#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "scan/observador.hpp"

namespace extrator::cli {

// The text as a terminal should show it: each control character other than LF and TAB
// (C0, DEL and the C1 range, which can move the cursor, clear the screen or retitle the
// window) written as an escape, \x1b or \u009b; everything else unchanged.
std::string escapar_controles(std::string_view texto);

// The scan's progress on the standard streams: log lines to `destino`, status texts to
// standard error, but only when it is a terminal, for a person watching. A stream that is a
// terminal gets control characters escaped; a pipe or a file gets the bytes as they are.
class SaidaPadrao : public Observador {
public:
    explicit SaidaPadrao(std::FILE* destino);
    void log(const std::string& mensagem) override;
    void postar_status(const std::string& texto) override;

private:
    std::FILE* destino_;
    bool destino_terminal_;
    bool progresso_;
};

} // namespace extrator::cli
