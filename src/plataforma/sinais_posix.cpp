// Signals on Linux and other POSIX systems.
#ifndef _WIN32
#include "plataforma/sinais.hpp"

#include <csignal>

namespace extrator::plataforma {

namespace {

extern "C" void ao_sinal(int sinal) {
    detalhe::anotar_sinal(sinal);
}

} // namespace

void instalar_sinais_de_interrupcao() {
    struct sigaction acao {};
    acao.sa_handler = ao_sinal;
    sigemptyset(&acao.sa_mask);
    // The threads' blocking calls go on as if nothing came: the note is read by polling.
    acao.sa_flags = SA_RESTART;
    sigaction(SIGINT, &acao, nullptr);
    sigaction(SIGTERM, &acao, nullptr);
}

void ignorar_limite_de_tamanho() {
    struct sigaction ignorar {};
    ignorar.sa_handler = SIG_IGN;
    sigemptyset(&ignorar.sa_mask);
    sigaction(SIGXFSZ, &ignorar, nullptr);
}

} // namespace extrator::plataforma
#endif
