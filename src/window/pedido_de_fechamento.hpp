#pragma once
#include <wx/window.h>

namespace extrator::janela {

// While it lives, notes a request to close `janela` (the window manager's close button) that
// the toolkit would drop: GTK delivers no close request to a window while a modal dialog holds
// the grab, so without this one a close asked for during a message box is lost and the person
// has to ask again. Where the toolkit keeps such requests on its own, it notes nothing.
// GUI thread only; one may live inside another.
class VigiaDeFechamento {
public:
    explicit VigiaDeFechamento(wxWindow& janela);
    ~VigiaDeFechamento();
    VigiaDeFechamento(const VigiaDeFechamento&) = delete;
    VigiaDeFechamento& operator=(const VigiaDeFechamento&) = delete;

    // Whether a close of the window was asked for meanwhile.
    bool pedido() const { return pedido_; }

private:
    wxWindow& janela_;
    VigiaDeFechamento* anterior_;
    bool pedido_ = false;

    friend struct AcessoVigia;
};

} // namespace extrator::janela
