#include "window/descricoes.hpp"

#include <algorithm>
#include <map>

#include "conteudo/apresentacao.hpp"
#include "conteudo/conteudo.hpp"
#include "conteudo/recebedor.hpp"
#include "scan/pdf/texto_da_pagina.hpp"

namespace extrator::janela {

std::vector<DescricaoDeCodigo> descrever(const std::vector<QRCodeResult>& resultados, const std::string& caminho_pdf) {
    std::vector<conteudo::Conteudo> conteudos;
    std::vector<int> paginas_com_pix;
    for (const QRCodeResult& r : resultados) {
        conteudos.push_back(conteudo::analisar(r.texto));
        if (conteudos.back().tipo == conteudo::Tipo::pix &&
            std::find(paginas_com_pix.begin(), paginas_com_pix.end(), r.pagina) == paginas_com_pix.end())
            paginas_com_pix.push_back(r.pagina);
    }
    // Only the pages that hold a PIX are read again, and only when there is one.
    std::map<int, std::string> textos;
    if (!paginas_com_pix.empty()) {
        try {
            const std::vector<std::string> lidos = pdf::textos_das_paginas(caminho_pdf, paginas_com_pix);
            for (std::size_t i = 0; i < lidos.size() && i < paginas_com_pix.size(); ++i)
                textos[paginas_com_pix[i]] = lidos[i];
        } catch (...) {
            // The file changed or went since the scan: the receiver is left untold.
        }
    }
    std::vector<DescricaoDeCodigo> descricoes;
    for (std::size_t i = 0; i < resultados.size(); ++i) {
        const conteudo::Conteudo& c = conteudos[i];
        conteudo::PresencaDoRecebedor recebedor = conteudo::PresencaDoRecebedor::sem_como_dizer;
        if (const auto texto = textos.find(resultados[i].pagina); texto != textos.end() && c.tipo == conteudo::Tipo::pix)
            recebedor = conteudo::recebedor_no_texto(c, texto->second);
        descricoes.push_back({conteudo::descricao(c, recebedor), conteudo::detalhes(c, recebedor),
                              !conteudo::aviso(c).empty()});
    }
    return descricoes;
}

} // namespace extrator::janela
