#include "window/descricoes.hpp"

#include "conteudo/apresentacao.hpp"
#include "busca/conteudos.hpp"

namespace extrator::janela {

std::vector<DescricaoDeCodigo> descrever(const std::vector<QRCodeResult>& resultados, const std::string& caminho_pdf) {
    std::vector<DescricaoDeCodigo> descricoes;
    for (const ConteudoDoResultado& c : conteudos_dos_resultados(resultados, caminho_pdf))
        descricoes.push_back({conteudo::descricao(c.conteudo, c.recebedor), conteudo::detalhes(c.conteudo, c.recebedor),
                              !conteudo::aviso(c.conteudo).empty()});
    return descricoes;
}

} // namespace extrator::janela
