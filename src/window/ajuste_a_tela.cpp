#include "window/ajuste_a_tela.hpp"

#include <memory>

#include <wx/display.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace extrator::janela {

namespace {

wxSize area_de(const wxTopLevelWindow& janela) {
    return wxDisplay(&janela).GetClientArea().GetSize();
}

// The outer size for a client area of `minimo_cliente`, within the work area.
wxSize minimo_na_area(const wxTopLevelWindow& janela, const wxSize& minimo_cliente) {
    wxSize minimo = janela.ClientToWindowSize(minimo_cliente);
    minimo.DecTo(area_de(janela));
    return minimo;
}

// Under a window manager wx learns the frame's borders only once the window is on screen, and
// then keeps the client area and grows the window by them, past a small work area too. That
// change of the borders, which comes before the person can have touched the window, is taken
// back once: the size asked for, centred again (a window on screen is moved where asked). A
// change of size with the same borders is the person's, and stays.
void manter_depois_das_bordas(wxTopLevelWindow& janela, wxSize tamanho, wxSize minimo_cliente) {
    const wxSize bordas = janela.GetSize() - janela.GetClientSize();
    auto feito = std::make_shared<bool>(false);
    janela.Bind(wxEVT_SIZE, [&janela, tamanho, minimo_cliente, bordas, feito](wxSizeEvent& evento) {
        evento.Skip();
        if (*feito || janela.GetSize() - janela.GetClientSize() == bordas) return;
        *feito = true;
        janela.CallAfter([&janela, tamanho, minimo_cliente] {
            // The least size too was reckoned without the borders.
            janela.SetMinSize(minimo_na_area(janela, minimo_cliente));
            janela.SetSize(tamanho);
            janela.Centre();
        });
    });
}

} // namespace

void ajustar_a_tela(wxTopLevelWindow& janela, wxSize tamanho, const wxSize& minimo_cliente) {
    const wxSize minimo = minimo_na_area(janela, minimo_cliente);
    tamanho.DecTo(area_de(janela));
    tamanho.IncTo(minimo);
    janela.SetMinSize(minimo);
    janela.SetSize(tamanho);
#ifdef __WXGTK__
    // A window manager such as openbox keeps a window where its native window lies when first
    // mapped, and GTK moves the native window only once it exists: made now, it is where
    // Centre puts it, instead of the screen's corner.
    gtk_widget_realize(janela.GetHandle());
#endif
    janela.Centre();
    manter_depois_das_bordas(janela, tamanho, minimo_cliente);
}

} // namespace extrator::janela
