#include "pdf/conteudo_lido.hpp"

#include <unordered_set>
#include <vector>

#include "pdf/percurso.hpp"

namespace extrator::pdf {

namespace {

// Decoded bytes that `abrir` gives, read in pieces and dropped: a content stream of hundreds
// of megabytes is counted without holding it.
template <class Abrir>
std::uint64_t contar_bytes(fz_context* ctx, Abrir abrir) {
    std::uint64_t total = 0;
    try {
        const Fluxo fluxo(ctx, chamar(ctx, abrir));
        fz_stream* f = fluxo.get();
        for (;;) {
            const std::size_t lidos = chamar(ctx, [=] { return fz_skip(ctx, f, std::size_t(1) << 20); });
            if (lidos == 0) break;
            total += lidos;
        }
    } catch (const ErroMuPDF& e) {
        // Broken content is drawn as far as MuPDF can read it, and counted as far.
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
    }
    return total;
}

}  // namespace

std::uint64_t bytes_de_conteudo(fz_context* ctx, pdf_page* pagina) {
    pdf_document* doc = pagina->doc;
    pdf_obj* obj = pagina->obj;
    std::uint64_t total = contar_bytes(ctx, [=] {
        return pdf_open_contents_stream(ctx, doc, pdf_dict_get(ctx, obj, PDF_NAME(Contents)));
    });
    pdf_obj* recursos = chamar(ctx, [=] { return pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources)); });
    if (recursos == nullptr) return total;

    // Each form once, however often it is drawn.
    std::unordered_set<int> vistos;
    percorrer_xobjetos(ctx, recursos, [&](pdf_obj* val, int) -> pdf_obj* {
        struct Forma {
            bool forma;
            int num;
            pdf_obj* recursos;
        };
        const Forma f = chamar(ctx, [=] {
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, val, PDF_NAME(Subtype)), PDF_NAME(Form)))
                return Forma{false, 0, nullptr};
            return Forma{true, pdf_to_num(ctx, val), pdf_dict_get(ctx, val, PDF_NAME(Resources))};
        });
        // Only indirect streams are forms; each is read once.
        if (!f.forma || f.num <= 0 || !vistos.insert(f.num).second) return nullptr;
        total += contar_bytes(ctx, [=] { return pdf_open_stream(ctx, val); });
        return f.recursos;
    });
    return total;
}

}  // namespace extrator::pdf
