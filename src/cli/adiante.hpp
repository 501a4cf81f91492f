#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/acompanhamento.hpp"
#include "cli/entradas.hpp"
#include "busca/relatorio.hpp"

namespace extrator::cli {

// A file's run started ahead of its turn, on a thread of its own and on the same pool, while
// the current file's search ends: what it logs is held until its turn, then written as it
// comes, so the output is the same as when each file runs in its turn. At most one such search
// runs at a time: one that ends before its turn starts the file after it, and keeps it.
//
// Only a run that succeeds is taken as it is. A failure's report carries the call stack of
// its throw, which on this thread is not the one of a run in its turn; so a run that failed
// is done again in its turn, and only that run's report is written.
class ArquivoAdiante {
public:
    // Starts the run of entradas[indice]; throws when no thread can be started. `nomes` gives
    // each file's name as written out.
    ArquivoAdiante(std::shared_ptr<const std::vector<Entrada>> entradas, std::size_t indice,
                   std::function<std::string(const Entrada&)> nomes, int trabalhos);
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
        bool interrompida = false;  // Ctrl-C or SIGTERM stopped it: the report is not whole
    };
    // Its turn: writes to `log` what the run logged so far, then the rest as it comes, and
    // waits for its end. `perto_do_fim` is called once, on this thread, when the search nears
    // its last page (see perto_do_fim); not when the search ended before its turn, as the run
    // then started the next file itself. A run that failed does not write its error report:
    // the caller does, from the run done again.
    Conclusao concluir(Acompanhamento& log, const std::function<void()>& perto_do_fim);
    // After concluir: the run of the file after this one, when this one started it.
    std::unique_ptr<ArquivoAdiante> tomar_seguinte();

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
