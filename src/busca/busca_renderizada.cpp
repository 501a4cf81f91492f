#include <charconv>

#include "busca/figuras.hpp"
#include "pdf/mupdf.hpp"
#include "busca/varredura_documento.hpp"

namespace extrator {
namespace {

// "2.0" whatever the process's locale (GTK sets the user's, where the decimal mark may be a comma).
std::string uma_casa_decimal(float valor) {
    char buf[32];
    auto fim = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed, 1).ptr;
    return std::string(buf, fim);
}

} // namespace

ListaTextos Varredura::tentar_na_pagina_renderizada(pdf::Pagina& pagina) {
    ListaTextos textos;
    if (pagina.padroes_densos() > 0)
        observador_.log("  Esta página tem um padrão de preenchimento repetido em mais de " +
                        std::to_string(static_cast<long long>(pdf::MAXIMO_CELULAS_PADRAO)) +
                        " células, que levaria horas para ser desenhado: ele foi desenhado com as repetições "
                        "mais espaçadas, e o desenho pode diferir do original.");
    const PlanoDaPagina& plano = plano_da_pagina();
    const Passo* leu = nullptr;  // the step that read a text
    for (const Passo& passo : plano.renderizacoes()) {
        if (leu && dispensado_por_texto(*leu, passo))
            continue;
        observador_.log("  Renderizando página com zoom " + uma_casa_decimal(passo.zoom) + "x...");
        const LugarFigura lugar = passo.lugar(plano.pagina());
        verificar_memoria_renderizacao(tamanho_da_renderizacao(pagina, passo), memoria_disponivel());
        const PaginaDesenhada desenho = motor_->renderizar(pagina, lugar, passo.zoom);
        if (passo.ordem == 0 && desenho.cortada)
            observador_.log("  Esta página tem mais de " + std::to_string(pdf::MAXIMO_OPERACOES_DESENHO) +
                            " operações de desenho, que levariam horas para serem desenhadas: ela foi desenhada só "
                            "até aí, e o desenho pode diferir do original.");
        for (auto& texto : decodificar(desenho.bgr, lugar))
            textos.push_back(std::move(texto));
        const bool achou = !textos.empty();
        motor_->passo_concluido(plano.pagina(), passo, achou);
        if (achou && !leu) {
            observador_.log("  QRCode encontrado na renderização da página.");
            leu = &passo;
        }
    }
    return remover_duplicados(textos);
}

} // namespace extrator
