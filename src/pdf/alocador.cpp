#include "pdf/alocador.hpp"

#include <cstdlib>
#include <cstring>

#include "pdf/mupdf.hpp"

namespace extrator::pdf {

namespace {

// Ahead of every block: its size, to count what realloc and free give back, and whether work
// done ahead allocated it, which may be freed by another thread. Its size keeps the block
// aligned as malloc's own.
struct alignas(alignof(std::max_align_t)) Cabecalho {
    std::uint64_t tamanho;
    bool adiantado;
};

thread_local bool t_adiantado = false;
// Refusals on this thread that MuPDF did not overcome. MuPDF asks again for the same size
// after it emptied its store; a success then takes the refusal back.
thread_local std::uint64_t t_recusas = 0;
thread_local std::uint64_t t_recusado = 0;

std::atomic<std::uint64_t> adiantado_processo{0};

Cabecalho* cabecalho(void* p) { return static_cast<Cabecalho*>(p) - 1; }

bool soma_cabe(std::uint64_t usado, std::uint64_t n, std::uint64_t limite) {
    return n <= limite && usado <= limite - n;
}

void recusar(std::uint64_t n) {
    ++t_recusas;
    t_recusado = n;
}

void aceitar(std::uint64_t n) {
    if (t_recusado != 0 && t_recusado == n && t_recusas > 0)
        --t_recusas;
    t_recusado = 0;
}

}  // namespace

Alocador::Alocador() : alloc_{this, malloc_, realloc_, free_} {}

void Alocador::limitar_adiantado(std::uint64_t bytes, const std::atomic<std::uint64_t>* alheio) noexcept {
    limite_adiantado_ = bytes;
    alheio_ = alheio;
}

std::uint64_t Alocador::adiantado_no_processo() noexcept { return adiantado_processo; }

bool Alocador::cabe(std::uint64_t n) const noexcept {
    const std::uint64_t total = total_, adiantado = adiantado_;
    if (!t_adiantado) return soma_cabe(total - adiantado, n, limite_);
    const auto* alheio = alheio_.load();
    const std::uint64_t fora = alheio ? alheio->load() : 0;
    const std::uint64_t limite = limite_adiantado_;
    return soma_cabe(fora, total, limite) && soma_cabe(total + fora, n, limite);
}

void Alocador::contar(std::uint64_t n, bool adiantado) noexcept {
    const std::uint64_t agora = total_ += n;
    if (adiantado) {
        adiantado_ += n;
        adiantado_processo += n;
    }
    std::uint64_t pico = pico_;
    while (agora > pico && !pico_.compare_exchange_weak(pico, agora)) {
    }
}

void Alocador::descontar(std::uint64_t n, bool adiantado) noexcept {
    total_ -= n;
    if (adiantado) {
        adiantado_ -= n;
        adiantado_processo -= n;
    }
}

void* Alocador::malloc_(void* user, std::size_t n) {
    auto* a = static_cast<Alocador*>(user);
    if (!a->cabe(n) || n > SIZE_MAX - sizeof(Cabecalho)) {
        recusar(n);
        return nullptr;
    }
    auto* c = static_cast<Cabecalho*>(std::malloc(sizeof(Cabecalho) + n));
    if (c == nullptr) {
        recusar(n);
        return nullptr;
    }
    aceitar(n);
    c->tamanho = n;
    c->adiantado = t_adiantado;
    a->contar(n, c->adiantado);
    return c + 1;
}

void* Alocador::realloc_(void* user, void* p, std::size_t n) {
    if (p == nullptr) return malloc_(user, n);
    auto* a = static_cast<Alocador*>(user);
    Cabecalho* antigo = cabecalho(p);
    const std::uint64_t era = antigo->tamanho;
    const bool adiantado = antigo->adiantado;
    if (n == 0) {
        free_(user, p);
        return nullptr;
    }
    if ((n > era && !a->cabe(n - era)) || n > SIZE_MAX - sizeof(Cabecalho)) {
        recusar(n);
        return nullptr;
    }
    auto* c = static_cast<Cabecalho*>(std::realloc(antigo, sizeof(Cabecalho) + n));
    if (c == nullptr) {
        recusar(n);
        return nullptr;
    }
    aceitar(n);
    c->tamanho = n;
    a->descontar(era, adiantado);
    a->contar(n, adiantado);
    return c + 1;
}

void Alocador::free_(void* user, void* p) {
    if (p == nullptr) return;
    auto* a = static_cast<Alocador*>(user);
    Cabecalho* c = cabecalho(p);
    a->descontar(c->tamanho, c->adiantado);
    std::free(c);
}

TrabalhoAdiantado::TrabalhoAdiantado() noexcept : anterior_(t_adiantado) { t_adiantado = true; }
TrabalhoAdiantado::~TrabalhoAdiantado() { t_adiantado = anterior_; }

std::uint64_t recusas_na_thread() noexcept { return t_recusas; }

VigiaDeMemoria::VigiaDeMemoria() noexcept : recusas_(t_recusas) {}

bool VigiaDeMemoria::recusou() const noexcept { return t_recusas > recusas_; }

}  // namespace extrator::pdf
