#include "pdf/saneamento.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace extrator::pdf {

namespace {

// What MuPDF reads first of a dictionary that may be a function.
struct Funcao {
    int tipo;     // -2 when the object is no function
    int entradas;  // as MuPDF counts them: half the /Domain, from 1 to FZ_MAX_COLORS
    int saidas;   // half the /Range, the same way
    int bits;     // /BitsPerSample
    int fluxo;    // the object is a stream
};

constexpr int NENHUMA = -2;

Funcao ler_funcao(fz_context* ctx, pdf_obj* o) {
    return chamar(ctx, [=] {
        Funcao f{NENHUMA, 0, 0, 0, 0};
        pdf_obj* tipo = pdf_dict_get(ctx, o, PDF_NAME(FunctionType));
        if (!pdf_is_int(ctx, tipo)) return f;
        f.tipo = pdf_to_int(ctx, tipo);
        f.entradas = fz_clampi(pdf_array_len(ctx, pdf_dict_get(ctx, o, PDF_NAME(Domain))) / 2, 1, FZ_MAX_COLORS);
        f.saidas = fz_clampi(pdf_array_len(ctx, pdf_dict_get(ctx, o, PDF_NAME(Range))) / 2, 1, FZ_MAX_COLORS);
        f.bits = pdf_dict_get_int(ctx, o, PDF_NAME(BitsPerSample));
        f.fluxo = pdf_is_stream(ctx, o);
        return f;
    });
}

// How deep the braces of a calculator function's stream nest, read as MuPDF's parser reads
// them, up to the first level past `limite`.
int profundidade_da_calculadora(fz_context* ctx, pdf_obj* o, int limite) {
    const Fluxo fluxo(ctx, chamar(ctx, [=] { return pdf_open_stream(ctx, o); }));
    fz_stream* s = fluxo.get();
    Lexico lexico(ctx);
    pdf_lexbuf* lb = lexico.get();
    return chamar(ctx, [=] {
        int nivel = 0, maximo = 0;
        for (;;) {
            const pdf_token t = pdf_lex(ctx, s, lb);
            if (t == PDF_TOK_EOF) break;
            if (t == PDF_TOK_OPEN_BRACE) {
                maximo = std::max(maximo, ++nivel);
                if (maximo > limite) break;
            } else if (t == PDF_TOK_CLOSE_BRACE && --nivel <= 0) {
                break;  // the end of the function: MuPDF reads no further
            }
        }
        return maximo;
    });
}

// Whether a sampled function's table is one MuPDF would allocate and then fail on, or fail
// to allocate: too many samples, a depth it does not read, or a stream shorter than the table.
bool amostras_impossiveis(fz_context* ctx, pdf_obj* o, const Funcao& f) {
    if (!f.fluxo) return false;  // MuPDF fails before it allocates anything
    const int entradas = f.entradas;
    const std::uint64_t amostras = chamar(ctx, [=] {
        pdf_obj* tamanhos = pdf_dict_get(ctx, o, PDF_NAME(Size));
        if (pdf_array_len(ctx, tamanhos) < entradas) return std::uint64_t(0);
        std::uint64_t n = 1;
        for (int i = 0; i < entradas; ++i) {
            const int lado = pdf_array_get_int(ctx, tamanhos, i);
            n *= std::uint64_t(lado <= 0 ? 1 : lado);
            if (n > MAXIMO_AMOSTRAS_FUNCAO) return n;
        }
        return n;
    }) * std::uint64_t(f.saidas);
    if (amostras == 0) return false;  // too few sizes: MuPDF refuses it before allocating
    if (amostras > MAXIMO_AMOSTRAS_FUNCAO) return true;
    constexpr int LIDOS[] = {1, 2, 4, 8, 12, 16, 24, 32};
    if (std::find(std::begin(LIDOS), std::end(LIDOS), f.bits) == std::end(LIDOS)) return true;
    // MuPDF reads a sample while the stream has a byte left: the last one begins in the
    // last byte it needs.
    const std::uint64_t precisa = (amostras - 1) * std::uint64_t(f.bits) / 8 + 1;
    const Fluxo fluxo(ctx, chamar(ctx, [=] { return pdf_open_stream(ctx, o); }));
    fz_stream* s = fluxo.get();
    const std::uint64_t tem = chamar(ctx, [=] { return std::uint64_t(fz_skip(ctx, s, std::size_t(precisa))); });
    return tem < precisa;
}

bool recusar_funcao(fz_context* ctx, pdf_obj* o) {
    const Funcao f = ler_funcao(ctx, o);
    if (f.tipo == NENHUMA) return false;
    bool recusa = false;
    try {
        if (f.tipo == 4 && f.fluxo)
            recusa = profundidade_da_calculadora(ctx, o, PROFUNDIDADE_MAXIMA_CALCULADORA) > PROFUNDIDADE_MAXIMA_CALCULADORA;
        else if (f.tipo == 0)
            recusa = amostras_impossiveis(ctx, o, f);
    } catch (const ErroMuPDF& e) {
        // A stream MuPDF cannot read fails the same way when it parses the function.
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
    }
    if (recusa) chamar(ctx, [=] { pdf_dict_put_int(ctx, o, PDF_NAME(FunctionType), FUNCAO_RECUSADA); });
    return recusa;
}

// Whether the tiling pattern `num` is drawn again by what its own cell draws: through the
// patterns and forms its resources name, however far down. MuPDF 1.21 follows forms only
// once on a path, but draws a pattern inside itself until its exception stack ends, and
// that failure ends the whole page.
bool pinta_a_si_mesmo(fz_context* ctx, pdf_obj* padrao, int num) {
    std::unordered_set<int> vistos;
    std::vector<Objeto> pilha;
    pilha.emplace_back(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, pdf_dict_get(ctx, padrao, PDF_NAME(Resources))); }));
    while (!pilha.empty()) {
        const Objeto recursos = std::move(pilha.back());
        pilha.pop_back();
        for (pdf_obj* categoria : {PDF_NAME(Pattern), PDF_NAME(XObject)}) {
            pdf_obj* r = recursos.get();
            pdf_obj* dicionario = chamar(ctx, [=] { return pdf_dict_get(ctx, r, categoria); });
            const int total = chamar(ctx, [=] { return pdf_dict_len(ctx, dicionario); });
            for (int i = 0; i < total; ++i) {
                struct Item {
                    int num;
                    pdf_obj* recursos;
                };
                const Item item = chamar(ctx, [=] {
                    pdf_obj* v = pdf_dict_get_val(ctx, dicionario, i);
                    return Item{pdf_to_num(ctx, v), pdf_dict_get(ctx, v, PDF_NAME(Resources))};
                });
                if (item.num == num) return true;
                if (item.num <= 0 || item.recursos == nullptr || !vistos.insert(item.num).second) continue;
                pdf_obj* proximos = item.recursos;
                pilha.emplace_back(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, proximos); }));
            }
        }
    }
    return false;
}

// A tiling pattern that draws itself gets a PatternType MuPDF does not know: it skips the
// fills that use it, and draws the rest of the page.
void recusar_padrao(fz_context* ctx, pdf_obj* o, int num) {
    if (num <= 0) return;
    const bool ladrilho = chamar(ctx, [=] { return pdf_dict_get_int(ctx, o, PDF_NAME(PatternType)) == 1; });
    if (!ladrilho) return;
    try {
        if (!pinta_a_si_mesmo(ctx, o, num)) return;
    } catch (const ErroMuPDF& e) {
        // Resources MuPDF cannot read are not drawn from either.
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
        return;
    }
    chamar(ctx, [=] { pdf_dict_put_int(ctx, o, PDF_NAME(PatternType), PADRAO_RECUSADO); });
}

// One container of the walk: refuses it if it is a function or a pattern, and puts on
// `pilha` what it holds, last first, so that the walk goes in the file's order.
void visitar(fz_context* ctx, pdf_obj* o, std::vector<Objeto>& pilha, std::unordered_set<int>& vistos) {
    struct Forma {
        int num;
        int dicionario;
        int tamanho;
    };
    const Forma forma = chamar(ctx, [=] {
        Forma r{pdf_is_indirect(ctx, o) ? pdf_to_num(ctx, o) : 0, pdf_is_dict(ctx, o), 0};
        r.tamanho = r.dicionario ? pdf_dict_len(ctx, o) : pdf_array_len(ctx, o);
        return r;
    });
    if (forma.num > 0 && !vistos.insert(forma.num).second) return;
    if (forma.dicionario) {
        recusar_funcao(ctx, o);
        recusar_padrao(ctx, o, forma.num);
    }
    const int dicionario = forma.dicionario;
    for (int i = forma.tamanho - 1; i >= 0; --i) {
        pdf_obj* filho = chamar(ctx, [=]() -> pdf_obj* {
            pdf_obj* f = nullptr;
            if (dicionario) {
                if (pdf_name_eq(ctx, pdf_dict_get_key(ctx, o, i), PDF_NAME(Parent))) return nullptr;
                f = pdf_dict_get_val(ctx, o, i);
            } else {
                f = pdf_array_get(ctx, o, i);
            }
            if (!pdf_is_dict(ctx, f) && !pdf_is_array(ctx, f)) return nullptr;
            return pdf_keep_obj(ctx, f);
        });
        if (filho != nullptr) pilha.emplace_back(ctx, filho);
    }
}

}  // namespace

void sanear_objeto(fz_context* ctx, pdf_obj* raiz, std::unordered_set<int>& vistos) {
    if (raiz == nullptr) return;
    // Each container is held while on the stack: reading an object may make MuPDF repair the
    // file, which drops every object it had read.
    std::vector<Objeto> pilha;
    pilha.emplace_back(ctx, pdf_keep_obj(ctx, raiz));
    while (!pilha.empty()) {
        const Objeto atual = std::move(pilha.back());
        pilha.pop_back();
        try {
            visitar(ctx, atual.get(), pilha, vistos);
        } catch (const ErroMuPDF& e) {
            // An object MuPDF cannot read holds nothing it will parse.
            if (e.codigo() == FZ_ERROR_MEMORY) throw;
        }
    }
}

namespace {

// Takes away a /UserUnit that would draw the page at no size, or at one no reader draws.
void sanear_unidade(fz_context* ctx, pdf_obj* pagina) {
    chamar(ctx, [=] {
        pdf_obj* unidade = pdf_dict_get(ctx, pagina, PDF_NAME(UserUnit));
        if (!pdf_is_number(ctx, unidade)) return;
        const double u = pdf_to_real(ctx, unidade);
        const fz_rect caixa = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pagina, PDF_NAME(MediaBox)));
        // MuPDF draws a box of less than a unit as one unit.
        const double lado = std::max(1.0, std::min(std::fabs(double(caixa.x1) - caixa.x0),
                                                   std::fabs(double(caixa.y1) - caixa.y0)));
        if (std::isfinite(u) && u > 0 && u <= MAXIMO_UNIDADE_DO_USUARIO && lado * u >= 1) return;
        pdf_dict_del(ctx, pagina, PDF_NAME(UserUnit));
    });
}

// Refuses what the page's resources, group and annotations' appearances reach.
void sanear_conteudo(fz_context* ctx, pdf_obj* pagina, std::unordered_set<int>& vistos) {
    struct Raizes {
        pdf_obj* recursos;
        pdf_obj* grupo;
        pdf_obj* anotacoes;
        int total;
    };
    const Raizes r = chamar(ctx, [=] {
        Raizes x{pdf_dict_get_inheritable(ctx, pagina, PDF_NAME(Resources)), pdf_dict_get(ctx, pagina, PDF_NAME(Group)),
                 pdf_dict_get(ctx, pagina, PDF_NAME(Annots)), 0};
        x.total = pdf_array_len(ctx, x.anotacoes);
        return x;
    });
    // Held, as the walk's own stack is.
    const Objeto recursos(ctx, pdf_keep_obj(ctx, r.recursos));
    const Objeto grupo(ctx, pdf_keep_obj(ctx, r.grupo));
    const Objeto anotacoes(ctx, pdf_keep_obj(ctx, r.anotacoes));
    sanear_objeto(ctx, recursos.get(), vistos);
    sanear_objeto(ctx, grupo.get(), vistos);
    pdf_obj* lista = anotacoes.get();
    for (int i = 0; i < r.total; ++i) {
        const Objeto aparencia(ctx, chamar(ctx, [=] {
                                   return pdf_keep_obj(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, lista, i), PDF_NAME(AP)));
                               }));
        sanear_objeto(ctx, aparencia.get(), vistos);
    }
}

}  // namespace

void sanear_pagina(fz_context* ctx, pdf_obj* pagina, std::unordered_set<int>& vistos) {
    if (pagina == nullptr) return;
    try {
        sanear_unidade(ctx, pagina);
        sanear_conteudo(ctx, pagina, vistos);
    } catch (const ErroMuPDF& e) {
        // A page MuPDF cannot read is not drawn either: loading it says so.
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
    }
}

}  // namespace extrator::pdf
