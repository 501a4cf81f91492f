#include "plataforma/cgroups.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

namespace extrator::plataforma::cgroups {

namespace {

// A group of the process in one hierarchy: its controllers (empty for v2) and its path.
struct Grupo {
    std::string controladores;
    std::string caminho;
};

std::vector<Grupo> grupos(const std::string& proc_self_cgroup) {
    std::vector<Grupo> lista;
    std::istringstream linhas(proc_self_cgroup);
    std::string linha;
    while (std::getline(linhas, linha)) {
        const auto p1 = linha.find(':');
        const auto p2 = linha.find(':', p1 == std::string::npos ? p1 : p1 + 1);
        if (p1 == std::string::npos || p2 == std::string::npos) continue;
        lista.push_back({linha.substr(p1 + 1, p2 - p1 - 1), linha.substr(p2 + 1)});
    }
    return lista;
}

bool tem_controlador(const Grupo& g, const std::string& nome) {
    return ("," + g.controladores + ",").find("," + nome + ",") != std::string::npos;
}

// The words of a small file such as memory.max or cpu.max; none when it cannot be read.
std::vector<std::string> palavras(const std::filesystem::path& arquivo) {
    std::ifstream f(arquivo);
    std::vector<std::string> lista;
    std::string p;
    while (f >> p) lista.push_back(p);
    return lista;
}

std::optional<std::uint64_t> numero(const std::string& texto) {
    if (texto.empty() || texto.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    try {
        return std::stoull(texto);
    } catch (...) {
        return std::nullopt;
    }
}

// Calls `visitar` with the folder of the group and of each of its ancestors, under `base`. A
// path that leaves the hierarchy (a group of another namespace: "/..") is taken as the root.
void subir(const std::filesystem::path& base, const std::string& caminho,
           const std::function<void(const std::filesystem::path&)>& visitar) {
    std::filesystem::path relativo = std::filesystem::path(caminho).relative_path().lexically_normal();
    if (relativo == "." || (!relativo.empty() && *relativo.begin() == "..")) relativo.clear();
    for (;;) {
        visitar(base / relativo);
        if (relativo.empty()) return;
        relativo = relativo.parent_path();
    }
}

std::string ler_texto(const std::filesystem::path& arquivo) {
    std::ifstream f(arquivo);
    std::ostringstream texto;
    texto << f.rdbuf();
    return texto.str();
}

}  // namespace

std::optional<std::uint64_t> folga_de_memoria(const std::string& proc_self_cgroup, const std::filesystem::path& raiz) {
    std::optional<std::uint64_t> folga;
    auto limite_e_uso = [&](const std::filesystem::path& limite, const std::filesystem::path& uso) {
        const auto l = palavras(limite);
        if (l.size() != 1) return;
        const auto valor = numero(l[0]);  // "max" is no limit
        if (!valor) return;
        const auto u = palavras(uso);
        const std::uint64_t usado = u.size() == 1 ? numero(u[0]).value_or(0) : 0;
        const std::uint64_t resta = *valor > usado ? *valor - usado : 0;
        folga = std::min(folga.value_or(resta), resta);
    };
    for (const Grupo& g : grupos(proc_self_cgroup)) {
        if (g.controladores.empty())
            subir(raiz, g.caminho, [&](const std::filesystem::path& d) {
                limite_e_uso(d / "memory.max", d / "memory.current");
            });
        else if (tem_controlador(g, "memory"))
            subir(raiz / "memory", g.caminho, [&](const std::filesystem::path& d) {
                limite_e_uso(d / "memory.limit_in_bytes", d / "memory.usage_in_bytes");
            });
    }
    return folga;
}

std::optional<int> cpus_da_cota(const std::string& proc_self_cgroup, const std::filesystem::path& raiz) {
    std::optional<int> cpus;
    auto cota = [&](std::optional<std::uint64_t> quota, std::optional<std::uint64_t> periodo) {
        if (!quota || !periodo || *periodo == 0 || *quota == 0) return;
        const auto n = static_cast<int>(std::min<std::uint64_t>((*quota + *periodo - 1) / *periodo, 1u << 20));
        cpus = std::min(cpus.value_or(n), n);
    };
    for (const Grupo& g : grupos(proc_self_cgroup)) {
        if (g.controladores.empty())
            subir(raiz, g.caminho, [&](const std::filesystem::path& d) {
                const auto p = palavras(d / "cpu.max");  // "max 100000" is no quota
                if (p.size() == 2) cota(numero(p[0]), numero(p[1]));
            });
        else if (tem_controlador(g, "cpu"))
            subir(raiz / "cpu", g.caminho, [&](const std::filesystem::path& d) {
                const auto q = palavras(d / "cpu.cfs_quota_us");  // -1 is no quota
                const auto p = palavras(d / "cpu.cfs_period_us");
                if (q.size() == 1 && p.size() == 1) cota(numero(q[0]), numero(p[0]));
            });
    }
    return cpus;
}

std::optional<std::uint64_t> folga_de_memoria() {
    return folga_de_memoria(ler_texto("/proc/self/cgroup"), "/sys/fs/cgroup");
}

std::optional<int> cpus_da_cota() {
    return cpus_da_cota(ler_texto("/proc/self/cgroup"), "/sys/fs/cgroup");
}

}  // namespace extrator::plataforma::cgroups
