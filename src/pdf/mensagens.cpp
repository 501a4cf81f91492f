#include "pdf/mensagens.hpp"

#include <string_view>

namespace extrator::pdf {

namespace {

struct Traducao {
    std::string_view mupdf;      // the start of MuPDF's message, or all of it
    std::string_view portugues;  // what the log says instead
    bool com_o_resto;            // the rest of MuPDF's message (a name from the file) follows
};

// MuPDF 1.21's messages for the images it cannot load, as its image, colour space and
// decoder code words them.
constexpr Traducao TRADUCOES[] = {
    {"unknown colorspace: ", "A imagem usa um espaço de cores desconhecido: ", true},
    {"invalid ICC colorspace", "O perfil de cores ICC da imagem é inválido.", false},
    {"cyclic reference when loading JBIG2 globals", "Os dados globais da imagem JBIG2 referem-se a si mesmos.", false},
    {"Failed to read JPX header", "O cabeçalho da imagem JPEG 2000 não pôde ser lido.", false},
};

constexpr std::string_view DANIFICADA = "A imagem está danificada e não pôde ser lida.";

}  // namespace

std::string falha_da_imagem(const ErroMuPDF& erro) {
    const std::string_view mensagem = erro.what();
    for (const Traducao& t : TRADUCOES) {
        if (!mensagem.starts_with(t.mupdf)) continue;
        std::string saida(t.portugues);
        if (t.com_o_resto) saida += mensagem.substr(t.mupdf.size());
        return saida;
    }
    return std::string(DANIFICADA);
}

}  // namespace extrator::pdf
