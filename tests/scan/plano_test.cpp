// The plan of a page, which both engines execute: its steps and what a step's text leaves undone.
#include <gtest/gtest.h>

#include "busca/plano.hpp"

namespace extrator {
namespace {

TEST(PlanoDaPagina, EscadaDeZoomsDepoisImagensNaOrdemDaListagem) {
    PlanoDaPagina plano(3);
    ASSERT_EQ(plano.renderizacoes().size(), 4u);
    const float zooms[] = {2.0f, 3.0f, 4.0f, 5.0f};
    for (int p = 0; p < 4; ++p) {
        const Passo& passo = plano.renderizacao(p);
        EXPECT_EQ(passo.tipo, Passo::Tipo::renderizacao);
        EXPECT_EQ(passo.ordem, p);
        EXPECT_EQ(passo.zoom, zooms[p]);
        EXPECT_EQ(passo.lugar(plano.pagina()).pagina, 3);
        EXPECT_EQ(passo.lugar(plano.pagina()).fonte, p);
    }
    EXPECT_TRUE(plano.imagens().empty());

    plano.acrescentar_imagens({17, 9, 17});
    ASSERT_EQ(plano.imagens().size(), 3u);
    EXPECT_EQ(plano.imagens()[1].ordem, 2);
    EXPECT_EQ(plano.imagens()[1].xref, 9);
    EXPECT_EQ(plano.imagens()[1].lugar(3).fonte, LugarFigura::ORIGEM_IMAGEM + 2);
    // An image is found by its position and its object number together: a listing that
    // differs from the one the plan was made from finds nothing.
    EXPECT_EQ(plano.imagem(3, 17), &plano.imagens()[2]);
    EXPECT_EQ(plano.imagem(2, 17), nullptr);
    EXPECT_EQ(plano.imagem(0, 17), nullptr);
    EXPECT_EQ(plano.imagem(4, 17), nullptr);
    // Listed again, the image steps are replaced, not added to.
    plano.acrescentar_imagens({5});
    EXPECT_EQ(plano.imagens().size(), 1u);
}

TEST(PlanoDaPagina, UmTextoEncerraOsZoomsSeguintesENadaMais) {
    PlanoDaPagina plano(0);
    plano.acrescentar_imagens({11, 12});
    const Passo& zoom2 = plano.renderizacao(0);
    const Passo& zoom4 = plano.renderizacao(2);
    const Passo& imagem1 = plano.imagens()[0];
    const Passo& imagem2 = plano.imagens()[1];
    struct Caso {
        const char* nome;
        const Passo& concluido;
        const Passo& outro;
        bool dispensado;
    };
    const Caso casos[] = {
        {"zoom 2 leu: zoom 3", zoom2, plano.renderizacao(1), true},
        {"zoom 2 leu: zoom 5", zoom2, plano.renderizacao(3), true},
        {"zoom 4 leu: zoom 5", zoom4, plano.renderizacao(3), true},
        {"zoom 4 leu: zoom 3, já feito", zoom4, plano.renderizacao(1), false},
        {"zoom 4 leu: ele mesmo", zoom4, zoom4, false},
        {"zoom 2 leu: as imagens seguem", zoom2, imagem1, false},
        {"imagem 1 leu: imagem 2 segue", imagem1, imagem2, false},
        {"imagem 1 leu: os zooms não mudam", imagem1, zoom4, false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(dispensado_por_texto(c.concluido, c.outro), c.dispensado) << c.nome;

    EXPECT_EQ(plano.renderizacao_seguinte(zoom2), 1);
    EXPECT_EQ(plano.renderizacao_seguinte(zoom4), 3);
    EXPECT_EQ(plano.renderizacao_seguinte(plano.renderizacao(3)), std::nullopt);
    EXPECT_EQ(plano.renderizacao_seguinte(imagem1), std::nullopt);
}

} // namespace
} // namespace extrator
