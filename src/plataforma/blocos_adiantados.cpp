#include "plataforma/blocos_adiantados.hpp"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace extrator::plataforma::blocos_adiantados {

namespace {

thread_local std::shared_ptr<Conta> conta_da_thread;

struct Contado {
    std::shared_ptr<Conta> conta;
    std::size_t bytes;
};

// The counted blocks: a picture made ahead is often freed by the search's thread. Only blocks
// of megabytes pass here, a few hundred a second at most.
std::mutex m;
std::unordered_map<void*, Contado>& contados() {
    static auto* mapa = new std::unordered_map<void*, Contado>();  // outlives every thread
    return *mapa;
}

}  // namespace

Marca::Marca(std::shared_ptr<Conta> conta) : anterior_(std::exchange(conta_da_thread, std::move(conta))) {}

Marca::~Marca() {
    conta_da_thread = std::move(anterior_);
}

bool admitir(std::size_t bytes) {
    Conta* conta = conta_da_thread.get();
    if (conta == nullptr)
        return true;
    std::uint64_t agora = conta->usados_.load();
    do {
        if (agora + bytes > conta->limite_.load())
            return false;
    } while (!conta->usados_.compare_exchange_weak(agora, agora + bytes));
    return true;
}

void desistir(std::size_t bytes) noexcept {
    if (Conta* conta = conta_da_thread.get())
        conta->usados_ -= bytes;
}

void registrar(void* bloco, std::size_t bytes) {
    if (!conta_da_thread)
        return;
    try {
        std::lock_guard trava(m);
        contados().emplace(bloco, Contado{conta_da_thread, bytes});
    } catch (...) {
        conta_da_thread->usados_ -= bytes;  // left out of the count altogether
    }
}

void soltar(void* bloco) noexcept {
    std::shared_ptr<Conta> conta;
    std::size_t bytes = 0;
    {
        std::lock_guard trava(m);
        const auto achado = contados().find(bloco);
        if (achado == contados().end())
            return;
        conta = std::move(achado->second.conta);
        bytes = achado->second.bytes;
        contados().erase(achado);
    }
    conta->usados_ -= bytes;
}

}  // namespace extrator::plataforma::blocos_adiantados
