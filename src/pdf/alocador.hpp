#pragma once
// MuPDF's allocations, counted and bounded. Decoded images, pixmaps and display lists are
// MuPDF's own memory, out of sight of every estimate the search makes: a 1 MB Flate image
// may decode to a gigabyte. Each context family (a context and its clones) allocates
// through one Alocador, which refuses what would pass its limit; MuPDF then empties its store,
// tries again and throws FZ_ERROR_MEMORY, which the search reports as the lack of memory it
// is, where the system would otherwise kill the process.
#include <atomic>
#include <cstdint>
#include <limits>

extern "C" {
#include <mupdf/fitz.h>
}

namespace extrator::pdf {

class Alocador {
public:
    static constexpr std::uint64_t SEM_LIMITE = std::numeric_limits<std::uint64_t>::max();

    Alocador();
    Alocador(const Alocador&) = delete;
    Alocador& operator=(const Alocador&) = delete;

    // What fz_new_context takes; valid as long as this object.
    const fz_alloc_context* para_mupdf() const noexcept { return &alloc_; }

    // The most the search's own work may hold: work done ahead is not counted against it,
    // so what the search meets does not depend on what runs beside it.
    void limitar(std::uint64_t bytes) noexcept { limite_ = bytes; }
    // The most everything may hold while work done ahead allocates, counting what `alheio`
    // says is held elsewhere (the pool's pictures and decodings); null for nothing else.
    void limitar_adiantado(std::uint64_t bytes, const std::atomic<std::uint64_t>* alheio) noexcept;

    std::uint64_t em_uso() const noexcept { return total_; }
    std::uint64_t pico() const noexcept { return pico_; }

    // Bytes held now by work done ahead, in every family of the process.
    static std::uint64_t adiantado_no_processo() noexcept;

private:
    static void* malloc_(void* user, std::size_t n);
    static void* realloc_(void* user, void* p, std::size_t n);
    static void free_(void* user, void* p);
    bool cabe(std::uint64_t n) const noexcept;
    void contar(std::uint64_t n, bool adiantado) noexcept;
    void descontar(std::uint64_t n, bool adiantado) noexcept;

    fz_alloc_context alloc_;
    std::atomic<std::uint64_t> total_{0};
    std::atomic<std::uint64_t> adiantado_{0};
    std::atomic<std::uint64_t> pico_{0};
    std::atomic<std::uint64_t> limite_{SEM_LIMITE};
    std::atomic<std::uint64_t> limite_adiantado_{SEM_LIMITE};
    std::atomic<const std::atomic<std::uint64_t>*> alheio_{nullptr};
};

// For its lifetime, MuPDF's allocations on the calling thread belong to work done ahead of
// the search (speculation): bounded by the limit of that work, never by the search's.
class TrabalhoAdiantado {
public:
    TrabalhoAdiantado() noexcept;
    ~TrabalhoAdiantado();
    TrabalhoAdiantado(const TrabalhoAdiantado&) = delete;
    TrabalhoAdiantado& operator=(const TrabalhoAdiantado&) = delete;

private:
    bool anterior_;
};

// Whether MuPDF was refused memory on the calling thread since this was made. MuPDF passes
// over some failures while it draws (an object it cannot draw leaves the rest of the page),
// a refused allocation among them: a page whose image could not be decoded must end in the
// memory failure, not in a picture without the image.
class VigiaDeMemoria {
public:
    VigiaDeMemoria() noexcept;
    bool recusou() const noexcept;

private:
    std::uint64_t recusas_;
};

}  // namespace extrator::pdf
