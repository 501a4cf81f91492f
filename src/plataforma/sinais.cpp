#include "plataforma/sinais.hpp"

#include <atomic>

namespace extrator::plataforma {

namespace {

// Written from a signal handler: only a lock-free atomic may be touched there.
std::atomic<int> recebido{0};
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

void detalhe::anotar_sinal(int sinal) noexcept {
    int nenhum = 0;
    recebido.compare_exchange_strong(nenhum, sinal);
}

int sinal_de_interrupcao() noexcept {
    return recebido.load();
}

} // namespace extrator::plataforma
