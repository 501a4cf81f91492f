#include "plataforma/memoria.hpp"
#include "plataforma/blocos_adiantados.hpp"
#include "plataforma/cgroups.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <malloc.h>
#include <windows.h>
// psapi.h and the job object's types need windows.h first.
#include <psapi.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#endif

namespace extrator::plataforma {

namespace {
std::atomic<std::uint64_t> devolucoes{0};
}  // namespace

std::uint64_t devolucoes_de_memoria() {
    return devolucoes;
}

#ifdef _WIN32

namespace {

// What a job object the process runs in still allows it (a limit per process or for the whole
// job, counted in committed bytes), or no limit.
std::uint64_t folga_do_job() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof(job), nullptr))
        return std::numeric_limits<std::uint64_t>::max();
    PROCESS_MEMORY_COUNTERS_EX contadores{};
    contadores.cb = sizeof(contadores);
    const std::uint64_t usado =
        K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&contadores),
                                sizeof(contadores))
            ? contadores.PrivateUsage
            : 0;
    std::uint64_t folga = std::numeric_limits<std::uint64_t>::max();
    auto limitar = [&](std::uint64_t limite) { folga = std::min(folga, limite > usado ? limite - usado : 0); };
    const DWORD marcas = job.BasicLimitInformation.LimitFlags;
    if (marcas & JOB_OBJECT_LIMIT_PROCESS_MEMORY) limitar(job.ProcessMemoryLimit);
    // The job's other processes are not seen: this one is taken to be alone in it.
    if (marcas & JOB_OBJECT_LIMIT_JOB_MEMORY) limitar(job.JobMemoryLimit);
    return folga;
}

}  // namespace

std::uint64_t memoria_disponivel() {
    MEMORYSTATUSEX estado{};
    estado.dwLength = sizeof(estado);
    if (!GlobalMemoryStatusEx(&estado)) return std::numeric_limits<std::uint64_t>::max();
    return estado.ullAvailPhys;
}

std::uint64_t memoria_alocavel() {
    MEMORYSTATUSEX estado{};
    estado.dwLength = sizeof(estado);
    // The commit limit counts memory and page file together.
    const std::uint64_t compromisso =
        GlobalMemoryStatusEx(&estado) ? estado.ullAvailPageFile : std::numeric_limits<std::uint64_t>::max();
    return std::min(compromisso, folga_do_job());
}

void devolver_memoria_livre() {
    ++devolucoes;
}

void preparar_alocacao_de_blocos_grandes() {}

void* alocar_bloco_grande(std::size_t bytes) {
    if (!blocos_adiantados::admitir(bytes))
        return nullptr;
    void* bloco = _aligned_malloc(bytes, 64);
    if (bloco == nullptr) {
        blocos_adiantados::desistir(bytes);
        return nullptr;
    }
    blocos_adiantados::registrar(bloco, bytes);
    return bloco;
}

void liberar_bloco_grande(void* bloco) noexcept {
    blocos_adiantados::soltar(bloco);
    _aligned_free(bloco);
}

#else

namespace {

constexpr std::uint64_t SEM_LIMITE = std::numeric_limits<std::uint64_t>::max();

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

}  // namespace

std::uint64_t memoria_alocavel() {
    // The sizes the kernel checks against ulimit -v and ulimit -d, from /proc/self/statm (in
    // pages: the whole size first, the data sixth).
    std::uint64_t folga = SEM_LIMITE;
    std::ifstream f("/proc/self/statm");
    std::uint64_t total = 0, residente = 0, compartilhada = 0, texto = 0, bibliotecas = 0, dados = 0;
    const bool leu = static_cast<bool>(f >> total >> residente >> compartilhada >> texto >> bibliotecas >> dados);
    const long pagina = sysconf(_SC_PAGESIZE);
    const std::pair<decltype(RLIMIT_AS), std::uint64_t> limites[] = {{RLIMIT_AS, total}, {RLIMIT_DATA, dados}};
    for (const auto& [recurso, paginas] : limites) {
        rlimit limite{};
        if (getrlimit(recurso, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY) continue;
        const std::uint64_t usado = leu && pagina > 0 ? paginas * std::uint64_t(pagina) : 0;
        const auto maximo = static_cast<std::uint64_t>(limite.rlim_cur);
        folga = std::min(folga, maximo > usado ? maximo - usado : 0);
    }
    return folga;
}

std::uint64_t memoria_disponivel() {
    return std::min(meminfo_disponivel(), cgroups::folga_de_memoria().value_or(SEM_LIMITE));
}

void devolver_memoria_livre() {
    ++devolucoes;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void preparar_alocacao_de_blocos_grandes() {
#if defined(__GLIBC__)
    // Measured on a scan of three 4864 × 6858 pages with 3 GiB free: peak RSS 2.7 GB with
    // glibc's moving threshold, 1.7 GB with this one, and no slower.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(BLOCO_GRANDE));
    // Each thread's arena reserves 64 MB of address space that it seldom touches: under an
    // address-space limit (ulimit -v) fifteen of them took the whole of 1 GB, and every picture
    // failed. There the threads share one arena; large blocks are mapped apart from it anyway.
    rlimit limite{};
    if (getrlimit(RLIMIT_AS, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
#endif
}

void* alocar_bloco_grande(std::size_t bytes) {
    // glibc maps a block this large and this aligned by itself, and places it on the boundary
    // within that mapping without giving the system back the part before it, which is never
    // touched. So the block starts on a huge page and no other block shares its pages.
    constexpr std::size_t PAGINA_GRANDE = std::size_t{2} << 20;
    if (!blocos_adiantados::admitir(bytes))
        return nullptr;
    void* bloco = nullptr;
    if (posix_memalign(&bloco, PAGINA_GRANDE, bytes) != 0) {
        blocos_adiantados::desistir(bytes);
        return nullptr;
    }
    blocos_adiantados::registrar(bloco, bytes);
#if defined(MADV_HUGEPAGE)
    // Advice only: a refusal leaves ordinary pages.
    const auto pagina = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    madvise(bloco, (bytes + pagina - 1) / pagina * pagina, MADV_HUGEPAGE);
#endif
    return bloco;
}

void liberar_bloco_grande(void* bloco) noexcept {
    blocos_adiantados::soltar(bloco);
    std::free(bloco);
}

#endif

}  // namespace extrator::plataforma
