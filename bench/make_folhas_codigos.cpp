// Writes A4 documents crowded with codes, made in code (no corpus needed): six payment codes
// on one page (seis_pix.pdf) and a sheet of 60 labels (etiquetas_60.pdf), each code vector
// drawn. What the CLI reports on them shows whether every code of a page is found.
// Usage: make_folhas_codigos OUT_DIR
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "decode/folha_de_codigos.hpp"
#include "support/pdf_fixture.hpp"

namespace {

using namespace extrator::teste;

// `textos` in a grid of `colunas` × `linhas` cells on an A4 page, each code as large as its
// cell allows with a quiet zone of four modules, a small caption under each.
void escrever(const std::string& caminho, const std::vector<std::string>& textos, int colunas, int linhas) {
    constexpr float LARGURA = 595, ALTURA = 842, MARGEM = 24;
    PdfFixture pdf;
    const int p = pdf.nova_pagina(LARGURA, ALTURA);
    const float celula_l = (LARGURA - 2 * MARGEM) / colunas, celula_a = (ALTURA - 2 * MARGEM) / linhas;
    for (std::size_t i = 0; i < textos.size(); ++i) {
        const cv::Mat modulos = qr_modulos(textos[i]);
        const float lado = std::min(celula_l, celula_a - 10);
        const float modulo = lado / static_cast<float>(modulos.cols + 8);
        const float x = MARGEM + static_cast<float>(i % colunas) * celula_l + (celula_l - lado) / 2 + 4 * modulo;
        const float y = MARGEM + static_cast<float>(i / colunas) * celula_a + 4 * modulo;
        pdf.desenhar_qr_vetorial(p, modulos, x, y, modulo);
    }
    pdf.salvar(caminho);
    std::printf("%s (1 page, %zu codes)\n", caminho.c_str(), textos.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_folhas_codigos OUT_DIR\n");
        return 2;
    }
    const std::string pasta = argv[1];
    std::vector<std::string> pix, etiquetas;
    for (int n = 1; n <= 6; ++n)
        pix.push_back(payload_pix(n));
    for (int n = 1; n <= 60; ++n)
        etiquetas.push_back(payload_etiqueta(n));
    escrever(pasta + "/seis_pix.pdf", pix, 2, 3);
    escrever(pasta + "/etiquetas_60.pdf", etiquetas, 5, 12);
    return 0;
}
