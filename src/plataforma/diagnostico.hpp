#pragma once
#include <string>

namespace extrator::plataforma {

// A failure as the error report shows it. Every text is valid UTF-8.
struct Falha {
    std::string mensagem;     // what the user reads: the exception's own message
    std::string tipo;         // the type of the innermost failure, as "Tipo:" names it
    std::string diagnostico;  // kind, message and the call stack of the throw; ends with LF
};

// The failure being handled, inside a catch block. Its stack is the one recorded at its own
// throw, whichever thread threw it and however many throws came after. When the failure
// carries others nested inside it (std::throw_with_nested), the message stays the outer one,
// written for the person, while the diagnostic's kind, message and stack are those of the
// innermost one: the library's own failure, where the fault was met.
Falha descrever_falha_atual();

} // namespace extrator::plataforma
