#pragma once
#include <filesystem>

namespace extrator::janela {

// Whether a log file can be appended to at `arquivo`: it exists and opens for appending, or it
// can be created (the trial file is removed again, so the first message still creates it).
bool log_gravavel(const std::filesystem::path& arquivo);

} // namespace extrator::janela
