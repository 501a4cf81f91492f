#pragma once
#include <functional>

namespace extrator {
class Varredura;
}

namespace extrator::cli {

// Ctrl-C and SIGTERM during a run: every scan under way is asked to stop, the run closes its
// output after the last file it finished and ends with 128 + the signal's number. A thread of
// its own watches for the signal; if the run has not closed its output PRAZO after it (a scan
// deep inside a long step, a read of standard input), that thread closes it, between two whole
// writes, and ends the process at once. A process still there a little after its run closed
// the output (a thread it cannot wait for) is ended too.
class Interrupcao {
public:
    // Once, before any file runs. `fechar` writes what closes the output and says the run was
    // interrupted; it runs at most once, under the output lock, by whichever comes first
    // (encerrar, or the watching thread).
    static void vigiar(std::function<void()> fechar);
    static bool pedida();
    // 130 for SIGINT, 143 for SIGTERM; 0 while none came.
    static int status();
    // The run stops: closes the output unless that was done.
    static void encerrar();
    // The run ended by itself and closed its output: a signal that comes now finds nothing to
    // close.
    static void concluir();

    // While it lives, a stop asked for reaches the scan, also one asked before it began.
    class Registro {
    public:
        explicit Registro(Varredura& varredura);
        ~Registro();
        Registro(const Registro&) = delete;
        Registro& operator=(const Registro&) = delete;

    private:
        Varredura& varredura_;
    };
};

} // namespace extrator::cli
