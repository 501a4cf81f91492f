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
bool listar(const fs::path& pasta, bool recursivo, std::vector<fs::path>& achados, Entradas& lidas,
            std::error_code& erro) {
    std::vector<fs::path> subpastas;
    const std::size_t pulados_antes = lidas.pulados.size();
    fs::directory_iterator it(pasta, fs::directory_options::none, erro);
    if (erro) return false;
    for (; it != fs::directory_iterator(); it.increment(erro)) {
        std::error_code ignorado;
        const bool pdf = e_pdf(it->path());
        const bool link = it->is_symlink(ignorado);
        std::error_code erro_do_alvo;
        const fs::file_status alvo = fs::status(it->path(), erro_do_alvo);
        auto pular = [&](ItemPulado::Motivo motivo) { lidas.pulados.push_back({utf8_de(it->path()), motivo}); };
        if (link && !fs::exists(alvo)) {
            if (pdf || recursivo)
                pular(erro_do_alvo == std::errc::too_many_symbolic_link_levels ? ItemPulado::Motivo::link_em_laco
                                                                              : ItemPulado::Motivo::link_quebrado);
        } else if (pdf && fs::is_regular_file(alvo)) {
            achados.push_back(it->path());
        } else if (!link && fs::is_directory(alvo)) {
            if (recursivo) subpastas.push_back(it->path());
        } else if (pdf) {
            pular(ItemPulado::Motivo::nao_e_arquivo);
        }
    }
    // Said in the order of names, as the files are run, whatever order the system lists them in.
    std::sort(lidas.pulados.begin() + static_cast<std::ptrdiff_t>(pulados_antes), lidas.pulados.end(),
              [](const ItemPulado& x, const ItemPulado& y) { return x.caminho < y.caminho; });
    // Reading stopped halfway through the folder: what was read is kept, and the folder is
    // said to be left out.
    if (erro) lidas.ignoradas.push_back({utf8_de(pasta), plataforma::utf8_saneado(erro.message())});
    std::sort(subpastas.begin(), subpastas.end());
    for (const fs::path& subpasta : subpastas) {
        std::error_code erro_da_subpasta;
        if (!listar(subpasta, true, achados, lidas, erro_da_subpasta))
            lidas.ignoradas.push_back({utf8_de(subpasta), plataforma::utf8_saneado(erro_da_subpasta.message())});
    }
    return true;
}

// Whether some subfolder, at any depth, holds a PDF. The search gives up after so many entries:
// a hint is not worth a walk through a whole disk.
bool tem_pdf_abaixo(const fs::path& pasta) {
    std::error_code erro;
    fs::recursive_directory_iterator it(pasta, fs::directory_options::skip_permission_denied, erro);
    for (int vistos = 0; !erro && it != fs::recursive_directory_iterator() && vistos < 100000; it.increment(erro), ++vistos) {
        std::error_code ignorado;
        if (it.depth() > 0 && e_pdf(it->path()) && it->is_regular_file(ignorado)) return true;
    }
    return false;
}

} // namespace

bool e_pasta(const std::string& caminho) {
    std::error_code erro;
    return fs::is_directory(caminho_de(caminho), erro);
}

Entradas expandir(const std::vector<plataforma::Argumento>& caminhos, bool recursivo) {
    Entradas lidas;
    for (const plataforma::Argumento& argumento : caminhos) {
        const std::string& caminho = argumento.caminho;
        if (argumento.padrao_sem_correspondencia) {
            lidas.entradas.push_back({caminho, Entrada::Tipo::sem_arquivos, {}});
            continue;
        }
        if (caminho == ENTRADA_PADRAO) {
            lidas.entradas.push_back({caminho, Entrada::Tipo::entrada_padrao, {}});
            continue;
        }
        const fs::path pasta = caminho_de(caminho);
        if (!e_pasta(caminho)) {
            std::error_code erro;
            // "boletos/" has no file name: it can only be a folder.
            const bool pasta_ausente = !pasta.has_filename() && !fs::exists(pasta, erro) && !erro;
            lidas.entradas.push_back({caminho, pasta_ausente ? Entrada::Tipo::pasta_ausente : Entrada::Tipo::arquivo, {}});
            continue;
        }
        std::vector<fs::path> pdfs;
        std::error_code erro;
        if (!listar(pasta, recursivo, pdfs, lidas, erro)) {
            lidas.entradas.push_back({caminho, Entrada::Tipo::pasta_ilegivel, plataforma::utf8_saneado(erro.message())});
            continue;
        }
        // By path: a subfolder's files come where its name falls among the folder's own.
        std::sort(pdfs.begin(), pdfs.end());
        for (const fs::path& pdf : pdfs) lidas.entradas.push_back({utf8_de(pdf), Entrada::Tipo::arquivo, {}});
        if (pdfs.empty() && !recursivo && tem_pdf_abaixo(pasta)) lidas.so_nas_subpastas.push_back(caminho);
    }
    return lidas;
}

} // namespace extrator::cli
