#pragma once
// Driving GTK's own dialogs as a person would, for the tests that need the real ones rather
// than the modal hook's answers: the file chooser, the message box.
#include <functional>
#include <string>

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <wx/timer.h>

namespace extrator::teste {

// The first shown top-level GTK window of the type (e.g. GTK_TYPE_FILE_CHOOSER_DIALOG); null
// when there is none.
GtkWidget* janela_gtk_visivel(GType tipo);

// The first shown widget of the type (by type name, for GTK's private classes such as
// "GtkFileChooserEntry") inside `raiz`; null when there is none.
GtkWidget* procurar_widget(GtkWidget* raiz, const char* nome_do_tipo);

// The text of a GtkMessageDialog: its primary text.
std::string texto_da_mensagem(GtkWidget* dialogo);

// Runs `passo` every 20 ms on the GUI thread, also inside modal loops, until it returns true.
// After 30 s it gives up and cancels every dialog still shown, so that a test fails instead of
// waiting forever inside a modal loop.
class Piloto : public wxTimer {
public:
    explicit Piloto(std::function<bool()> passo);
    void Notify() override;
    bool terminou() const { return terminou_; }
    bool desistiu() const { return desistiu_; }

private:
    std::function<bool()> passo_;
    int tiques_ = 0;
    bool terminou_ = false;
    bool desistiu_ = false;
};

} // namespace extrator::teste

namespace extrator::teste {

// Asks the window manager's way for `janela` to close: the WM_DELETE_WINDOW message of the
// X11 protocol, as a close button sends it (a GDK_DELETE event on other displays).
void pedir_fechamento(GtkWidget* janela);
void pedir_fechamento(Display* x, Window janela);

} // namespace extrator::teste
