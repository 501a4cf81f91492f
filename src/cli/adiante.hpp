#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/entradas.hpp"
#include "scan/observador.hpp"
#include "scan/relatorio.hpp"

namespace extrator::cli {

// The next file's run, started on a thread of its own while the current file's search ends,
// on the same pool: what it logs is held until its turn, then written as it comes, so the
// output is the same as when each file runs in its turn.
//
// Only a run that succeeds is taken as it is. A failure's report carries the call stack of
// its throw, which on this thread is not the one of a run in its turn; so a run that failed
// is done again in its turn, and only that run's report is written.
class ArquivoAdiante {
public:
    // Starts the run; throws when no thread can be started.
    ArquivoAdiante(const Entrada& entrada, const std::string& nome, int trabalhos);
    // A run still going is left to itself: the process must then end without running its
    // static destructors (see abandonou).
    ~ArquivoAdiante();
    ArquivoAdiante(const ArquivoAdiante&) = delete;
    ArquivoAdiante& operator=(const ArquivoAdiante&) = delete;

    struct Conclusao {
        RelatorioDeArquivo relatorio;
        // Whether its lines went to the output: false when it failed before its turn, and
        // nothing of it was written.
        bool escreveu = false;
    };
    // Its turn: writes to `log` what the run logged so far, then the rest as it comes, and
    // waits for its end. `perto_do_fim` is called once, on this thread, when the search nears
    // its last page (see perto_do_fim); it is not called when the run ends first. A run that
    // failed does not write its error report: the caller does, from the run done again.
    Conclusao concluir(Observador& log, const std::function<void()>& perto_do_fim);

    // Whether some run was left going: its thread still uses what the process's static
    // destructors tear down.
    static bool abandonou();

private:
    struct Estado;
    class Retido;
    std::shared_ptr<Estado> estado_;
    std::thread thread_;
};

} // namespace extrator::cli
