#include "scan/agenda.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "plataforma/memoria.hpp"

namespace extrator {

Agenda::Agenda(int trabalhadores, std::uint64_t orcamento_bytes) : orcamento_(orcamento_bytes) {
    trabalhadores = std::max(1, trabalhadores);
    threads_.reserve(trabalhadores);
    for (int i = 0; i < trabalhadores; ++i)
        threads_.emplace_back([this, i] { trabalhar(i); });
}

std::uint64_t Agenda::orcamento_padrao(std::uint64_t disponivel) {
    // Half of what is free, and at most 8 GiB: the estimates leave out allocator slack and
    // MuPDF's caches, and the search must not crowd out the rest of the machine.
    constexpr std::uint64_t TETO = 8ull << 30;
    // With 6 GiB free the budget is 3 GiB; with 32 GiB it is 8. When memoria_disponivel finds no
    // figure it returns the largest number, and the ceiling decides.
    return std::min(disponivel / 2, TETO);
}

namespace {
std::mutex m_agendas;
std::map<int, Agenda*>& agendas() {
    static auto* todas = new std::map<int, Agenda*>;
    return *todas;
}
} // namespace

bool Agenda::esperar_todas(std::chrono::milliseconds limite) {
    // One deadline serves all the pools: with a limit of 2 s, if the first takes 1.5 s the next
    // has 0.5 s left. The list is copied so that m_agendas is not held during the waits.
    const auto ate = std::chrono::steady_clock::now() + limite;
    std::vector<Agenda*> lista;
    {
        std::lock_guard trava(m_agendas);
        for (auto& [_, a] : agendas())
            lista.push_back(a);
    }
    bool ociosas = true;
    for (auto* a : lista)
        ociosas = a->esperar_ociosa(ate) && ociosas;
    return ociosas;
}

Agenda& Agenda::compartilhada(int trabalhadores) {
    if (trabalhadores <= 0)
        trabalhadores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::lock_guard trava(m_agendas);
    auto& agenda = agendas()[trabalhadores];
    if (!agenda)
        agenda = new Agenda(trabalhadores, orcamento_padrao(plataforma::memoria_disponivel()));
    return *agenda;
}

Agenda::~Agenda() {
    encerrar();
    {
        std::lock_guard trava(m_);
        // Set under the lock, so that a worker cannot test it, miss the change and then sleep
        // through the notification.
        parar_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void Agenda::enviar(std::shared_ptr<GrupoTarefas> grupo, double custo, std::uint64_t bytes, Funcao funcao) {
    {
        std::lock_guard trava(m_);
        fila_.push_back({std::move(grupo), custo, bytes, proxima_ordem_++, std::move(funcao)});
    }
    cv_.notify_one();
}

void Agenda::reavaliar() {
    cv_.notify_all();
}

void Agenda::encerrar() {
    std::unique_lock trava(m_);
    fila_.clear();
    ocioso_.wait(trava, [&] { return rodando_ == 0; });
}

void Agenda::esperar_ociosa() {
    std::unique_lock trava(m_);
    ocioso_.wait(trava, [&] { return rodando_ == 0 && escolher() < 0; });
}

bool Agenda::esperar_ociosa(std::chrono::steady_clock::time_point limite) {
    std::unique_lock trava(m_);
    return ocioso_.wait_until(trava, limite, [&] { return rodando_ == 0 && escolher() < 0; });
}

std::uint64_t Agenda::pico_em_uso() const {
    std::lock_guard trava(m_);
    return pico_;
}

long Agenda::escolher() {
    std::erase_if(fila_, [](const Tarefa& t) { return t.grupo->cancelado.load(); });
    long melhor = -1;
    auto chave = [](const Tarefa& t) {
        return std::make_tuple(t.grupo->nivel.load(), t.grupo->pagina, -t.custo, t.ordem);
    };
    for (long i = 0; i < static_cast<long>(fila_.size()); ++i)
        if (melhor < 0 || chave(fila_[i]) < chave(fila_[melhor]))
            melhor = i;
    return melhor;
}

void Agenda::trabalhar(int indice) {
    std::unique_lock trava(m_);
    for (;;) {
        long escolhida = -1;
        cv_.wait(trava, [&] {
            if (parar_)
                return true;
            escolhida = escolher();
            if (escolhida < 0)
                return false;
            // The most urgent task waits for memory rather than letting smaller ones pass it,
            // so it cannot starve.
            const auto bytes = fila_[escolhida].bytes;
            return rodando_ == 0 || em_uso_ + bytes <= orcamento_;
        });
        if (parar_)
            return;
        Tarefa tarefa = std::move(fila_[escolhida]);
        fila_.erase(fila_.begin() + escolhida);
        ++rodando_;
        em_uso_ += tarefa.bytes;
        pico_ = std::max(pico_, em_uso_);
        trava.unlock();

        if (!tarefa.grupo->cancelado.load()) {
            try {
                tarefa.funcao(indice);
            } catch (...) {
                // Tasks keep their own failures for whoever needs their result.
            }
        }
        tarefa.funcao = nullptr;

        trava.lock();
        --rodando_;
        em_uso_ -= tarefa.bytes;
        cv_.notify_all();
        if (rodando_ == 0 || fila_.empty())
            ocioso_.notify_all();
    }
}

} // namespace extrator
