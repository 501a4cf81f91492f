#include "cli/entradas.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "plataforma/utf8.hpp"

namespace extrator::cli {

namespace {

namespace fs = std::filesystem;

fs::path caminho_de(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_de(const fs::path& caminho) {
    const std::u8string u = caminho.u8string();
    return std::string(u.begin(), u.end());
}

bool e_pdf(const fs::path& caminho) {
    std::string ext = utf8_de(caminho.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".pdf";
}

template <typename Iterador>
std::vector<fs::path> pdfs_em(const fs::path& pasta, std::error_code& erro) {
    std::vector<fs::path> achados;
    Iterador it(pasta, fs::directory_options::none, erro);
    for (; !erro && it != Iterador(); it.increment(erro)) {
        std::error_code ignorado;
        if (e_pdf(it->path()) && it->is_regular_file(ignorado)) achados.push_back(it->path());
    }
    std::sort(achados.begin(), achados.end());
    return achados;
}

} // namespace

bool e_pasta(const std::string& caminho) {
    std::error_code erro;
    return fs::is_directory(caminho_de(caminho), erro);
}

std::vector<Entrada> expandir(const std::vector<std::string>& caminhos, bool recursivo) {
    std::vector<Entrada> entradas;
    for (const std::string& caminho : caminhos) {
        if (!e_pasta(caminho)) {
            entradas.push_back({caminho, {}});
            continue;
        }
        std::error_code erro;
        const fs::path pasta = caminho_de(caminho);
        const std::vector<fs::path> pdfs = recursivo ? pdfs_em<fs::recursive_directory_iterator>(pasta, erro)
                                                     : pdfs_em<fs::directory_iterator>(pasta, erro);
        if (erro) {
            entradas.push_back({caminho, plataforma::utf8_saneado(erro.message())});
            continue;
        }
        for (const fs::path& pdf : pdfs) entradas.push_back({utf8_de(pdf), {}});
    }
    return entradas;
}

} // namespace extrator::cli
