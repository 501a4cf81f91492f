#pragma once
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "cli/acompanhamento.hpp"

namespace extrator::cli {

// The text as a terminal should show it: each control character other than LF and TAB
// (C0, DEL and the C1 range, which can move the cursor, clear the screen or retitle the
// window) written as an escape, \x1b or \u009b; everything else unchanged. With `quebras`,
// LF and TAB too: a file's name, which must not fake lines of its own.
std::string escapar_controles(std::string_view texto, bool quebras = false);

// JSON text as a terminal should show it: DEL and the C1 controls, which JSON lets through
// as they are, written as JSON escapes (\u007f, \u009b), so the JSON stays the same JSON.
// JSON already escapes the C0 controls, and outside its strings holds none of these.
std::string json_para_terminal(std::string_view json);

// Held by every write to a standard stream: whoever closes the output when the run is
// interrupted writes only between two whole texts.
std::recursive_timed_mutex& trava_das_saidas();

// A standard stream written a whole text at a time and flushed at once, for a person or a
// script reading as it comes. It remembers the first write that failed (a full disk, a
// file-size limit).
class Fluxo {
public:
    explicit Fluxo(std::FILE* arquivo);
    void escrever(std::string_view texto);
    bool terminal() const { return terminal_; }
    bool falhou() const { return !falha_.empty(); }
    // Why the first failed write failed, as the system says it; empty while none failed.
    const std::string& falha() const { return falha_; }

private:
    std::FILE* arquivo_;
    bool terminal_;
    std::string falha_;
};

class LinhaDeProgresso;

// The scan's progress on the standard streams: log lines to `log` (none when null), each page
// to the progress line. The scan's status texts are not written: the page lines, or the
// progress line, already say the same. A stream that is a terminal gets control characters
// escaped; a pipe or a file gets the bytes as they are.
class SaidaPadrao : public Acompanhamento {
public:
    SaidaPadrao(Fluxo* log, LinhaDeProgresso& progresso);
    void log(const std::string& mensagem) override;
    void postar_status(const std::string& texto) override;
    void pagina(int pagina, int total) override;

private:
    Fluxo* log_;
    LinhaDeProgresso& progresso_;
};

} // namespace extrator::cli
