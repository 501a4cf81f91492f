// What the control groups allow, read from a made-up hierarchy laid out as the kernel's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "plataforma/cgroups.hpp"
#include "plataforma/plataforma.hpp"

#ifndef _WIN32
#include <sched.h>
#endif

namespace cgroups = extrator::plataforma::cgroups;

namespace {

constexpr std::uint64_t MIB = 1024 * 1024;

struct Hierarquia {
    std::filesystem::path raiz;
    Hierarquia() {
        std::random_device aleatorio;
        raiz = std::filesystem::temp_directory_path() / ("extrator-cgroups-" + std::to_string(aleatorio()));
    }
    ~Hierarquia() {
        std::error_code erro;
        std::filesystem::remove_all(raiz, erro);
    }
    void escrever(const std::string& caminho, const std::string& texto) const {
        const auto arquivo = raiz / caminho;
        std::filesystem::create_directories(arquivo.parent_path());
        std::ofstream(arquivo) << texto << "\n";
    }
};

struct Caso {
    const char* nome;
    const char* proc_self_cgroup;
    std::map<std::string, std::string> arquivos;
    std::optional<std::uint64_t> folga;
    std::optional<int> cpus;
};

} // namespace

// A limit on any group on the way up binds the process, the tightest one wins, and "max",
// -1 or a missing file is no limit.
TEST(Cgroups, LimiteMaisApertadoNoCaminhoAteARaiz) {
    const std::string v2 = "0::/pod/app\n";
    const std::string v1 = "4:memory:/pod/app\n2:cpu,cpuacct:/pod/app\n0::/\n";
    const Caso casos[] = {
        {"v2 sem limite", v2.c_str(),
         {{"pod/app/memory.max", "max"}, {"pod/memory.max", "max"}, {"pod/app/cpu.max", "max 100000"}},
         std::nullopt, std::nullopt},
        {"v2 limite no proprio grupo", v2.c_str(),
         {{"pod/app/memory.max", std::to_string(900 * MIB)}, {"pod/app/memory.current", std::to_string(100 * MIB)},
          {"pod/memory.max", "max"}},
         800 * MIB, std::nullopt},
        {"v2 limite no pai", v2.c_str(),
         {{"pod/app/memory.max", "max"}, {"pod/app/memory.current", std::to_string(100 * MIB)},
          {"pod/memory.max", std::to_string(512 * MIB)}, {"pod/memory.current", std::to_string(200 * MIB)},
          {"pod/cpu.max", "150000 100000"}, {"pod/app/cpu.max", "max 100000"}},
         312 * MIB, 2},
        {"v2 o mais apertado dos dois", v2.c_str(),
         {{"pod/app/memory.max", std::to_string(300 * MIB)}, {"pod/app/memory.current", std::to_string(250 * MIB)},
          {"pod/memory.max", std::to_string(512 * MIB)}, {"pod/memory.current", std::to_string(300 * MIB)},
          {"pod/cpu.max", "400000 100000"}, {"pod/app/cpu.max", "100000 100000"}},
         50 * MIB, 1},
        {"v1 limite no pai", v1.c_str(),
         {{"memory/pod/app/memory.limit_in_bytes", "9223372036854771712"},
          {"memory/pod/app/memory.usage_in_bytes", std::to_string(10 * MIB)},
          {"memory/pod/memory.limit_in_bytes", std::to_string(512 * MIB)},
          {"memory/pod/memory.usage_in_bytes", std::to_string(12 * MIB)},
          {"cpu/pod/app/cpu.cfs_quota_us", "-1"}, {"cpu/pod/app/cpu.cfs_period_us", "100000"},
          {"cpu/pod/cpu.cfs_quota_us", "250000"}, {"cpu/pod/cpu.cfs_period_us", "100000"}},
         500 * MIB, 3},
        {"v1 sem limite", v1.c_str(),
         {{"memory/pod/app/memory.limit_in_bytes", "9223372036854771712"},
          {"cpu/pod/app/cpu.cfs_quota_us", "-1"}, {"cpu/pod/app/cpu.cfs_period_us", "100000"}},
         std::nullopt, std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const Hierarquia h;
        for (const auto& [caminho, texto] : caso.arquivos)
            h.escrever(caminho, texto);
        auto folga = cgroups::folga_de_memoria(caso.proc_self_cgroup, h.raiz);
        // The kernel's "no limit" of v1 is a number: what it leaves is beyond any machine.
        if (folga && *folga > (std::uint64_t(1) << 60))
            folga.reset();
        EXPECT_EQ(folga, caso.folga);
        EXPECT_EQ(cgroups::cpus_da_cota(caso.proc_self_cgroup, h.raiz), caso.cpus);
    }
}

#ifndef _WIN32
// The workers follow the CPUs the process may run on, not the machine's.
TEST(Cgroups, NucleosSeguemAMascaraDeAfinidade) {
    int nucleos = 0;
    // Affinity is per thread: a thread of its own keeps the test's other threads as they are.
    std::thread([&] {
        cpu_set_t um;
        CPU_ZERO(&um);
        cpu_set_t atual;
        ASSERT_EQ(sched_getaffinity(0, sizeof atual, &atual), 0);
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &atual)) {
                CPU_SET(i, &um);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof um, &um), 0);
        nucleos = extrator::plataforma::nucleos_disponiveis();
    }).join();
    EXPECT_EQ(nucleos, 1);
}
#endif
