#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What Linux control groups allow a process: the memory left under every limit on the way up
// from its own group (a limit set on a parent, a systemd slice or a pod, binds it as much as
// its own) and the CPUs its quota pays for. Plain file reading, so the layout can be given.
namespace extrator::plataforma::cgroups {

// The memory left under the tightest limit: for each group of `proc_self_cgroup` (the text of
// /proc/self/cgroup) and each of its ancestors, its limit minus its use, read under `raiz`
// (/sys/fs/cgroup): memory.max and memory.current (v2), memory/memory.limit_in_bytes and
// memory/memory.usage_in_bytes (v1). No limit: nothing.
std::optional<std::uint64_t> folga_de_memoria(const std::string& proc_self_cgroup, const std::filesystem::path& raiz);

// The CPUs the tightest quota on the way up pays for, rounded up: cpu.max (v2),
// cpu/cpu.cfs_quota_us over cpu/cpu.cfs_period_us (v1). No quota: nothing.
std::optional<int> cpus_da_cota(const std::string& proc_self_cgroup, const std::filesystem::path& raiz);

// The same for this process.
std::optional<std::uint64_t> folga_de_memoria();
std::optional<int> cpus_da_cota();

}  // namespace extrator::plataforma::cgroups
