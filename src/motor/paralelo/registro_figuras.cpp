#include "motor/paralelo/registro_figuras.hpp"

#include <algorithm>

namespace extrator::paralelo {

bool EstadoPagina::zoom_leu_texto() const {
    for (const Passo& passo : plano.renderizacoes()) {
        const auto& figura = zooms[static_cast<std::size_t>(passo.ordem)];
        if (passo.texto_encerra_a_serie && figura &&
            std::any_of(figura->variantes.begin(), figura->variantes.end(),
                        [](const auto& r) { return r.pronto && !r.leitura.textos.empty(); }))
            return true;
    }
    return false;
}

RegistroFiguras::Sobras RegistroFiguras::concluida(Figura& figura) {
    figura.grupo->cancelado = true;
    Sobras sobras{std::move(figura.reserva), std::move(figura.imagem.valor.bgr)};
    figura.imagem.valor.bgr = cv::Mat();
    figura.entregue = true;
    return sobras;
}

EstadoPagina& RegistroFiguras::pagina(int indice) {
    const auto [it, nova] = paginas_.try_emplace(indice);
    if (nova)
        it->second.plano = PlanoDaPagina(indice);
    return it->second;
}

EstadoPagina* RegistroFiguras::achar(int indice) {
    auto it = paginas_.find(indice);
    return it == paginas_.end() ? nullptr : &it->second;
}

std::shared_ptr<Figura> RegistroFiguras::procurar(LugarFigura lugar) {
    if (lugar.pagina < 0)
        return nullptr;
    EstadoPagina* estado = achar(lugar.pagina);
    if (!estado)
        return nullptr;
    if (lugar.fonte < TOTAL_ZOOMS)
        return estado->zooms[lugar.fonte];
    auto im = estado->imagens.find(lugar.fonte - LugarFigura::ORIGEM_IMAGEM);
    return im == estado->imagens.end() ? nullptr : im->second;
}

void RegistroFiguras::largar_anteriores(int indice) {
    for (auto it = paginas_.begin(); it != paginas_.end() && it->first < indice;) {
        cancelar(it->second);
        it = paginas_.erase(it);
    }
}

void RegistroFiguras::tornar_necessaria(int indice) {
    EstadoPagina& estado = pagina(indice);
    if (estado.zooms[0])
        estado.zooms[0]->grupo->nivel = GrupoTarefas::NECESSARIO;
    for (auto& [_, figura] : estado.imagens)
        figura->grupo->nivel = GrupoTarefas::NECESSARIO;
}

void RegistroFiguras::passo_concluido(int indice, const Passo& passo, bool leu_texto) {
    EstadoPagina* estado = achar(indice);
    if (!estado)
        return;
    auto& zooms = estado->zooms;
    const auto largar = [&](int ordem) {
        if (auto& figura = zooms[static_cast<std::size_t>(ordem)]) {
            figura->grupo->cancelado = true;
            figura.reset();
        }
    };
    // The search is done with this step's picture.
    largar(passo.ordem);
    if (leu_texto) {
        for (const Passo& outro : estado->plano.renderizacoes())
            if (dispensado_por_texto(passo, outro))
                largar(outro.ordem);
    } else if (const auto seguinte = estado->plano.renderizacao_seguinte(passo)) {
        if (const auto& figura = zooms[static_cast<std::size_t>(*seguinte)])
            figura->grupo->nivel = GrupoTarefas::NECESSARIO;
    }
}

int RegistroFiguras::pagina_a_extrair(int desde) const {
    for (const auto& [j, estado] : paginas_)
        if (j >= desde && estado.listada && estado.extraidas < estado.plano.imagens().size())
            return j;
    return -1;
}

void RegistroFiguras::cancelar_tudo() {
    for (auto& [_, pagina] : paginas_)
        cancelar(pagina);
    for (auto& grupo : avulsos_)
        grupo->cancelado = true;
}

void RegistroFiguras::limpar() {
    paginas_.clear();
    avulsos_.clear();
}

void RegistroFiguras::cancelar(EstadoPagina& pagina) {
    for (auto& f : pagina.zooms)
        if (f)
            f->grupo->cancelado = true;
    for (auto& [_, f] : pagina.imagens)
        f->grupo->cancelado = true;
}

} // namespace extrator::paralelo
