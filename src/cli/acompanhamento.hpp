#pragma once
#include <string>

#include "busca/observador.hpp"

namespace extrator::cli {

// What the command line hears of one file's run: the scan's lines and status texts, and each
// page as the search reaches it, for the progress line.
class Acompanhamento : public Observador {
public:
    // The search reached page `pagina` (from 1) of `total`.
    virtual void pagina(int pagina, int total) = 0;
};

// Progress no one reads.
class Silencio : public Acompanhamento {
public:
    void log(const std::string&) override {}
    void postar_status(const std::string&) override {}
    void pagina(int, int) override {}
};

} // namespace extrator::cli
