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

// The PDFs of one folder into `achados`, and with `recursivo` those of its subfolders, each
// listed on its own, so that one that cannot be read costs only itself. Symbolic links to
// folders are not followed, as std::filesystem's recursive listing does not follow them.
// False when `pasta` itself cannot be listed, `erro` then says why.
bool listar(const fs::path& pasta, bool recursivo, std::vector<fs::path>& achados,
            std::vector<PastaIgnorada>& ignoradas, std::error_code& erro) {
    std::vector<fs::path> subpastas;
    fs::directory_iterator it(pasta, fs::directory_options::none, erro);
    if (erro) return false;
    for (; it != fs::directory_iterator(); it.increment(erro)) {
        std::error_code ignorado;
        if (e_pdf(it->path()) && it->is_regular_file(ignorado))
            achados.push_back(it->path());
        else if (recursivo && !it->is_symlink(ignorado) && it->is_directory(ignorado))
            subpastas.push_back(it->path());
    }
    // Reading stopped halfway through the folder: what was read is kept, and the folder is
    // said to be left out.
    if (erro) ignoradas.push_back({utf8_de(pasta), plataforma::utf8_saneado(erro.message())});
    std::sort(subpastas.begin(), subpastas.end());
    for (const fs::path& subpasta : subpastas) {
        std::error_code erro_da_subpasta;
        if (!listar(subpasta, true, achados, ignoradas, erro_da_subpasta))
            ignoradas.push_back({utf8_de(subpasta), plataforma::utf8_saneado(erro_da_subpasta.message())});
    }
    return true;
}

} // namespace

bool e_pasta(const std::string& caminho) {
    std::error_code erro;
    return fs::is_directory(caminho_de(caminho), erro);
}

Entradas expandir(const std::vector<std::string>& caminhos, bool recursivo) {
    Entradas lidas;
    for (const std::string& caminho : caminhos) {
        const fs::path pasta = caminho_de(caminho);
        if (!e_pasta(caminho)) {
            std::error_code erro;
            // "boletos/" has no file name: it can only be a folder.
            const bool pasta_ausente = !pasta.has_filename() && !fs::exists(pasta, erro) && !erro;
            lidas.entradas.push_back({caminho, pasta_ausente ? Entrada::Tipo::pasta_ausente : Entrada::Tipo::arquivo, {}});
            continue;
        }
        std::vector<fs::path> pdfs;
        std::vector<PastaIgnorada> ignoradas;
        std::error_code erro;
        if (!listar(pasta, recursivo, pdfs, ignoradas, erro)) {
            lidas.entradas.push_back({caminho, Entrada::Tipo::pasta_ilegivel, plataforma::utf8_saneado(erro.message())});
            continue;
        }
        // By path: a subfolder's files come where its name falls among the folder's own.
        std::sort(pdfs.begin(), pdfs.end());
        for (const fs::path& pdf : pdfs) lidas.entradas.push_back({utf8_de(pdf), Entrada::Tipo::arquivo, {}});
        lidas.ignoradas.insert(lidas.ignoradas.end(), ignoradas.begin(), ignoradas.end());
    }
    return lidas;
}

} // namespace extrator::cli
