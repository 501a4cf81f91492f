#include "cli/interrupcao.hpp"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "cli/saida.hpp"
#include "plataforma/sinais.hpp"
#include "busca/varredura_documento.hpp"

namespace extrator::cli {

namespace {

using namespace std::chrono_literals;

// How long the run has to close its output itself after the signal: a stop within a second
// is what a person at the keyboard, or a script's timeout, expects.
constexpr auto PRAZO = 600ms;
// How often the watching thread looks at the note the signal handler left.
constexpr auto INTERVALO = 20ms;

// Never destroyed: the watching thread may use it while the process ends.
struct Estado {
    std::mutex m;
    std::set<Varredura*> varreduras;
    bool parar = false;
    std::function<void()> fechar;
    bool fechado = false;  // under trava_das_saidas()
};

Estado& estado() {
    static auto* e = new Estado;
    return *e;
}

void parar_todas() {
    Estado& e = estado();
    std::lock_guard trava(e.m);
    e.parar = true;
    for (Varredura* v : e.varreduras) v->pedir_parada();
}

// Under the output lock.
bool fechar_uma_vez() {
    Estado& e = estado();
    if (e.fechado) return false;
    e.fechado = true;
    if (e.fechar) e.fechar();
    return true;
}

void vigiar_o_sinal() {
    while (plataforma::sinal_de_interrupcao() == 0) std::this_thread::sleep_for(INTERVALO);
    parar_todas();
    const auto inicio = std::chrono::steady_clock::now();
    bool fechado = false;
    while (!fechado && std::chrono::steady_clock::now() < inicio + PRAZO) {
        {
            std::lock_guard trava(trava_das_saidas());
            fechado = estado().fechado;
        }
        if (!fechado) std::this_thread::sleep_for(INTERVALO);
    }
    if (fechado) {
        // The run closed its output and is on its way out; a thread it cannot wait for (one
        // blocked reading standard input) must not keep the process alive past the bound.
        std::this_thread::sleep_until(inicio + PRAZO + 200ms);
        std::_Exit(Interrupcao::status());
    }
    // A write stuck on a reader that stopped reading holds the lock: the process ends anyway.
    std::unique_lock trava(trava_das_saidas(), std::defer_lock);
    if (trava.try_lock_for(200ms)) fechar_uma_vez();
    std::_Exit(Interrupcao::status());
}

} // namespace

void Interrupcao::vigiar(std::function<void()> fechar) {
    {
        std::lock_guard trava(trava_das_saidas());
        estado().fechar = std::move(fechar);
    }
    plataforma::instalar_sinais_de_interrupcao();
    try {
        std::thread(vigiar_o_sinal).detach();
    } catch (...) {
        // No thread: the signals stay noted, and the run stops at the next file.
    }
}

bool Interrupcao::pedida() {
    return plataforma::sinal_de_interrupcao() != 0;
}

int Interrupcao::status() {
    const int sinal = plataforma::sinal_de_interrupcao();
    return sinal == 0 ? 0 : 128 + sinal;
}

void Interrupcao::encerrar() {
    std::lock_guard trava(trava_das_saidas());
    fechar_uma_vez();
}

void Interrupcao::concluir() {
    std::lock_guard trava(trava_das_saidas());
    estado().fechado = true;
}

Interrupcao::Registro::Registro(Varredura& varredura) : varredura_(varredura) {
    Estado& e = estado();
    std::lock_guard trava(e.m);
    e.varreduras.insert(&varredura_);
    if (e.parar || plataforma::sinal_de_interrupcao() != 0) varredura_.pedir_parada();
}

Interrupcao::Registro::~Registro() {
    Estado& e = estado();
    std::lock_guard trava(e.m);
    e.varreduras.erase(&varredura_);
}

} // namespace extrator::cli
