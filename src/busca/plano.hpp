#pragma once
// The search of one page as data: the pictures it makes and decodes, in the order it logs
// them, and what a step's outcome decides about the others. The search executes a page's plan
// in order; the parallel engine executes the same plan ahead of it, on pages it prepares from a
// document of its own. Neither re-derives a rule: which steps a page has, their sizes, which
// ones a text makes unnecessary and which one comes next are answered here.
#include <optional>
#include <span>
#include <vector>

namespace extrator {

// The zoom ladder of the rendered-page search.
inline constexpr float ZOOMS[] = {2.0f, 3.0f, 4.0f, 5.0f};
inline constexpr int TOTAL_ZOOMS = 4;

// Which picture of the document a piece of work belongs to: a page rendered at one step of
// the zoom ladder, or one of the page's embedded images. Pictures handed in from outside a
// document scan have no place (pagina < 0).
struct LugarFigura {
    int pagina = -1;  // zero-based page index
    int fonte = 0;    // zoom step 0..3, or ORIGEM_IMAGEM + image position
    static constexpr int ORIGEM_IMAGEM = 100;
};

// One step of a page's plan: a picture to make, then decode in its variants.
struct Passo {
    enum class Tipo { renderizacao, imagem };
    Tipo tipo = Tipo::renderizacao;
    int ordem = 0;         // the zoom step (from 0), or the image's position on the page (from 1)
    float zoom = 0;        // a rendering's zoom
    int xref = 0;          // an image's object number
    // A text read here ends the steps after it in the same series: the render search stops
    // at the first zoom that reads one, while every embedded image is searched.
    bool texto_encerra_a_serie = false;

    LugarFigura lugar(int pagina) const {
        return {pagina, tipo == Tipo::renderizacao ? ordem : LugarFigura::ORIGEM_IMAGEM + ordem};
    }
};

// Whether `outro` is left undone once `concluido` has read a text.
bool dispensado_por_texto(const Passo& concluido, const Passo& outro);

class PlanoDaPagina {
public:
    // The render steps of page `indice`: the zoom ladder. The size each one draws is measured
    // on the page when the step is taken (figuras.hpp), as MuPDF sizes the pixmap.
    explicit PlanoDaPagina(int indice);

    // The image steps, once the page's images are listed (their object numbers, in order).
    void acrescentar_imagens(const std::vector<int>& xrefs);

    int pagina() const { return indice_; }
    std::span<const Passo> renderizacoes() const { return renderizacoes_; }
    std::span<const Passo> imagens() const { return imagens_; }
    const Passo& renderizacao(int ordem) const { return renderizacoes_.at(static_cast<std::size_t>(ordem)); }
    // The image step at `posicao` (from 1) with this object number, if the plan has it.
    const Passo* imagem(int posicao, int xref) const;

    // The render step the search goes to after `concluido` read no text; none after the last.
    std::optional<int> renderizacao_seguinte(const Passo& concluido) const;

private:
    int indice_;
    std::vector<Passo> renderizacoes_;
    std::vector<Passo> imagens_;
};

} // namespace extrator
