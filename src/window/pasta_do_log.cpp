#include "window/pasta_do_log.hpp"

#include <fstream>
#include <system_error>

namespace extrator::janela {

bool log_gravavel(const std::filesystem::path& arquivo) {
    std::error_code erro;
    const bool existia = std::filesystem::exists(std::filesystem::symlink_status(arquivo, erro));
    bool abriu = false;
    {
        std::ofstream teste(arquivo, std::ios::binary | std::ios::app);
        abriu = teste.is_open();
    }
    if (abriu && !existia) std::filesystem::remove(arquivo, erro);
    return abriu;
}

} // namespace extrator::janela
