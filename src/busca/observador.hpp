#pragma once
#include <string>

namespace extrator {

// All the QR search needs of whoever shows its progress: one log line, one status text.
// Texts are UTF-8. The window implements it with its log and a status label updated on
// the GUI thread; the command-line front end writes to its standard streams.
class Observador {
public:
    virtual ~Observador() = default;
    virtual void log(const std::string& mensagem) = 0;
    virtual void postar_status(const std::string& texto) = 0;
};

} // namespace extrator
