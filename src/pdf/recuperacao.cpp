#include "pdf/recuperacao.hpp"

#include <cctype>
#include <cstdint>
#include <map>

namespace extrator::pdf {

namespace {

bool e_espaco(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

// Reads an unsigned number at `i`, moving past it; -1 without one.
std::int64_t numero(const unsigned char* p, std::size_t n, std::size_t& i) {
    std::int64_t v = -1;
    while (i < n && std::isdigit(p[i])) {
        v = (v < 0 ? 0 : v) * 10 + (p[i++] - '0');
        if (v > 100'000'000) return -1;
    }
    return v;
}

// Where each "N G obj" that begins a line starts, by object number (the last one).
std::map<int, std::int64_t> cabecalhos(const unsigned char* p, std::size_t n) {
    std::map<int, std::int64_t> achados;
    for (std::size_t inicio = 0; inicio < n; ++inicio) {
        if (inicio > 0 && p[inicio - 1] != '\n' && p[inicio - 1] != '\r') continue;
        std::size_t i = inicio;
        const std::int64_t num = numero(p, n, i);
        if (num <= 0 || i >= n || p[i] != ' ') continue;
        while (i < n && p[i] == ' ') ++i;
        if (numero(p, n, i) < 0 || i >= n || p[i] != ' ') continue;
        while (i < n && p[i] == ' ') ++i;
        if (i + 3 > n || p[i] != 'o' || p[i + 1] != 'b' || p[i + 2] != 'j') continue;
        if (i + 3 < n && !e_espaco(p[i + 3]) && p[i + 3] != '<' && p[i + 3] != '[') continue;
        achados[int(num)] = std::int64_t(inicio);
    }
    return achados;
}

bool livre(fz_context* ctx, pdf_document* pdf, int num) {
    return chamar(ctx, [=] {
        if (num >= pdf_xref_len(ctx, pdf)) return false;  // MuPDF takes no number past its table
        pdf_xref_entry* x = pdf_get_xref_entry(ctx, pdf, num);
        return x == nullptr || x->type == 0 || x->type == 'f';
    });
}

// Parses the object at `ofs` and puts it in the table as object `num`.
bool devolver(fz_context* ctx, pdf_document* pdf, int num, std::int64_t ofs) {
    fz_stream* arquivo = pdf->file;
    struct Lido {
        pdf_obj* obj;
        int num;
        std::int64_t fluxo;
    };
    const Lido lido = chamar(ctx, [=] {
        Lido l{nullptr, 0, 0};
        int gen = 0;
        fz_seek(ctx, arquivo, ofs, SEEK_SET);
        l.obj = pdf_parse_ind_obj(ctx, pdf, arquivo, &l.num, &gen, &l.fluxo, nullptr);
        return l;
    });
    const Objeto obj(ctx, lido.obj);
    if (lido.num != num) return false;
    pdf_obj* o = obj.get();
    if (lido.fluxo <= 0) {
        chamar(ctx, [=] { pdf_update_object(ctx, pdf, num, o); });
        return true;
    }
    // A stream: its bytes as the file holds them, filters and all.
    const std::int64_t inicio = lido.fluxo;
    const std::int64_t tamanho = chamar(ctx, [=] { return std::int64_t(pdf_dict_get_int(ctx, o, PDF_NAME(Length))); });
    if (tamanho < 0) return false;
    const Buffer dados(ctx, chamar(ctx, [=] {
                           fz_seek(ctx, arquivo, inicio, SEEK_SET);
                           return fz_read_best(ctx, arquivo, std::size_t(tamanho), nullptr, std::size_t(tamanho));
                       }));
    fz_buffer* buf = dados.get();
    chamar(ctx, [=] {
        pdf_update_object(ctx, pdf, num, o);
        pdf_obj* ref = pdf_new_indirect(ctx, pdf, num, 0);
        fz_try(ctx) pdf_update_stream(ctx, pdf, ref, buf, 1);
        fz_always(ctx) pdf_drop_obj(ctx, ref);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    return true;
}

}  // namespace

int recuperar_objetos_perdidos(fz_context* ctx, pdf_document* pdf) {
    if (pdf == nullptr || !chamar(ctx, [=] { return pdf_was_repaired(ctx, pdf); })) return 0;
    fz_stream* arquivo = pdf->file;
    const Buffer bytes(ctx, chamar(ctx, [=] {
                           fz_seek(ctx, arquivo, 0, SEEK_SET);
                           return fz_read_all(ctx, arquivo, 0);
                       }));
    unsigned char* p = nullptr;
    fz_buffer* b = bytes.get();
    const std::size_t n = chamar(ctx, [=, &p] { return fz_buffer_storage(ctx, b, &p); });
    int devolvidos = 0;
    for (const auto& [num, ofs] : cabecalhos(p, n)) {
        if (!livre(ctx, pdf, num)) continue;
        try {
            if (devolver(ctx, pdf, num, ofs)) ++devolvidos;
        } catch (const ErroMuPDF& e) {
            // What does not parse where it stands stays out, as MuPDF left it.
            if (e.codigo() == FZ_ERROR_MEMORY) throw;
        }
    }
    return devolvidos;
}

}  // namespace extrator::pdf
