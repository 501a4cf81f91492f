#include "cli/entrada_padrao.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include "plataforma/fluxos_binarios.hpp"
#include "plataforma/plataforma.hpp"
#include "busca/erros.hpp"

namespace extrator::cli {

namespace {

namespace fs = std::filesystem;

std::mutex trava;
// The copy that exists now, for apagar_a_que_existir; empty when none. Never destroyed.
std::string& existente() {
    static auto* caminho = new std::string;
    return *caminho;
}
// Set by apagar_a_que_existir: the process is ending, and no copy is to be made any more.
bool encerrado = false;

fs::path caminho_de(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string nome_temporario() {
    std::random_device aleatorio;
    const auto n = (static_cast<unsigned long long>(aleatorio()) << 32) ^ aleatorio();
    char nome[64];
    std::snprintf(nome, sizeof nome, "extrator-qrcode-pdf-entrada-%016llx.pdf", n);
    const std::u8string u = (fs::temp_directory_path() / nome).u8string();
    return std::string(u.begin(), u.end());
}

} // namespace

CopiaDaEntradaPadrao::CopiaDaEntradaPadrao() {
    if (plataforma::e_terminal(stdin)) throw ErroLegivel(MSG_ENTRADA_E_TERMINAL);
    plataforma::entrada_padrao_binaria();
    try {
        caminho_ = nome_temporario();
    } catch (const fs::filesystem_error&) {
        throw ErroLegivel(MSG_ENTRADA_SEM_COPIA);
    }
    // Made under the lock, so that a process ending at once meanwhile removes it or never
    // sees it made.
    std::ofstream copia;
    {
        std::lock_guard guarda(trava);
        if (encerrado) throw ErroLegivel(MSG_ENTRADA_SEM_COPIA);
        existente() = caminho_;
        copia.open(caminho_de(caminho_), std::ios::binary | std::ios::trunc);
    }
    std::vector<char> bloco(1 << 16);
    while (copia) {
        const std::size_t lidos = std::fread(bloco.data(), 1, bloco.size(), stdin);
        if (lidos == 0) break;
        copia.write(bloco.data(), static_cast<std::streamsize>(lidos));
    }
    const bool lida = !std::ferror(stdin);
    copia.close();
    if (!copia || !lida) {
        apagar();
        throw ErroLegivel(lida ? MSG_ENTRADA_SEM_COPIA : MSG_ENTRADA_ILEGIVEL);
    }
}

CopiaDaEntradaPadrao::~CopiaDaEntradaPadrao() {
    apagar();
}

void CopiaDaEntradaPadrao::apagar() {
    std::lock_guard guarda(trava);
    std::error_code ignorado;
    fs::remove(caminho_de(caminho_), ignorado);
    existente().clear();
}

void CopiaDaEntradaPadrao::apagar_a_que_existir() {
    std::lock_guard guarda(trava);
    encerrado = true;
    if (existente().empty()) return;
    std::error_code ignorado;
    fs::remove(caminho_de(existente()), ignorado);
    existente().clear();
}

} // namespace extrator::cli
