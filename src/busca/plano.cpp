#include "busca/plano.hpp"

namespace extrator {

bool dispensado_por_texto(const Passo& concluido, const Passo& outro) {
    return concluido.texto_encerra_a_serie && outro.tipo == concluido.tipo && outro.ordem > concluido.ordem;
}

PlanoDaPagina::PlanoDaPagina(int indice) : indice_(indice) {
    renderizacoes_.reserve(TOTAL_ZOOMS);
    for (int p = 0; p < TOTAL_ZOOMS; ++p)
        renderizacoes_.push_back({Passo::Tipo::renderizacao, p, ZOOMS[p], 0, true});
}

void PlanoDaPagina::acrescentar_imagens(const std::vector<int>& xrefs) {
    imagens_.clear();
    imagens_.reserve(xrefs.size());
    for (std::size_t i = 0; i < xrefs.size(); ++i)
        imagens_.push_back({Passo::Tipo::imagem, static_cast<int>(i) + 1, 0, xrefs[i], false});
}

const Passo* PlanoDaPagina::imagem(int posicao, int xref) const {
    if (posicao < 1 || posicao > static_cast<int>(imagens_.size()))
        return nullptr;
    const Passo& passo = imagens_[static_cast<std::size_t>(posicao) - 1];
    return passo.xref == xref ? &passo : nullptr;
}

std::optional<int> PlanoDaPagina::renderizacao_seguinte(const Passo& concluido) const {
    if (concluido.tipo != Passo::Tipo::renderizacao || concluido.ordem + 1 >= static_cast<int>(renderizacoes_.size()))
        return std::nullopt;
    return concluido.ordem + 1;
}

} // namespace extrator
