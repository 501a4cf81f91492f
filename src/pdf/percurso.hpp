#pragma once
// The walk over the forms a page draws through: depth first over the XObject dictionaries, in
// dictionary order (the order of MuPDF's own walk), without recursion, so that a tree of forms
// nested thousands deep costs a vector and not the stack.
#include <vector>

#include "pdf/mupdf.hpp"

namespace extrator::pdf {

// Walks the XObject dictionary of `recursos` and those of what `visitar` leads into.
// `visitar(valor, profundidade)` is called on each entry's value, `profundidade` being 1 for
// the entries of `recursos` itself, 2 for those of a form it names, and so on; it returns the
// resources dictionary to walk into next (the entry's own, or any other), or nullptr to go on
// beside it. Which entries are forms, and which were seen already, is the visitor's to say.
template <class Visitar>
void percorrer_xobjetos(fz_context* ctx, pdf_obj* recursos, Visitar&& visitar) {
    struct Nivel {
        pdf_obj* xobjetos;
        int tamanho;
        int proximo;
    };
    std::vector<Nivel> pilha;
    auto entrar = [&](pdf_obj* r) {
        pdf_obj* xo = chamar(ctx, [=] { return pdf_dict_get(ctx, r, PDF_NAME(XObject)); });
        pilha.push_back({xo, chamar(ctx, [=] { return pdf_dict_len(ctx, xo); }), 0});
    };
    entrar(recursos);
    while (!pilha.empty()) {
        Nivel& nivel = pilha.back();
        if (nivel.proximo >= nivel.tamanho) {
            pilha.pop_back();
            continue;
        }
        pdf_obj* xo = nivel.xobjetos;
        const int i = nivel.proximo++;
        pdf_obj* valor = chamar(ctx, [=] { return pdf_dict_get_val(ctx, xo, i); });
        if (pdf_obj* seguinte = visitar(valor, int(pilha.size()))) entrar(seguinte);
    }
}

}  // namespace extrator::pdf
