#pragma once
// What stops MuPDF from drawing a page, hidden from it while the page is recorded.
#include <cstddef>
#include <memory>

#include "pdf/mupdf.hpp"

namespace extrator::pdf {

// The objects that stop a page's drawing, hidden from MuPDF's interpreter while the page is
// recorded again, and shown again when this goes. MuPDF 1.21 ends a page's whole drawing on
// an image it cannot load (a broken JPEG 2000, a size of 0 or past its limits), wherever the
// image is drawn from (the page, a form, a tiling pattern, a soft mask, a Type 3 glyph, an
// annotation), and on forms nested past its exception stack, even when given a cookie: only
// syntax errors are counted there. A /Subtype it does not know makes it skip the object with
// a warning, so that is what such an XObject gets for the time of the recording. An inline
// image (BI ... ID ... EI) it cannot load is blanked out of a copy of the content that holds
// it, which stands in for the page's /Contents, or for the form under the name that draws it,
// meanwhile.
class Apartados {
public:
    explicit Apartados(fz_context* ctx);
    ~Apartados();
    Apartados(const Apartados&) = delete;
    Apartados& operator=(const Apartados&) = delete;

    // Hides the images of the page that MuPDF cannot load, the forms past the depth limit
    // and the inline images MuPDF cannot load, wherever the page's drawing reads them.
    // Whatever was hidden before a failure here is shown again all the same.
    void apartar_o_que_quebra(pdf_page* pagina);
    // How many objects are hidden or changed so far.
    std::size_t tamanho() const;
    // Widens the steps of the tiling patterns that would repeat past MAXIMO_CELULAS_PADRAO
    // cells over the page; returns how many.
    int alargar_padroes_densos(pdf_page* pagina);
    // How many tiling patterns of the page alargar_padroes_densos would widen.
    static int contar_padroes_densos(fz_context* ctx, pdf_page* pagina);

private:
    class Estado;
    std::unique_ptr<Estado> estado_;
};

// alargar_padroes_densos, leaving the page as it is when MuPDF cannot read its resources.
void alargar_se_possivel(Apartados& apartados, pdf_page* pagina);

}  // namespace extrator::pdf
