// Pages that hold several codes: each code of a page is reported, whichever variant reads it,
// in both engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "decode/folha_de_codigos.hpp"
#include "scan/apoio_varredura.hpp"
#include "busca/varredura_documento.hpp"
#include "support/pdf_fixture.hpp"

using namespace extrator;
using namespace extrator::teste;

namespace {

// `textos` vector-drawn on one 200 × 200 pt page, `colunas` to a row, each code filling its
// cell but for its quiet zone.
void salvar_folha(const ArquivoTemporario& arq, const std::vector<std::string>& textos, int colunas) {
    constexpr float LADO = 200, MARGEM = 4;
    const int linhas = (static_cast<int>(textos.size()) + colunas - 1) / colunas;
    const float celula = std::min((LADO - 2 * MARGEM) / colunas, (LADO - 2 * MARGEM) / linhas);
    PdfFixture pdf;
    const int p = pdf.nova_pagina(LADO, LADO);
    for (std::size_t i = 0; i < textos.size(); ++i) {
        const cv::Mat modulos = qr_modulos(textos[i]);
        const float modulo = celula / static_cast<float>(modulos.cols + 8);
        const float x = MARGEM + static_cast<float>(i % colunas) * celula + 4 * modulo;
        const float y = MARGEM + static_cast<float>(i / colunas) * celula + 4 * modulo;
        pdf.desenhar_qr_vetorial(p, modulos, x, y, modulo);
    }
    pdf.salvar(arq.caminho());
}

} // namespace

// Six payment codes on one page: the variant that reads several of them in one call gives
// them all, so the page's six are reported, where five used to be; the same in both engines.
TEST(FolhaDeCodigos, CadaCodigoDaPaginaNasDuasOrdens) {
    struct Caso {
        const char* nome;
        std::vector<std::string> textos;
        int colunas;
    };
    std::vector<std::string> pix, etiquetas;
    for (int n = 1; n <= 6; ++n)
        pix.push_back(payload_pix(n));
    for (int n = 1; n <= 9; ++n)
        etiquetas.push_back(payload_etiqueta(n));
    const std::vector<Caso> casos = {{"seis pix", pix, 2}, {"nove etiquetas", etiquetas, 3}};
    for (const auto& c : casos) {
        ArquivoTemporario arq("folha.pdf");
        salvar_folha(arq, c.textos, c.colunas);
        const Execucao sequencial = varrer(arq.caminho(), 1);
        ASSERT_FALSE(sequencial.falhou) << c.nome << ": " << sequencial.erro;
        std::set<std::string> lidos;
        for (const QRCodeResult& r : sequencial.resultados) {
            EXPECT_EQ(r.pagina, 1) << c.nome;
            EXPECT_EQ(r.origem, ORIGEM_RENDERIZACAO) << c.nome;
            lidos.insert(r.texto);
        }
        EXPECT_EQ(lidos, std::set<std::string>(c.textos.begin(), c.textos.end())) << c.nome;
        EXPECT_EQ(sequencial.resultados.size(), c.textos.size()) << c.nome;

        const Execucao paralela = varrer(arq.caminho(), 3);
        EXPECT_EQ(paralela.resultados, sequencial.resultados) << c.nome;
        EXPECT_EQ(paralela.linhas, sequencial.linhas) << c.nome;
    }
}
