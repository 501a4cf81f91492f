#pragma once
#include <wx/toplevel.h>

namespace extrator::janela {

// Sizes and places a top-level window, not yet shown, for the screen it opens on: `tamanho`
// (the outer size) where the screen's work area holds it, the work area otherwise (a small
// screen, a large GDK_SCALE); never smaller than `minimo_cliente` in its client area, the least
// that shows every control, unless the work area itself is smaller; centred on the work area.
void ajustar_a_tela(wxTopLevelWindow& janela, wxSize tamanho, const wxSize& minimo_cliente);

} // namespace extrator::janela
