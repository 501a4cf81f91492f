#include "plataforma/memoria.hpp"

#include <algorithm>
#include <limits>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <malloc.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fstream>
#include <sstream>
#include <string>
#endif

namespace extrator::plataforma {

#ifdef _WIN32

std::uint64_t memoria_disponivel() {
    MEMORYSTATUSEX estado{};
    estado.dwLength = sizeof(estado);
    if (!GlobalMemoryStatusEx(&estado)) return std::numeric_limits<std::uint64_t>::max();
    return estado.ullAvailPhys;
}

void devolver_memoria_livre() {}

void preparar_alocacao_de_blocos_grandes() {}

void* alocar_bloco_grande(std::size_t bytes) {
    return _aligned_malloc(bytes, 64);
}

void liberar_bloco_grande(void* bloco) noexcept {
    _aligned_free(bloco);
}

#else

namespace {

constexpr std::uint64_t SEM_LIMITE = std::numeric_limits<std::uint64_t>::max();

// A number from a one-value file such as memory.max; "max" or an unreadable file is no limit.
std::uint64_t ler_numero(const std::string& caminho) {
    std::ifstream f(caminho);
    std::string texto;
    if (!(f >> texto) || texto == "max") return SEM_LIMITE;
    try {
        return std::stoull(texto);
    } catch (...) {
        return SEM_LIMITE;
    }
}

std::uint64_t meminfo_disponivel() {
    std::ifstream f("/proc/meminfo");
    std::string linha;
    while (std::getline(f, linha)) {
        std::istringstream campos(linha);
        std::string nome;
        std::uint64_t kib = 0;
        if (campos >> nome >> kib && nome == "MemAvailable:") return kib * 1024;
    }
    const long paginas = sysconf(_SC_AVPHYS_PAGES), tamanho = sysconf(_SC_PAGESIZE);
    if (paginas > 0 && tamanho > 0) return std::uint64_t(paginas) * std::uint64_t(tamanho);
    return SEM_LIMITE;
}

// What the process's memory cgroup still allows (v2, else v1), or no limit.
std::uint64_t folga_do_cgroup() {
    std::ifstream f("/proc/self/cgroup");
    std::string linha;
    std::uint64_t folga = SEM_LIMITE;
    while (std::getline(f, linha)) {
        const auto p1 = linha.find(':');
        const auto p2 = linha.find(':', p1 + 1);
        if (p1 == std::string::npos || p2 == std::string::npos) continue;
        const std::string controladores = linha.substr(p1 + 1, p2 - p1 - 1);
        const std::string caminho = linha.substr(p2 + 1);
        std::uint64_t limite = SEM_LIMITE, uso = 0;
        if (controladores.empty()) {
            const std::string base = "/sys/fs/cgroup" + caminho;
            limite = ler_numero(base + "/memory.max");
            uso = ler_numero(base + "/memory.current");
        } else if (("," + controladores + ",").find(",memory,") != std::string::npos) {
            const std::string base = "/sys/fs/cgroup/memory" + caminho;
            limite = ler_numero(base + "/memory.limit_in_bytes");
            uso = ler_numero(base + "/memory.usage_in_bytes");
        }
        if (limite == SEM_LIMITE) continue;
        if (uso == SEM_LIMITE) uso = 0;
        folga = std::min(folga, limite > uso ? limite - uso : 0);
    }
    return folga;
}

}  // namespace

std::uint64_t memoria_disponivel() {
    return std::min(meminfo_disponivel(), folga_do_cgroup());
}

void devolver_memoria_livre() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void preparar_alocacao_de_blocos_grandes() {
#if defined(__GLIBC__)
    // Measured on a scan of three 4864 × 6858 pages with 3 GiB free: peak RSS 2.7 GB with
    // glibc's moving threshold, 1.7 GB with this one, and no slower.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(BLOCO_GRANDE));
#endif
}

void* alocar_bloco_grande(std::size_t bytes) {
    // glibc maps a block this large and this aligned by itself, and places it on the boundary
    // within that mapping without giving the system back the part before it, which is never
    // touched. So the block starts on a huge page and no other block shares its pages.
    constexpr std::size_t PAGINA_GRANDE = std::size_t{2} << 20;
    void* bloco = nullptr;
    if (posix_memalign(&bloco, PAGINA_GRANDE, bytes) != 0)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    // Advice only: a refusal leaves ordinary pages.
    const auto pagina = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    madvise(bloco, (bytes + pagina - 1) / pagina * pagina, MADV_HUGEPAGE);
#endif
    return bloco;
}

void liberar_bloco_grande(void* bloco) noexcept {
    std::free(bloco);
}

#endif

}  // namespace extrator::plataforma
