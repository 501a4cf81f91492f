#include "window/pedido_de_fechamento.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace extrator::janela {

namespace {
VigiaDeFechamento* atual = nullptr;
} // namespace

struct AcessoVigia {
#ifdef __WXGTK__
    // GDK's handler of every event while a watch lives: GTK's own, after a look at close
    // requests. gtk_main_do_event drops a window's GDK_DELETE while another window holds the
    // grab, before any signal that could be connected to.
    static void tratar(GdkEvent* evento, gpointer) {
        if (evento->type == GDK_DELETE) {
            for (VigiaDeFechamento* v = atual; v != nullptr; v = v->anterior_) {
                GtkWidget* widget = v->janela_.GetHandle();
                if (widget != nullptr && evento->any.window == gtk_widget_get_window(widget)) v->pedido_ = true;
            }
        }
        gtk_main_do_event(evento);
    }
#endif
};

VigiaDeFechamento::VigiaDeFechamento(wxWindow& janela) : janela_(janela), anterior_(atual) {
#ifdef __WXGTK__
    // wxWidgets sets the same default back after its own temporary handler (in Yield), so a
    // Yield during the watch ends the watch early and never leaves a stale handler behind.
    if (anterior_ == nullptr) gdk_event_handler_set(&AcessoVigia::tratar, nullptr, nullptr);
#endif
    atual = this;
}

VigiaDeFechamento::~VigiaDeFechamento() {
    atual = anterior_;
#ifdef __WXGTK__
    if (anterior_ == nullptr) gdk_event_handler_set(reinterpret_cast<GdkEventFunc>(gtk_main_do_event), nullptr, nullptr);
#endif
}

} // namespace extrator::janela
