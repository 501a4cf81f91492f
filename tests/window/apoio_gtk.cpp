/*
 * Finds GTK widgets through the toolkit's own window list and widget trees, and closes windows by
 * sending the events a real close would produce. A step run by Piloto's timer can look up an open
 * dialog, search inside it and answer it while the modal loop is still running. Widget pointers
 * returned here are borrowed: GTK keeps ownership, and they go stale once the dialog is destroyed.
 */
#include "apoio_gtk.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace extrator::teste {

GtkWidget* janela_gtk_visivel(GType tipo) {
    GList* todas = gtk_window_list_toplevels();
    GtkWidget* achada = nullptr;
    for (GList* i = todas; i != nullptr && achada == nullptr; i = i->next) {
        auto* w = static_cast<GtkWidget*>(i->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, tipo) && gtk_widget_get_visible(w)) achada = w;
    }
    // Frees the list cells only; the widgets in it still belong to GTK.
    g_list_free(todas);
    return achada;
}

namespace {

struct Busca {
    const char* nome;
    GtkWidget* achado = nullptr;
};

void visitar(GtkWidget* w, gpointer dados) {
    auto* busca = static_cast<Busca*>(dados);
    // gtk_container_forall cannot be stopped early, so after a match the remaining siblings return
    // here and the first match stands.
    if (busca->achado != nullptr) return;
    if (gtk_widget_get_visible(w) && g_strcmp0(G_OBJECT_TYPE_NAME(w), busca->nome) == 0) {
        busca->achado = w;
        return;
    }
    // forall also reaches internal children, which gtk_container_foreach would skip.
    if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), visitar, busca);
}

} // namespace

GtkWidget* procurar_widget(GtkWidget* raiz, const char* nome_do_tipo) {
    Busca busca{nome_do_tipo};
    if (GTK_IS_CONTAINER(raiz)) gtk_container_forall(GTK_CONTAINER(raiz), visitar, &busca);
    return busca.achado;
}

std::string texto_da_mensagem(GtkWidget* dialogo) {
    gchar* texto = nullptr;
    g_object_get(dialogo, "text", &texto, nullptr);
    std::string s = texto != nullptr ? texto : "";
    g_free(texto);
    return s;
}

Piloto::Piloto(std::function<bool()> passo) : passo_(std::move(passo)) {
    Start(20);
}

void Piloto::Notify() {
    if (terminou_) return;
    // 1500 ticks of 20 ms make the 30 s; tick 1501 gives up without calling `passo_`, and
    // terminou() then turns true along with desistiu().
    if (++tiques_ > 1500) {
        desistiu_ = true;
        for (GType tipo : {GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_TYPE_MESSAGE_DIALOG}) {
            if (GtkWidget* dialogo = janela_gtk_visivel(tipo)) gtk_dialog_response(GTK_DIALOG(dialogo), GTK_RESPONSE_CANCEL);
        }
    }
    if (desistiu_ || passo_()) {
        terminou_ = true;
        Stop();
    }
}

void pedir_fechamento(Display* x, Window janela) {
    XEvent evento{};
    evento.xclient.type = ClientMessage;
    evento.xclient.window = janela;
    evento.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    evento.xclient.format = 32;
    evento.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    evento.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, janela, False, NoEventMask, &evento);
    // Without the flush the request could stay in Xlib's buffer while the caller waits.
    XFlush(x);
}

void pedir_fechamento(GtkWidget* janela) {
    GdkWindow* gdk = gtk_widget_get_window(janela);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gdk_window_get_display(gdk))) {
        pedir_fechamento(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk));
        return;
    }
#endif
    GdkEvent* evento = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference to the window, so the event needs its own.
    evento->any.window = static_cast<GdkWindow*>(g_object_ref(gdk));
    evento->any.send_event = TRUE;
    gdk_display_put_event(gdk_window_get_display(gdk), evento);
    gdk_event_free(evento);
}

} // namespace extrator::teste
