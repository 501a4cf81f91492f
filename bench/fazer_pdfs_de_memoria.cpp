// Writes the documents of the memory and budget measurements (bench/medir_memoria), made in
// code so that no file needs keeping: pages whose pictures are large or many, each with codes.
// Usage: fazer_pdfs_de_memoria OUT_DIR
#include <cstdio>
#include <string>

#include <opencv2/core.hpp>

#include "foto_sintetica.hpp"
#include "support/pdf_fixture.hpp"

using namespace extrator::teste;

namespace {

void codigo(PdfFixture& f, int pagina, const std::string& texto, float x, float y, float modulo) {
    f.desenhar_qr_vetorial(pagina, qr_modulos(texto), x, y, modulo);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s PASTA\n", argv[0]);
        return 2;
    }
    const std::string pasta = argv[1];
    {
        // An A4 page with one code, then a blank A4 page.
        PdfFixture f;
        const int p = f.nova_pagina(595, 842);
        codigo(f, p, "codigo na primeira pagina A4", 60, 60, 4);
        f.nova_pagina(595, 842);
        f.salvar(pasta + "/a4_codigo_e_branca.pdf");
    }
    {
        // An 80 mm × 5 m receipt roll with its code near the end.
        PdfFixture f;
        const int p = f.nova_pagina(227, 14400);
        codigo(f, p, "recibo em rolo", 40, 14000, 3);
        f.salvar(pasta + "/rolo_de_recibo.pdf");
    }
    {
        // A long ribbon: 2 m wide and 10 cm high, a code at its middle.
        PdfFixture f;
        const int p = f.nova_pagina(5670, 283);
        codigo(f, p, "fita longa", 2800, 60, 3);
        f.salvar(pasta + "/fita_longa.pdf");
    }
    {
        // An A4 sheet of 60 labels (6 × 10), each with a code of its own.
        PdfFixture f;
        const int p = f.nova_pagina(595, 842);
        for (int linha = 0; linha < 10; ++linha)
            for (int coluna = 0; coluna < 6; ++coluna)
                codigo(f, p, "etiqueta " + std::to_string(linha * 6 + coluna + 1), 15 + coluna * 96.0f,
                       15 + linha * 82.0f, 2);
        f.salvar(pasta + "/sessenta_etiquetas.pdf");
    }
    {
        // A bad scan: two A4 pages of grey noise (150 dpi), then a page with a code.
        PdfFixture f;
        cv::RNG aleatorio(31);
        for (int i = 0; i < 2; ++i) {
            cv::Mat ruido(1754, 1240, CV_8UC1);
            aleatorio.fill(ruido, cv::RNG::UNIFORM, 0, 256);
            const int p = f.nova_pagina(595, 842);
            f.adicionar_imagem(p, ImagemFixture::flate_cinza(ruido), 0, 0, 595, 842);
        }
        codigo(f, f.nova_pagina(595, 842), "depois do ruido", 60, 60, 4);
        f.salvar(pasta + "/ruido_cinza.pdf");
    }
    {
        // A photo of a code that no reader decodes, as a JPEG on a page of its own size at
        // 72 dpi, as image-to-PDF converters place it.
        PdfFixture f;
        const cv::Mat foto = extrator::bench::foto_sintetica();
        const int p = f.nova_pagina(float(foto.cols), float(foto.rows));
        f.adicionar_imagem(p, ImagemFixture::dct_rgb(foto, 85), 0, 0, float(foto.cols), float(foto.rows));
        f.salvar(pasta + "/foto.pdf");
    }
    return 0;
}
