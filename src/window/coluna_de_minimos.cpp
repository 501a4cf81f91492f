#include "window/coluna_de_minimos.hpp"

#include <algorithm>

namespace extrator::janela {

wxSize ColunaDeMinimos::CalcMin() {
    wxBoxSizer::CalcMin();  // the items' own least sizes, which the layout uses too
    wxSize soma(0, 0);
    for (wxSizerItem* item : GetChildren()) {
        if (!item->IsShown()) continue;
        const wxSize minimo = item->GetMinSizeWithBorder();
        soma.x = std::max(soma.x, minimo.x);
        soma.y += minimo.y;
    }
    return soma;
}

} // namespace extrator::janela
