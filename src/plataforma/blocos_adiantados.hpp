#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

// The large blocks (alocar_bloco_grande) of work done ahead of the search, counted together
// against a limit. The pool admits work by estimates, which are averages: on a sheet of sixty
// labels the detector took fifteen times its estimate, and twelve variants admitted at once
// took the process past its memory cgroup. A thread marked as working for an account is
// refused the block that would take the account past its limit, and its work fails for lack
// of memory, which the search then does itself in its turn; unmarked threads (the search's)
// are never refused.
namespace extrator::plataforma::blocos_adiantados {

class Conta {
public:
    // The most its threads may hold at once; no limit at first.
    void limitar(std::uint64_t bytes) { limite_ = bytes; }
    // What they hold now.
    std::uint64_t em_uso() const { return usados_; }

private:
    friend bool admitir(std::size_t bytes);
    friend void desistir(std::size_t bytes) noexcept;
    friend void registrar(void* bloco, std::size_t bytes);
    friend void soltar(void* bloco) noexcept;
    std::atomic<std::uint64_t> limite_{std::numeric_limits<std::uint64_t>::max()};
    std::atomic<std::uint64_t> usados_{0};
};

// Makes the calling thread's large blocks count in `conta` for as long as it lives.
class Marca {
public:
    explicit Marca(std::shared_ptr<Conta> conta);
    ~Marca();
    Marca(const Marca&) = delete;
    Marca& operator=(const Marca&) = delete;

private:
    std::shared_ptr<Conta> anterior_;
};

// For alocar_bloco_grande and liberar_bloco_grande: whether the calling thread may take a
// block of `bytes` (counted if so; give it back with desistir if the system then refuses it),
// then the block taken or given back, on any thread.
bool admitir(std::size_t bytes);
void desistir(std::size_t bytes) noexcept;
void registrar(void* bloco, std::size_t bytes);
void soltar(void* bloco) noexcept;

}  // namespace extrator::plataforma::blocos_adiantados
