#pragma once
#include <string>

namespace extrator::plataforma {

// A failure as the error report shows it.
struct Falha {
    std::string mensagem;     // what the user reads: the exception's own message
    std::string diagnostico;  // kind, message and the call stack of the throw; ends with LF
};

// The failure being handled. Call it first thing inside a catch block, before anything else
// can throw and replace what is known of the throw.
Falha descrever_falha_atual();

} // namespace extrator::plataforma
