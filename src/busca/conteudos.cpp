#include "busca/conteudos.hpp"

#include <algorithm>
#include <map>

#include "pdf/texto_da_pagina.hpp"

namespace extrator {

std::vector<ConteudoDoResultado> conteudos_dos_resultados(const std::vector<QRCodeResult>& resultados,
                                                          const std::string& caminho_pdf) {
    std::vector<ConteudoDoResultado> lidos;
    std::vector<int> paginas_com_pix;
    for (const QRCodeResult& r : resultados) {
        lidos.push_back({conteudo::analisar(r.texto), conteudo::PresencaDoRecebedor::sem_como_dizer});
        if (lidos.back().conteudo.tipo == conteudo::Tipo::pix &&
            std::find(paginas_com_pix.begin(), paginas_com_pix.end(), r.pagina) == paginas_com_pix.end())
            paginas_com_pix.push_back(r.pagina);
    }
    if (paginas_com_pix.empty()) return lidos;
    std::map<int, std::string> textos;
    try {
        const std::vector<std::string> paginas = pdf::textos_das_paginas(caminho_pdf, paginas_com_pix);
        for (std::size_t i = 0; i < paginas.size() && i < paginas_com_pix.size(); ++i)
            textos[paginas_com_pix[i]] = paginas[i];
    } catch (...) {
        // The file changed or went since the scan: the receiver is left untold.
        return lidos;
    }
    for (std::size_t i = 0; i < resultados.size(); ++i) {
        const auto texto = textos.find(resultados[i].pagina);
        if (texto != textos.end() && lidos[i].conteudo.tipo == conteudo::Tipo::pix)
            lidos[i].recebedor = conteudo::recebedor_no_texto(lidos[i].conteudo, texto->second);
    }
    return lidos;
}

} // namespace extrator
