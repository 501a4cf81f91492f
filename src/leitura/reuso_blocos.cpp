#include "leitura/reuso_blocos.hpp"

#include <array>
#include <utility>

#include <opencv2/core.hpp>

#include "plataforma/memoria.hpp"

namespace extrator {
namespace {

// Smaller buffers come from the allocator's arenas, which keep them anyway.
constexpr std::size_t MENOR_BLOCO = 1u << 20;
constexpr std::size_t MAXIMO_GUARDADOS = 4;

// Large buffers come from the platform, on huge pages where it has them.
void* alocar(std::size_t tamanho) {
    if (tamanho < plataforma::BLOCO_GRANDE)
        return cv::fastMalloc(tamanho);
    void* p = plataforma::alocar_bloco_grande(tamanho);
    if (p == nullptr)
        CV_Error_(cv::Error::StsNoMem, ("Failed to allocate %zu bytes", tamanho));
    return p;
}

void soltar(void* p, std::size_t tamanho) {
    if (tamanho < plataforma::BLOCO_GRANDE)
        cv::fastFree(p);
    else
        plataforma::liberar_bloco_grande(p);
}

// Trivially destructible: a cv::Mat freed by another thread-local object's destructor, after
// this one's end, still finds it usable.
struct Guardados {
    int escopos = 0;
    std::size_t limite = 0;
    std::size_t bytes = 0;
    std::size_t quantos = 0;
    std::array<std::pair<void*, std::size_t>, MAXIMO_GUARDADOS> blocos{};

    void* tirar(std::size_t tamanho) {
        if (tamanho < MENOR_BLOCO)
            return nullptr;
        for (std::size_t i = 0; i < quantos; ++i)
            if (blocos[i].second == tamanho) {
                void* p = blocos[i].first;
                bytes -= tamanho;
                blocos[i] = blocos[--quantos];
                return p;
            }
        // None fits: what is kept goes back before the system is asked for more, so the
        // thread never holds more than it would have held without keeping anything.
        while (quantos > 0)
            largar_mais_antigo();
        return nullptr;
    }
    // The oldest goes first to make room.
    void largar_mais_antigo() {
        soltar(blocos[0].first, blocos[0].second);
        bytes -= blocos[0].second;
        for (std::size_t i = 1; i < quantos; ++i)
            blocos[i - 1] = blocos[i];
        --quantos;
    }
    bool guardar(void* p, std::size_t tamanho) {
        if (escopos == 0 || tamanho < MENOR_BLOCO || tamanho > limite)
            return false;
        while (quantos > 0 && (quantos == MAXIMO_GUARDADOS || bytes + tamanho > limite))
            largar_mais_antigo();
        blocos[quantos++] = {p, tamanho};
        bytes += tamanho;
        return true;
    }
};
thread_local Guardados guardados;

// OpenCV's own allocator for cv::Mat (StdMatAllocator), but for where the buffer comes from
// and goes to.
class AlocadorReutilizavel final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; i--) {
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP) {
                    CV_Assert(total <= step[i]);
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= sizes[i];
        }
        uchar* data = static_cast<uchar*>(data0);
        if (!data && guardados.escopos > 0)
            data = static_cast<uchar*>(guardados.tirar(total));
        if (!data)
            data = static_cast<uchar*>(alocar(total));
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = total;
        if (data0)
            u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override {
        if (!u)
            return;
        CV_Assert(u->urefcount == 0);
        CV_Assert(u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            if (!guardados.guardar(u->origdata, u->size))
                soltar(u->origdata, u->size);
            u->origdata = nullptr;
        }
        delete u;
    }
};

}  // namespace

void ReusoDeBlocos::instalar() {
    // Once: buffers made by the allocator in use before keep going back to it. It is never
    // destroyed: the pool's threads outlive the process's static objects, and a picture one of
    // them lets go while the process exits still goes back through it.
    static AlocadorReutilizavel* const alocador = [] {
        // Large buffers taken whole from the system, so they can ask for huge pages.
        plataforma::preparar_alocacao_de_blocos_grandes();
        auto* a = new AlocadorReutilizavel;
        cv::Mat::setDefaultAllocator(a);
        return a;
    }();
    (void)alocador;
}

ReusoDeBlocos::ReusoDeBlocos(std::size_t ate_bytes) {
    instalar();
    // An object inside another keeps the outer one's bound.
    if (guardados.escopos++ == 0)
        guardados.limite = ate_bytes;
}

ReusoDeBlocos::~ReusoDeBlocos() {
    if (--guardados.escopos == 0) {
        while (guardados.quantos > 0)
            guardados.largar_mais_antigo();
        guardados.limite = 0;
    }
}

std::size_t ReusoDeBlocos::guardados_na_thread() {
    return guardados.bytes;
}

}  // namespace extrator
