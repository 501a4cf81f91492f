// Console control events on Windows, which has no SIGTERM to send and no file-size signal.
#ifdef _WIN32
#include "plataforma/sinais.hpp"

#include <csignal>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace extrator::plataforma {

namespace {

// Runs on a thread of its own that the console starts; TRUE keeps the process alive.
BOOL WINAPI ao_controle_do_console(DWORD evento) {
    if (evento != CTRL_C_EVENT && evento != CTRL_BREAK_EVENT) return FALSE;
    detalhe::anotar_sinal(SIGINT);
    return TRUE;
}

} // namespace

void instalar_sinais_de_interrupcao() {
    SetConsoleCtrlHandler(ao_controle_do_console, TRUE);
}

void ignorar_limite_de_tamanho() {}

} // namespace extrator::plataforma
#endif
