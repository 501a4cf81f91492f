#include "scan/pdf/mupdf.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "plataforma/utf8.hpp"
#include "scan/pdf/alocador.hpp"
#include "scan/pdf/conteudo_lido.hpp"
#include "scan/pdf/imagens.hpp"
#include "scan/pdf/recuperacao.hpp"
#include "scan/pdf/saneamento.hpp"

namespace extrator::pdf {

// MuPDF's messages may quote bytes of the file (a name, a broken token), which need not be
// UTF-8; every text of the program is, from here on.
void lancar_erro_mupdf(int codigo, const std::string& mensagem) {
    throw ErroMuPDF(codigo, plataforma::utf8_saneado(mensagem));
}

// The mutexes MuPDF asks for and the allocator that counts its memory; shared by a context
// and all its clones.
struct Contexto::Travas {
    Alocador alocador;
    std::array<std::mutex, FZ_LOCK_MAX> mutexes;
    fz_locks_context locks{};

    Travas() {
        locks.user = this;
        locks.lock = [](void* user, int lock) { static_cast<Travas*>(user)->mutexes[lock].lock(); };
        locks.unlock = [](void* user, int lock) {
            static_cast<Travas*>(user)->mutexes[lock].unlock();
        };
    }
};

namespace {

// Failures reach the caller as exceptions and warnings are about damage MuPDF repairs;
// neither belongs on the console.
void silenciar(void*, const char*) {}

void calar(fz_context* ctx) {
    fz_set_warning_callback(ctx, silenciar, nullptr);
    fz_set_error_callback(ctx, silenciar, nullptr);
}

}  // namespace

Contexto::Contexto() : travas_(std::make_shared<Travas>()) {
    // A store too small to keep anything once it is no longer in use: a decoded image kept
    // for later would make one drawing depend on what was drawn or extracted before it.
    ctx_ = fz_new_context(travas_->alocador.para_mupdf(), &travas_->locks, 1);
    if (ctx_ == nullptr) throw ErroMuPDF(FZ_ERROR_MEMORY, "cannot create context");
    calar(ctx_);
    try {
        fz_context* ctx = ctx_;
        chamar(ctx, [ctx] { fz_register_document_handlers(ctx); });
    } catch (...) {
        fz_drop_context(ctx_);
        throw;
    }
}

Alocador& Contexto::alocador() const noexcept { return travas_->alocador; }

Contexto::Contexto(fz_context* ctx, std::shared_ptr<Travas> travas) noexcept
    : travas_(std::move(travas)), ctx_(ctx) {}

Contexto Contexto::clonar() const {
    fz_context* clone = fz_clone_context(ctx_);
    if (clone == nullptr) throw ErroMuPDF(FZ_ERROR_MEMORY, "cannot clone context");
    calar(clone);
    return Contexto(clone, travas_);
}

Contexto::Contexto(Contexto&& outro) noexcept
    : travas_(std::move(outro.travas_)), ctx_(std::exchange(outro.ctx_, nullptr)) {}

Contexto& Contexto::operator=(Contexto&& outro) noexcept {
    if (this != &outro) {
        if (ctx_ != nullptr) fz_drop_context(ctx_);
        ctx_ = std::exchange(outro.ctx_, nullptr);
        travas_ = std::move(outro.travas_);
    }
    return *this;
}

Contexto::~Contexto() {
    if (ctx_ != nullptr) fz_drop_context(ctx_);
}

int Pixmap::largura() const { return fz_pixmap_width(dono_.ctx(), dono_.get()); }
int Pixmap::altura() const { return fz_pixmap_height(dono_.ctx(), dono_.get()); }
int Pixmap::componentes() const { return fz_pixmap_components(dono_.ctx(), dono_.get()); }
bool Pixmap::tem_alpha() const { return fz_pixmap_alpha(dono_.ctx(), dono_.get()) != 0; }
std::ptrdiff_t Pixmap::stride() const { return fz_pixmap_stride(dono_.ctx(), dono_.get()); }
const unsigned char* Pixmap::amostras() const {
    return fz_pixmap_samples(dono_.ctx(), dono_.get());
}
unsigned char* Pixmap::amostras() { return fz_pixmap_samples(dono_.ctx(), dono_.get()); }

TamanhoPixels tamanho_em_pixels(fz_rect limites, float zoom) {
    // The same steps fz_new_pixmap_from_page takes to size its pixmap.
    fz_irect caixa = fz_round_rect(fz_transform_rect(limites, fz_scale(zoom, zoom)));
    return {caixa.x1 - caixa.x0, caixa.y1 - caixa.y0};
}

fz_rect Pagina::limites() const {
    fz_context* ctx = dono_.ctx();
    fz_page* pagina = dono_.get();
    return chamar(ctx, [=] { return fz_bound_page(ctx, pagina); });
}

TamanhoPixels Pagina::tamanho_em_pixels(float zoom) const {
    return pdf::tamanho_em_pixels(limites(), zoom);
}

namespace {

using Dispositivo = Dono<fz_device, fz_drop_device>;

// The operations of the recording under way on this thread. Each drawing call the list device
// gets is counted here on its way to the list; past `limite` the cookie asks MuPDF's
// interpreter to stop, which it does before its next operator, in every nested form and
// annotation, closing what it opened as at the end of a page. The count and the limit are
// the same wherever and whenever the page is recorded, so every render of it stops at the
// same place.
struct Contagem {
    fz_device original;  // the list device's own functions
    fz_cookie cookie{};
    std::uint64_t operacoes = 0;
    std::uint64_t limite = MAXIMO_OPERACOES_DESENHO;
};
thread_local Contagem* t_contagem = nullptr;

void contar() {
    Contagem* c = t_contagem;
    if (++c->operacoes > c->limite) c->cookie.abort = 1;
}

void contar_fill_path(fz_context* ctx, fz_device* d, const fz_path* p, int eo, fz_matrix m, fz_colorspace* cs,
                      const float* cor, float a, fz_color_params cp) {
    contar();
    t_contagem->original.fill_path(ctx, d, p, eo, m, cs, cor, a, cp);
}
void contar_stroke_path(fz_context* ctx, fz_device* d, const fz_path* p, const fz_stroke_state* e, fz_matrix m,
                        fz_colorspace* cs, const float* cor, float a, fz_color_params cp) {
    contar();
    t_contagem->original.stroke_path(ctx, d, p, e, m, cs, cor, a, cp);
}
void contar_clip_path(fz_context* ctx, fz_device* d, const fz_path* p, int eo, fz_matrix m, fz_rect r) {
    contar();
    t_contagem->original.clip_path(ctx, d, p, eo, m, r);
}
void contar_clip_stroke_path(fz_context* ctx, fz_device* d, const fz_path* p, const fz_stroke_state* e,
                             fz_matrix m, fz_rect r) {
    contar();
    t_contagem->original.clip_stroke_path(ctx, d, p, e, m, r);
}
void contar_fill_text(fz_context* ctx, fz_device* d, const fz_text* t, fz_matrix m, fz_colorspace* cs,
                      const float* cor, float a, fz_color_params cp) {
    contar();
    t_contagem->original.fill_text(ctx, d, t, m, cs, cor, a, cp);
}
void contar_stroke_text(fz_context* ctx, fz_device* d, const fz_text* t, const fz_stroke_state* e, fz_matrix m,
                        fz_colorspace* cs, const float* cor, float a, fz_color_params cp) {
    contar();
    t_contagem->original.stroke_text(ctx, d, t, e, m, cs, cor, a, cp);
}
void contar_clip_text(fz_context* ctx, fz_device* d, const fz_text* t, fz_matrix m, fz_rect r) {
    contar();
    t_contagem->original.clip_text(ctx, d, t, m, r);
}
void contar_clip_stroke_text(fz_context* ctx, fz_device* d, const fz_text* t, const fz_stroke_state* e,
                             fz_matrix m, fz_rect r) {
    contar();
    t_contagem->original.clip_stroke_text(ctx, d, t, e, m, r);
}
void contar_ignore_text(fz_context* ctx, fz_device* d, const fz_text* t, fz_matrix m) {
    contar();
    t_contagem->original.ignore_text(ctx, d, t, m);
}
void contar_fill_shade(fz_context* ctx, fz_device* d, fz_shade* s, fz_matrix m, float a, fz_color_params cp) {
    contar();
    t_contagem->original.fill_shade(ctx, d, s, m, a, cp);
}
void contar_fill_image(fz_context* ctx, fz_device* d, fz_image* i, fz_matrix m, float a, fz_color_params cp) {
    contar();
    t_contagem->original.fill_image(ctx, d, i, m, a, cp);
}
void contar_fill_image_mask(fz_context* ctx, fz_device* d, fz_image* i, fz_matrix m, fz_colorspace* cs,
                            const float* cor, float a, fz_color_params cp) {
    contar();
    t_contagem->original.fill_image_mask(ctx, d, i, m, cs, cor, a, cp);
}
void contar_clip_image_mask(fz_context* ctx, fz_device* d, fz_image* i, fz_matrix m, fz_rect r) {
    contar();
    t_contagem->original.clip_image_mask(ctx, d, i, m, r);
}

// The list device's drawing functions, counted; the ones it does not have stay absent.
void contar_no(fz_device* d, Contagem& c) {
    c.original = *d;
    if (d->fill_path) d->fill_path = contar_fill_path;
    if (d->stroke_path) d->stroke_path = contar_stroke_path;
    if (d->clip_path) d->clip_path = contar_clip_path;
    if (d->clip_stroke_path) d->clip_stroke_path = contar_clip_stroke_path;
    if (d->fill_text) d->fill_text = contar_fill_text;
    if (d->stroke_text) d->stroke_text = contar_stroke_text;
    if (d->clip_text) d->clip_text = contar_clip_text;
    if (d->clip_stroke_text) d->clip_stroke_text = contar_clip_stroke_text;
    if (d->ignore_text) d->ignore_text = contar_ignore_text;
    if (d->fill_shade) d->fill_shade = contar_fill_shade;
    if (d->fill_image) d->fill_image = contar_fill_image;
    if (d->fill_image_mask) d->fill_image_mask = contar_fill_image_mask;
    if (d->clip_image_mask) d->clip_image_mask = contar_clip_image_mask;
}

// For its lifetime, the recordings of this thread are counted in `c`.
class ContandoOperacoes {
public:
    explicit ContandoOperacoes(Contagem& c) noexcept : anterior_(std::exchange(t_contagem, &c)) {}
    ~ContandoOperacoes() { t_contagem = anterior_; }
    ContandoOperacoes(const ContandoOperacoes&) = delete;
    ContandoOperacoes& operator=(const ContandoOperacoes&) = delete;

private:
    Contagem* anterior_;
};

// The most operations the page's recording keeps: MAXIMO_OPERACOES_DESENHO, and one more for
// each byte of content the drawing reads. Each operator takes at least a byte of content, so
// a page that draws its content once, however long (a map, a CAD plan), is recorded whole;
// only content drawn over and over (forms that draw forms, a form drawn many times) reaches
// the limit, and a few kilobytes of it stop near MAXIMO_OPERACOES_DESENHO.
std::uint64_t limite_de_operacoes(fz_context* ctx, fz_page* pagina) {
    pdf_page* pp = chamar(ctx, [=] { return pdf_page_from_fz_page(ctx, pagina); });
    if (pp == nullptr) return MAXIMO_OPERACOES_DESENHO;
    return MAXIMO_OPERACOES_DESENHO + bytes_de_conteudo(ctx, pp);
}

// The page's drawing recorded into a display list, at most limite_de_operacoes operations of
// it. Throws what MuPDF throws.
ListaExibicao gravar(fz_context* ctx, fz_page* pagina) {
    const std::uint64_t limite = limite_de_operacoes(ctx, pagina);
    ListaExibicao lista(ctx, chamar(ctx, [=] {
                            return fz_new_display_list(ctx, fz_bound_page(ctx, pagina));
                        }));
    fz_display_list* dl = lista.get();
    const Dispositivo dispositivo(ctx, chamar(ctx, [=] { return fz_new_list_device(ctx, dl); }));
    fz_device* d = dispositivo.get();
    Contagem contagem;
    contagem.limite = limite;
    contar_no(d, contagem);
    const ContandoOperacoes contando(contagem);
    fz_cookie* cookie = &contagem.cookie;
    chamar(ctx, [=] {
        fz_run_page(ctx, pagina, d, fz_identity, cookie);
        fz_close_device(ctx, d);
    });
    if (contagem.cookie.abort) lista.marcar_cortada();
    return lista;
}

// Opaque RGB at `zoom`: the steps fz_new_pixmap_from_page takes, through the list. Errors
// inside the list's objects are skipped by MuPDF's replay, which draws the rest.
fz_pixmap* desenhar(fz_context* ctx, fz_display_list* dl, float zoom) {
    return chamar(ctx, [=] {
        return fz_new_pixmap_from_display_list(ctx, dl, fz_scale(zoom, zoom), fz_device_rgb(ctx),
                                               0);
    });
}

// The objects that stop a page's drawing, hidden from MuPDF's interpreter while the page is
// recorded again, and shown again when this goes. MuPDF 1.21 ends a page's whole drawing on
// an image it cannot load (a broken JPEG 2000, a size of 0 or past its limits), wherever the
// image is drawn from (the page, a form, a tiling pattern, a soft mask, a Type 3 glyph, an
// annotation), and on forms nested past its exception stack, even when given a cookie: only
// syntax errors are counted there. A /Subtype it does not know makes it skip the object with
// a warning, so that is what such an XObject gets for the time of the recording. An inline
// image (BI ... ID ... EI) it cannot load is blanked out of a copy of the content that holds
// it, which stands in for the page's /Contents, or for the form under the name that draws it,
// meanwhile.
class Apartados {
public:
    explicit Apartados(fz_context* ctx) : ctx_(ctx) {}
    Apartados(const Apartados&) = delete;
    Apartados& operator=(const Apartados&) = delete;
    ~Apartados() {
        fz_context* ctx = ctx_;
        for (const Passo& p : passos_) {
            pdf_obj* o = p.padrao.get();
            pdf_obj* x = p.xstep.get();
            pdf_obj* y = p.ystep.get();
            try {
                chamar(ctx, [=] {
                    pdf_dict_put(ctx, o, PDF_NAME(XStep), x);
                    pdf_dict_put(ctx, o, PDF_NAME(YStep), y);
                });
            } catch (...) {
            }
        }
        for (const Troca& t : formularios_) {
            pdf_obj* d = t.dicionario.get();
            pdf_obj* k = t.chave.get();
            pdf_obj* original = t.original.get();
            try {
                chamar(ctx, [=] { pdf_dict_put(ctx, d, k, original); });
            } catch (...) {
            }
        }
        for (const Item& item : conteudos_) {
            pdf_obj* o = item.objeto.get();
            pdf_obj* original = item.subtipo.get();
            try {
                chamar(ctx, [=] { pdf_dict_put(ctx, o, PDF_NAME(Contents), original); });
            } catch (...) {
            }
        }
        for (const Item& item : itens_) {
            pdf_obj* o = item.objeto.get();
            pdf_obj* sub = item.subtipo.get();
            try {
                chamar(ctx, [=] { pdf_dict_put(ctx, o, PDF_NAME(Subtype), sub); });
            } catch (...) {
            }
        }
    }

    // Hides the images of the page that MuPDF cannot load and the forms past the depth
    // limit. Whatever was hidden before a failure here is shown again all the same.
    void apartar_o_que_quebra(pdf_page* pagina) {
        fz_context* ctx = ctx_;
        pdf_obj* recursos = chamar(ctx, [=] {
            return pdf_dict_get_inheritable(ctx, pagina->obj, PDF_NAME(Resources));
        });
        std::vector<pdf_obj*> imagens, profundos;
        std::vector<Chamada> chamadas;
        if (recursos != nullptr) examinar(recursos, imagens, profundos, chamadas);
        for (pdf_obj* f : profundos) apartar(f);
        pdf_document* doc = pagina->doc;
        std::unordered_set<int> provadas;
        auto provar = [&](pdf_obj* im) {
            try {
                chamar(ctx, [=] { fz_drop_image(ctx, pdf_load_image(ctx, doc, im)); });
            } catch (const ErroMuPDF& e) {
                if (e.codigo() == FZ_ERROR_MEMORY) throw;
                apartar(im);
            }
        };
        for (pdf_obj* im : imagens) {
            provadas.insert(chamar(ctx, [=] { return pdf_to_num(ctx, im); }));
            provar(im);
        }
        // What patterns, soft masks, Type 3 glyphs and annotations draw.
        const ImagensDaPagina alcancadas = imagens_da_pagina_pdf(ctx, pagina);
        for (const int xref : alcancadas.xrefs) {
            if (!provadas.insert(xref).second) continue;
            const Objeto ref(ctx, chamar(ctx, [=] { return pdf_new_indirect(ctx, doc, xref, 0); }));
            provar(ref.get());
        }
        apartar_imagens_em_linha(pagina, recursos);
        chamadas_de_conteudo(pagina, alcancadas.recursos, chamadas);
        std::unordered_map<int, Objeto> copias;
        for (const Chamada& c : chamadas) apartar_imagens_em_linha_de(doc, c, recursos, copias);
    }

    std::size_t tamanho() const {
        return itens_.size() + conteudos_.size() + passos_.size() + formularios_.size();
    }

    // Widens the steps of the tiling patterns that would repeat past MAXIMO_CELULAS_PADRAO
    // cells over the page; returns how many.
    int alargar_padroes_densos(pdf_page* pagina) {
        int n = 0;
        for (const Denso& d : padroes_densos_de(ctx_, pagina)) {
            alargar(d);
            ++n;
        }
        return n;
    }

    struct Denso {
        pdf_obj* padrao;
        float xstep;
        float ystep;
    };

    // The tiling patterns too dense for the page, each with the steps it gets.
    static std::vector<Denso> padroes_densos_de(fz_context* ctx, pdf_page* pagina) {
        std::vector<Denso> saida;
        const fz_rect caixa = chamar(ctx, [=] { return pdf_bound_page(ctx, pagina); });
        const double area = double(caixa.x1 - caixa.x0) * double(caixa.y1 - caixa.y0);
        if (!(area > 0)) return saida;
        std::unordered_set<int> vistos;
        for (pdf_obj* recursos : imagens_da_pagina_pdf(ctx, pagina).recursos) {
            pdf_obj* padroes = chamar(ctx, [=] { return pdf_dict_get(ctx, recursos, PDF_NAME(Pattern)); });
            const int n = chamar(ctx, [=] { return pdf_dict_len(ctx, padroes); });
            for (int i = 0; i < n; ++i) {
                struct Passos {
                    pdf_obj* padrao;
                    int num;
                    int ladrilho;
                    float xstep, ystep;
                    fz_matrix matriz;
                };
                const Passos p = chamar(ctx, [=] {
                    pdf_obj* o = pdf_dict_get_val(ctx, padroes, i);
                    return Passos{o, pdf_to_num(ctx, o), pdf_dict_get_int(ctx, o, PDF_NAME(PatternType)) == 1,
                                  pdf_dict_get_real(ctx, o, PDF_NAME(XStep)), pdf_dict_get_real(ctx, o, PDF_NAME(YStep)),
                                  pdf_dict_get_matrix(ctx, o, PDF_NAME(Matrix))};
                });
                if (!p.ladrilho || (p.num > 0 && !vistos.insert(p.num).second)) continue;
                // The page's area in the pattern's space, over the area of one cell.
                const double escala = std::fabs(double(p.matriz.a) * p.matriz.d - double(p.matriz.b) * p.matriz.c);
                if (!(escala > 0) || !std::isfinite(escala)) continue;
                const double celula = std::fabs(double(p.xstep) * p.ystep);
                if (celula * MAXIMO_CELULAS_PADRAO >= area / escala) continue;
                // Each step at least the side of a square cell that fits the limit.
                const double lado = std::sqrt(area / escala / MAXIMO_CELULAS_PADRAO);
                auto alargado = [lado](float passo) {
                    return std::fabs(passo) >= lado ? passo : float(passo < 0 ? -lado : lado);
                };
                saida.push_back({p.padrao, alargado(p.xstep), alargado(p.ystep)});
            }
        }
        return saida;
    }

private:
    // Walks the forms as MuPDF's drawing can: a form on the current path is not entered
    // again, and one reached deeper than before is looked at again, so that each form's
    // deepest place is known (up to the limit) in a bounded number of steps.
    // Where a content stream other than the page's is named: a form in an XObject
    // dictionary, a tiling pattern in a Pattern dictionary, a soft mask's group, an
    // annotation's appearance. What is drawn under that name, and the resources its content
    // draws with.
    struct Chamada {
        pdf_obj* dono;
        pdf_obj* chave;
        pdf_obj* fluxo;
        pdf_obj* recursos;  // null: those of the content that calls it
    };

    // The places, after those already in `saida`, where the resources dictionaries the page
    // reaches and its annotations name content streams, each place once.
    void chamadas_de_conteudo(pdf_page* pagina, const std::vector<pdf_obj*>& recursos, std::vector<Chamada>& saida) {
        fz_context* ctx = ctx_;
        std::set<std::pair<pdf_obj*, pdf_obj*>> vistas;
        for (const Chamada& c : saida) vistas.insert({c.dono, c.chave});
        auto anotar = [&](pdf_obj* dono, int i) {
            const Chamada c = chamar(ctx, [=] {
                pdf_obj* val = pdf_dict_get_val(ctx, dono, i);
                if (!pdf_is_stream(ctx, val)) return Chamada{nullptr, nullptr, nullptr, nullptr};
                return Chamada{dono, pdf_dict_get_key(ctx, dono, i), val, pdf_dict_get(ctx, val, PDF_NAME(Resources))};
            });
            if (c.fluxo != nullptr && vistas.insert({c.dono, c.chave}).second) saida.push_back(c);
        };
        auto tamanho = [&](pdf_obj* d) { return chamar(ctx, [=] { return pdf_dict_len(ctx, d); }); };
        for (pdf_obj* r : recursos) {
            for (pdf_obj* nome : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
                pdf_obj* d = chamar(ctx, [=] { return pdf_dict_get(ctx, r, nome); });
                for (int i = 0, n = tamanho(d); i < n; ++i) anotar(d, i);
            }
            pdf_obj* estados = chamar(ctx, [=] { return pdf_dict_get(ctx, r, PDF_NAME(ExtGState)); });
            for (int i = 0, n = tamanho(estados); i < n; ++i) {
                pdf_obj* mascara = chamar(ctx, [=] {
                    pdf_obj* m = pdf_dict_get(ctx, pdf_dict_get_val(ctx, estados, i), PDF_NAME(SMask));
                    return pdf_is_dict(ctx, m) ? m : nullptr;
                });
                for (int k = 0, n2 = tamanho(mascara); k < n2; ++k) anotar(mascara, k);
            }
        }
        pdf_obj* anotacoes = chamar(ctx, [=] { return pdf_dict_get(ctx, pagina->obj, PDF_NAME(Annots)); });
        const int total = chamar(ctx, [=] { return pdf_array_len(ctx, anotacoes); });
        for (int i = 0; i < total; ++i) {
            pdf_obj* aparencias = chamar(ctx, [=] {
                return pdf_dict_get(ctx, pdf_array_get(ctx, anotacoes, i), PDF_NAME(AP));
            });
            for (int k = 0, n = tamanho(aparencias); k < n; ++k) {
                anotar(aparencias, k);
                // An appearance given by state: a dictionary of streams.
                pdf_obj* por_estado = chamar(ctx, [=] {
                    pdf_obj* v = pdf_dict_get_val(ctx, aparencias, k);
                    return pdf_is_dict(ctx, v) && !pdf_is_stream(ctx, v) ? v : nullptr;
                });
                for (int e = 0, n2 = tamanho(por_estado); e < n2; ++e) anotar(por_estado, e);
            }
        }
    }

    void examinar(pdf_obj* recursos, std::vector<pdf_obj*>& imagens,
                  std::vector<pdf_obj*>& profundos, std::vector<Chamada>& formularios) {
        fz_context* ctx = ctx_;
        struct Quadro {
            pdf_obj* xobjetos;
            int tamanho;
            int proximo;
            int num;  // the form whose resources these are; 0 for the page
        };
        std::unordered_map<int, int> mais_fundo;
        std::unordered_set<int> vistas, apartadas;
        std::set<std::pair<pdf_obj*, int>> chamadas;
        std::vector<Quadro> pilha;
        auto entrar = [&](pdf_obj* xo, int num) {
            pilha.push_back({xo, chamar(ctx, [=] { return pdf_dict_len(ctx, xo); }), 0, num});
        };
        auto xobjetos = [&](pdf_obj* r) {
            return chamar(ctx, [=] { return pdf_dict_get(ctx, r, PDF_NAME(XObject)); });
        };
        entrar(xobjetos(recursos), 0);
        while (!pilha.empty()) {
            Quadro& q = pilha.back();
            if (q.proximo >= q.tamanho) {
                pilha.pop_back();
                continue;
            }
            pdf_obj* xo = q.xobjetos;
            const int i = q.proximo++;
            struct Entrada {
                pdf_obj* val;
                int num;
                int imagem;
                int formulario;
                pdf_obj* recursos;
            };
            const Entrada e = chamar(ctx, [=] {
                Entrada r{pdf_dict_get_val(ctx, xo, i), 0, 0, 0, nullptr};
                pdf_obj* sub = pdf_dict_get(ctx, r.val, PDF_NAME(Subtype));
                r.num = pdf_to_num(ctx, r.val);
                r.imagem = pdf_name_eq(ctx, sub, PDF_NAME(Image));
                r.formulario = pdf_name_eq(ctx, sub, PDF_NAME(Form));
                if (r.formulario) r.recursos = pdf_dict_get(ctx, r.val, PDF_NAME(Resources));
                return r;
            });
            if (e.num <= 0) continue;
            if (e.imagem) {
                if (vistas.insert(e.num).second) imagens.push_back(e.val);
                continue;
            }
            if (!e.formulario) continue;
            const int profundidade = int(pilha.size());
            if (profundidade <= PROFUNDIDADE_MAXIMA_FORMULARIOS && chamadas.insert({xo, i}).second)
                formularios.push_back({xo, chamar(ctx, [=] { return pdf_dict_get_key(ctx, xo, i); }), e.val, e.recursos});
            if (std::any_of(pilha.begin(), pilha.end(), [&](const Quadro& o) { return o.num == e.num; }))
                continue;
            if (profundidade > PROFUNDIDADE_MAXIMA_FORMULARIOS) {
                if (apartadas.insert(e.num).second) profundos.push_back(e.val);
                continue;
            }
            int& anterior = mais_fundo[e.num];
            if (anterior >= profundidade) continue;
            anterior = profundidade;
            // A form without resources draws with those of the content that calls it.
            entrar(e.recursos != nullptr ? xobjetos(e.recursos) : xo, e.num);
        }
    }

    void apartar(pdf_obj* objeto) {
        fz_context* ctx = ctx_;
        Objeto dono(ctx, pdf_keep_obj(ctx, objeto));
        Objeto subtipo(ctx, chamar(ctx, [=] {
                           return pdf_keep_obj(ctx, pdf_dict_get(ctx, objeto, PDF_NAME(Subtype)));
                       }));
        chamar(ctx, [=] {
            pdf_obj* nome = pdf_new_name(ctx, "ExtratorApartado");
            pdf_dict_put_drop(ctx, objeto, PDF_NAME(Subtype), nome);
        });
        itens_.push_back({std::move(dono), std::move(subtipo)});
    }

    // The page's content with every inline image MuPDF cannot load blanked out (the same
    // length, spaces in place of BI ... EI), put in place of the page's /Contents.
    void apartar_imagens_em_linha(pdf_page* pagina, pdf_obj* recursos) {
        fz_context* ctx = ctx_;
        pdf_document* doc = pagina->doc;
        pdf_obj* obj = pagina->obj;
        pdf_obj* conteudo = chamar(ctx, [=] { return pdf_dict_get(ctx, obj, PDF_NAME(Contents)); });
        if (conteudo == nullptr) return;
        // The bytes MuPDF's interpreter reads: the streams of an array joined as it joins them.
        const Buffer bytes = ler_conteudo(ctx, [=] { return pdf_open_contents_stream(ctx, doc, conteudo); });
        const Buffer novo = sem_imagens_quebradas(doc, bytes.get(), recursos);
        if (!novo) return;
        fz_buffer* b = novo.get();
        Objeto fluxo_novo(ctx, chamar(ctx, [=] { return pdf_add_stream(ctx, doc, b, nullptr, 0); }));
        Objeto pagina_obj(ctx, pdf_keep_obj(ctx, obj));
        Objeto original(ctx, pdf_keep_obj(ctx, conteudo));
        pdf_obj* novo_ref = fluxo_novo.get();
        chamar(ctx, [=] { pdf_dict_put(ctx, obj, PDF_NAME(Contents), novo_ref); });
        conteudos_.push_back({std::move(pagina_obj), std::move(original)});
    }

    // The same for a form's content, a pattern's cell, a soft mask's group or an annotation's
    // appearance: a copy of the stream with its broken inline images blanked out is drawn
    // under the name that calls it. MuPDF ends the whole page's drawing on one of them
    // wherever it stands, the codes drawn before it included. `copias` holds each stream's
    // copy (or none, when nothing in it is broken), made once for all the names it has.
    void apartar_imagens_em_linha_de(pdf_document* doc, const Chamada& c, pdf_obj* recursos_da_pagina,
                                     std::unordered_map<int, Objeto>& copias) {
        fz_context* ctx = ctx_;
        pdf_obj* fluxo = c.fluxo;
        const int num = chamar(ctx, [=] { return pdf_to_num(ctx, fluxo); });
        auto achada = copias.find(num);
        if (achada == copias.end()) {
            const Buffer bytes = ler_conteudo(ctx, [=] { return pdf_open_stream(ctx, fluxo); });
            const Buffer novo = sem_imagens_quebradas(doc, bytes.get(), c.recursos ? c.recursos : recursos_da_pagina);
            Objeto copia;
            if (novo) {
                fz_buffer* b = novo.get();
                const Objeto dicionario(ctx, chamar(ctx, [=] {
                                            pdf_obj* d = pdf_copy_dict(ctx, fluxo);
                                            pdf_dict_del(ctx, d, PDF_NAME(Filter));
                                            pdf_dict_del(ctx, d, PDF_NAME(DecodeParms));
                                            pdf_dict_del(ctx, d, PDF_NAME(Length));
                                            return d;
                                        }));
                pdf_obj* d = dicionario.get();
                copia = Objeto(ctx, chamar(ctx, [=] { return pdf_add_stream(ctx, doc, b, d, 0); }));
            }
            achada = copias.emplace(num, std::move(copia)).first;
        }
        if (!achada->second) return;
        pdf_obj* dono = c.dono;
        pdf_obj* chave = c.chave;
        Troca troca{Objeto(ctx, pdf_keep_obj(ctx, dono)), Objeto(ctx, pdf_keep_obj(ctx, chave)),
                    Objeto(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, pdf_dict_get(ctx, dono, chave)); }))};
        pdf_obj* nova = achada->second.get();
        formularios_.push_back(std::move(troca));
        chamar(ctx, [=] { pdf_dict_put(ctx, dono, chave, nova); });
    }

    // The whole of a content stream, decoded. Content MuPDF cannot read gives nothing.
    template <class Abrir>
    static Buffer ler_conteudo(fz_context* ctx, Abrir abrir) {
        try {
            const Fluxo leitura(ctx, chamar(ctx, abrir));
            fz_stream* l = leitura.get();
            return Buffer(ctx, chamar(ctx, [=] { return fz_read_all(ctx, l, 0); }));
        } catch (const ErroMuPDF& e) {
            if (e.codigo() == FZ_ERROR_MEMORY) throw;
            return Buffer();
        }
    }

    // A copy of `lidos` with every inline image MuPDF cannot load blanked out (the same
    // length, spaces in place of BI ... EI); nothing when none is broken.
    Buffer sem_imagens_quebradas(pdf_document* doc, fz_buffer* lidos, pdf_obj* recursos) {
        fz_context* ctx = ctx_;
        if (lidos == nullptr) return Buffer();
        unsigned char* dados = nullptr;
        const std::size_t n = fz_buffer_storage(ctx, lidos, &dados);

        std::vector<std::pair<std::size_t, std::size_t>> quebradas;
        const Fluxo fluxo(ctx, chamar(ctx, [=] { return fz_open_buffer(ctx, lidos); }));
        fz_stream* f = fluxo.get();
        const Lexico lexico(ctx);
        pdf_lexbuf* lb = lexico.get();
        try {
            for (;;) {
                const std::size_t antes = std::size_t(chamar(ctx, [=] { return fz_tell(ctx, f); }));
                const pdf_token tok = chamar(ctx, [=] { return pdf_lex(ctx, f, lb); });
                if (tok == PDF_TOK_EOF) break;
                if (tok != PDF_TOK_KEYWORD || std::strcmp(lb->scratch, "BI") != 0) continue;
                // As MuPDF reads one: the dictionary up to ID, one white-space byte, the image.
                const Objeto dicionario(ctx, chamar(ctx, [=] { return pdf_parse_dict(ctx, doc, f, lb); }));
                pdf_obj* d = dicionario.get();
                const std::size_t amostras = std::size_t(chamar(ctx, [=] {
                    if (fz_read_byte(ctx, f) == '\r' && fz_peek_byte(ctx, f) == '\n') fz_read_byte(ctx, f);
                    return fz_tell(ctx, f);
                }));
                bool quebrada = false;
                try {
                    chamar(ctx, [=] { fz_drop_image(ctx, pdf_load_inline_image(ctx, doc, recursos, d, f)); });
                } catch (const ErroMuPDF& e) {
                    if (e.codigo() == FZ_ERROR_MEMORY) throw;
                    quebrada = true;
                }
                const std::size_t depois = quebrada ? amostras : std::size_t(chamar(ctx, [=] { return fz_tell(ctx, f); }));
                const std::size_t fim = fim_da_imagem_em_linha(dados, n, std::min(depois, n));
                if (quebrada) quebradas.emplace_back(antes, fim);
                const std::int64_t destino = std::int64_t(fim);
                chamar(ctx, [=] { fz_seek(ctx, f, destino, SEEK_SET); });
            }
        } catch (const ErroMuPDF& e) {
            // Content MuPDF's lexer cannot follow further: what was found so far stands.
            if (e.codigo() == FZ_ERROR_MEMORY) throw;
        }
        if (quebradas.empty()) return Buffer();

        std::vector<unsigned char> copia(dados, dados + n);
        for (const auto& [de, ate] : quebradas) std::fill(copia.begin() + de, copia.begin() + ate, ' ');
        const unsigned char* c = copia.data();
        const std::size_t tamanho = copia.size();
        return Buffer(ctx, chamar(ctx, [=] { return fz_new_buffer_from_copied_data(ctx, c, tamanho); }));
    }

    // Where the inline image whose samples begin at `de` ends, found as MuPDF finds it: just
    // past the first "EI" followed by white space, a delimiter or the end.
    static std::size_t fim_da_imagem_em_linha(const unsigned char* p, std::size_t n, std::size_t de) {
        for (std::size_t i = de; i + 1 < n; ++i) {
            if (p[i] != 'E' || p[i + 1] != 'I') continue;
            if (i + 2 == n || p[i + 2] <= 32 || p[i + 2] == '<' || p[i + 2] == '/') return i + 2;
        }
        return n;
    }

    // MuPDF's token buffer, released with its owner.
    class Lexico {
    public:
        explicit Lexico(fz_context* ctx) : ctx_(ctx) {
            pdf_lexbuf* lb = &lb_;
            chamar(ctx, [=] { pdf_lexbuf_init(ctx, lb, PDF_LEXBUF_SMALL); });
        }
        ~Lexico() { pdf_lexbuf_fin(ctx_, &lb_); }
        Lexico(const Lexico&) = delete;
        Lexico& operator=(const Lexico&) = delete;
        pdf_lexbuf* get() const { return &lb_; }

    private:
        fz_context* ctx_;
        mutable pdf_lexbuf lb_;
    };

    void alargar(const Denso& d) {
        fz_context* ctx = ctx_;
        pdf_obj* o = d.padrao;
        Passo passo{Objeto(ctx, pdf_keep_obj(ctx, o)), {}, {}};
        passo.xstep = Objeto(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, pdf_dict_get(ctx, o, PDF_NAME(XStep))); }));
        passo.ystep = Objeto(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, pdf_dict_get(ctx, o, PDF_NAME(YStep))); }));
        const float x = d.xstep, y = d.ystep;
        passos_.push_back(std::move(passo));
        chamar(ctx, [=] {
            pdf_dict_put_real(ctx, o, PDF_NAME(XStep), x);
            pdf_dict_put_real(ctx, o, PDF_NAME(YStep), y);
        });
    }

    struct Item {
        Objeto objeto;
        Objeto subtipo;  // for a page's content: its original /Contents
    };
    struct Passo {
        Objeto padrao;
        Objeto xstep;
        Objeto ystep;
    };
    fz_context* ctx_;
    std::vector<Item> itens_;
    std::vector<Item> conteudos_;
    // A name given the copy of its stream without broken inline images, and what it named.
    struct Troca {
        Objeto dicionario;
        Objeto chave;
        Objeto original;
    };
    std::vector<Troca> formularios_;
    std::vector<Passo> passos_;
};

// Resources MuPDF cannot read are no pattern it will draw: the page is then drawn as it is.
void alargar_se_possivel(Apartados& apartados, pdf_page* pagina) {
    try {
        apartados.alargar_padroes_densos(pagina);
    } catch (const ErroMuPDF& e) {
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
    }
}

}  // namespace

ListaExibicao Pagina::lista_de_exibicao() const {
    fz_context* ctx = dono_.ctx();
    fz_page* pagina = dono_.get();
    pdf_page* pp = chamar(ctx, [=] { return pdf_page_from_fz_page(ctx, pagina); });
    Apartados apartados(ctx);
    if (pp != nullptr) alargar_se_possivel(apartados, pp);
    try {
        return gravar(ctx, pagina);
    } catch (const ErroMuPDF& e) {
        if (e.codigo() == FZ_ERROR_MEMORY || pp == nullptr) throw;
        const std::size_t antes = apartados.tamanho();
        apartados.apartar_o_que_quebra(pp);
        if (apartados.tamanho() == antes) throw;
        return gravar(ctx, pagina);
    }
}

int Pagina::padroes_densos() const {
    fz_context* ctx = dono_.ctx();
    fz_page* pagina = dono_.get();
    pdf_page* pp = chamar(ctx, [=] { return pdf_page_from_fz_page(ctx, pagina); });
    if (pp == nullptr) return 0;
    try {
        return int(Apartados::padroes_densos_de(ctx, pp).size());
    } catch (const ErroMuPDF& e) {
        // Resources MuPDF cannot read are no pattern it will draw.
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
        return 0;
    }
}

Pixmap Pagina::renderizar(float zoom, bool* cortada) const {
    fz_context* ctx = dono_.ctx();
    const ListaExibicao lista = lista_de_exibicao();
    if (cortada) *cortada = lista.cortada();
    return Pixmap(ctx, desenhar(ctx, lista.get(), zoom));
}

Pixmap renderizar(const ListaExibicao& lista, float zoom, Contexto& contexto_da_thread) {
    fz_context* ctx = contexto_da_thread.get();
    return Pixmap(ctx, desenhar(ctx, lista.get(), zoom));
}

Documento::Documento(fz_context* ctx, fz_document* doc) noexcept : dono_(ctx, doc) {
    // pdf_specifics only inspects the handler; it does not throw.
    pdf_ = pdf_specifics(ctx, doc);
}

namespace {

// The attributes a page inherits from the nodes above it.
constexpr int TOTAL_HERDADOS = 4;
pdf_obj* herdado(int i) {
    static pdf_obj* const nomes[TOTAL_HERDADOS] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox),
                                                   PDF_NAME(Rotate)};
    return nomes[i];
}

// One node of the page tree being walked.
struct NoDaArvore {
    pdf_obj* kids;
    int tamanho;
    int proximo;
    int declaradas;
    int encontradas;
    std::array<pdf_obj*, TOTAL_HERDADOS> herdados;  // this node's, or its nearest ancestor's
};

// A kid as MuPDF's page lookup sees it: a node of pages when its /Type says so, or, without
// a /Type, when it has /Kids and no /MediaBox; any other dictionary is a page.
struct Filho {
    pdf_obj* obj;
    int num;
    int dicionario;
    int no;
    int declaradas;
    pdf_obj* kids;
    int tamanho;
    std::array<pdf_obj*, TOTAL_HERDADOS> proprios;
};

Filho ler_filho(fz_context* ctx, pdf_obj* kids, int i) {
    return chamar(ctx, [=] {
        Filho f{pdf_array_get(ctx, kids, i), 0, 0, 0, 0, nullptr, 0, {}};
        f.num = pdf_to_num(ctx, f.obj);
        f.dicionario = pdf_is_dict(ctx, f.obj);
        if (!f.dicionario) return f;
        pdf_obj* tipo = pdf_dict_get(ctx, f.obj, PDF_NAME(Type));
        f.no = tipo != nullptr ? pdf_name_eq(ctx, tipo, PDF_NAME(Pages))
                               : pdf_dict_get(ctx, f.obj, PDF_NAME(Kids)) != nullptr &&
                                     pdf_dict_get(ctx, f.obj, PDF_NAME(MediaBox)) == nullptr;
        for (int k = 0; k < TOTAL_HERDADOS; ++k) f.proprios[k] = pdf_dict_get(ctx, f.obj, herdado(k));
        if (f.no) {
            f.declaradas = pdf_dict_get_int(ctx, f.obj, PDF_NAME(Count));
            f.kids = pdf_dict_get(ctx, f.obj, PDF_NAME(Kids));
            f.tamanho = pdf_array_len(ctx, f.kids);
        }
        return f;
    });
}

}  // namespace

namespace {

// Throws the memory error when MuPDF was refused memory since `vigia` was made. While a
// document opens and its tree is read, MuPDF passes over an object it cannot load, whatever
// the reason, and goes on with less than the file holds.
void recusado_ao_abrir(const VigiaDeMemoria& vigia) {
    if (vigia.recusou()) lancar_erro_mupdf(FZ_ERROR_MEMORY, "memory refused while opening");
}

}  // namespace

void Documento::refazer_arvore_de_paginas() {
    if (pdf_ == nullptr) return;
    const VigiaDeMemoria vigia;
    fz_context* ctx = dono_.ctx();
    pdf_document* pdf = pdf_;
    struct Raiz {
        pdf_obj* ref;
        int declaradas;
        pdf_obj* kids;
        int tamanho;
        std::array<pdf_obj*, TOTAL_HERDADOS> proprios;
    };
    try {
        const Raiz raiz = chamar(ctx, [=] {
            Raiz r{pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root)), PDF_NAME(Pages)),
                   0, nullptr, 0, {}};
            r.declaradas = pdf_dict_get_int(ctx, r.ref, PDF_NAME(Count));
            r.kids = pdf_dict_get(ctx, r.ref, PDF_NAME(Kids));
            r.tamanho = pdf_array_len(ctx, r.kids);
            for (int k = 0; k < TOTAL_HERDADOS; ++k) r.proprios[k] = pdf_dict_get(ctx, r.ref, herdado(k));
            return r;
        });
        if (raiz.ref == nullptr || raiz.kids == nullptr) return;

        // Depth first in /Kids order, each node once: a node met again (a cycle, a page
        // listed twice) is cut there, so the walk stays within the file's size.
        struct Folha {
            Objeto obj;
            std::array<pdf_obj*, TOTAL_HERDADOS> herdados;
        };
        std::vector<Folha> folhas;
        std::unordered_set<int> vistos;
        const int num_raiz = chamar(ctx, [=] { return pdf_to_num(ctx, raiz.ref); });
        if (num_raiz > 0) vistos.insert(num_raiz);
        bool mentiu = false;
        int ignoradas = 0;
        std::vector<NoDaArvore> pilha{{raiz.kids, raiz.tamanho, 0, raiz.declaradas, 0, raiz.proprios}};
        while (!pilha.empty()) {
            NoDaArvore& no = pilha.back();
            if (no.proximo >= no.tamanho) {
                if (no.encontradas != no.declaradas) mentiu = true;
                const int encontradas = no.encontradas;
                pilha.pop_back();
                if (!pilha.empty()) pilha.back().encontradas += encontradas;
                continue;
            }
            const Filho f = ler_filho(ctx, no.kids, no.proximo++);
            if (!f.dicionario || (f.num > 0 && !vistos.insert(f.num).second)) {
                ++ignoradas;
                mentiu = true;
                continue;
            }
            std::array<pdf_obj*, TOTAL_HERDADOS> herdados = no.herdados;
            for (int k = 0; k < TOTAL_HERDADOS; ++k)
                if (f.proprios[k] != nullptr) herdados[k] = f.proprios[k];
            if (f.no) {
                pilha.push_back({f.kids, f.tamanho, 0, f.declaradas, 0, herdados});
                continue;
            }
            ++no.encontradas;
            pdf_obj* folha = f.obj;
            folhas.push_back({Objeto(ctx, pdf_keep_obj(ctx, folha)), herdados});
        }
        // A kid MuPDF could not load for lack of memory reads as no page at all: the tree
        // read that way lies, and is not what the file holds.
        recusado_ao_abrir(vigia);
        arvore_.declaradas = raiz.declaradas;
        arvore_.encontradas = int(folhas.size());
        arvore_.ignoradas = ignoradas;
        if (!mentiu) return;

        // The pages hang from the root, each with what it inherited along the way.
        const int total = int(folhas.size());
        Objeto kids(ctx, chamar(ctx, [=] { return pdf_new_array(ctx, pdf, total); }));
        pdf_obj* novos = kids.get();
        pdf_obj* raiz_ref = raiz.ref;
        for (const Folha& folha : folhas) {
            pdf_obj* o = folha.obj.get();
            const auto herdados = folha.herdados;
            chamar(ctx, [=] {
                for (int k = 0; k < TOTAL_HERDADOS; ++k)
                    if (herdados[k] != nullptr && pdf_dict_get(ctx, o, herdado(k)) == nullptr)
                        pdf_dict_put(ctx, o, herdado(k), herdados[k]);
                pdf_dict_put(ctx, o, PDF_NAME(Parent), raiz_ref);
                pdf_array_push(ctx, novos, o);
            });
        }
        chamar(ctx, [=] {
            pdf_dict_put(ctx, raiz_ref, PDF_NAME(Kids), novos);
            pdf_dict_put_int(ctx, raiz_ref, PDF_NAME(Count), total);
        });
        arvore_.reconstruida = true;
    } catch (const ErroMuPDF& e) {
        // A tree MuPDF cannot even read is left as it is: loading its pages says the rest.
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
        arvore_ = {};
    }
}

Documento Documento::abrir(Contexto& contexto, const std::string& caminho_utf8) {
    fz_context* ctx = contexto.get();
    const char* caminho = caminho_utf8.c_str();
    const VigiaDeMemoria vigia;
    fz_document* doc = chamar(ctx, [=] { return fz_open_document(ctx, caminho); });
    Documento documento(ctx, doc);
    recusado_ao_abrir(vigia);
    recuperar_objetos_perdidos(ctx, documento.pdf_);
    documento.refazer_arvore_de_paginas();
    recusado_ao_abrir(vigia);
    return documento;
}

Documento Documento::abrir(Contexto& contexto, fz_buffer* bytes, const std::string& nome) {
    fz_context* ctx = contexto.get();
    const char* magia = nome.c_str();
    // The document keeps its own reference to the stream, and the stream to the bytes.
    const VigiaDeMemoria vigia;
    const Fluxo fluxo(ctx, chamar(ctx, [=] { return fz_open_buffer(ctx, bytes); }));
    fz_stream* f = fluxo.get();
    fz_document* doc = chamar(ctx, [=] { return fz_open_document_with_stream(ctx, magia, f); });
    Documento documento(ctx, doc);
    recusado_ao_abrir(vigia);
    recuperar_objetos_perdidos(ctx, documento.pdf_);
    documento.refazer_arvore_de_paginas();
    recusado_ao_abrir(vigia);
    return documento;
}

Buffer ler_arquivo(Contexto& contexto, const std::string& caminho_utf8) {
    fz_context* ctx = contexto.get();
    const char* caminho = caminho_utf8.c_str();
    return Buffer(ctx, chamar(ctx, [=] { return fz_read_file(ctx, caminho); }));
}

int Documento::contar_paginas() const {
    fz_context* ctx = dono_.ctx();
    fz_document* doc = dono_.get();
    // MuPDF counts a tree it could not load as none.
    const VigiaDeMemoria vigia;
    const int total = chamar(ctx, [=] { return fz_count_pages(ctx, doc); });
    recusado_ao_abrir(vigia);
    return total;
}

bool Documento::precisa_senha() const {
    fz_context* ctx = dono_.ctx();
    fz_document* doc = dono_.get();
    return chamar(ctx, [=] { return fz_needs_password(ctx, doc); }) != 0;
}

bool Documento::foi_reparado() const {
    if (pdf_ == nullptr) return false;
    fz_context* ctx = dono_.ctx();
    pdf_document* pdf = pdf_;
    return chamar(ctx, [=] { return pdf_was_repaired(ctx, pdf); }) != 0;
}

namespace {

// When MuPDF 1.21 loads a page it asks whether the page's resources use blend modes or
// overprint, and answers by recursion through every form they reach: some tens of thousands
// of nested forms exhaust the thread's stack. It keeps each answer on the resources
// dictionary (pdf_set_obj_memo, bits 0 and 1 in its pdf-page.c), and a kept answer ends the
// recursion there. The resources of forms nested this deep are answered "no" beforehand:
// their drawing is skipped anyway (see Apartados), so the answer changes no pixel.
constexpr int PROFUNDIDADE_DE_CARGA = 1000;
constexpr int MEMO_MISTURA = 0;
constexpr int MEMO_SOBREIMPRESSAO = 1;

void encurtar_formularios_fundos(fz_context* ctx, pdf_document* pdf, int indice) {
    pdf_obj* recursos = chamar(ctx, [=] {
        pdf_obj* pagina = pdf_lookup_page_obj(ctx, pdf, indice);
        return pdf_dict_get_inheritable(ctx, pagina, PDF_NAME(Resources));
    });
    if (recursos == nullptr) return;
    struct Quadro {
        pdf_obj* xobjetos;
        int tamanho;
        int proximo;
    };
    // Depth first in dictionary order, each form once: the order of MuPDF's own walk, whose
    // answers are kept as it goes.
    std::unordered_set<int> vistos;
    std::vector<Quadro> pilha;
    auto entrar = [&](pdf_obj* r) {
        pdf_obj* xo = chamar(ctx, [=] { return pdf_dict_get(ctx, r, PDF_NAME(XObject)); });
        pilha.push_back({xo, chamar(ctx, [=] { return pdf_dict_len(ctx, xo); }), 0});
    };
    entrar(recursos);
    while (!pilha.empty()) {
        Quadro& q = pilha.back();
        if (q.proximo >= q.tamanho) {
            pilha.pop_back();
            continue;
        }
        pdf_obj* xo = q.xobjetos;
        const int i = q.proximo++;
        struct Forma {
            int num;
            pdf_obj* recursos;
        };
        const Forma f = chamar(ctx, [=] {
            pdf_obj* val = pdf_dict_get_val(ctx, xo, i);
            return Forma{pdf_to_num(ctx, val), pdf_dict_get(ctx, val, PDF_NAME(Resources))};
        });
        if (f.recursos == nullptr || (f.num > 0 && !vistos.insert(f.num).second)) continue;
        if (int(pilha.size()) >= PROFUNDIDADE_DE_CARGA) {
            pdf_obj* r = f.recursos;
            chamar(ctx, [=] {
                pdf_set_obj_memo(ctx, r, MEMO_MISTURA, 0);
                pdf_set_obj_memo(ctx, r, MEMO_SOBREIMPRESSAO, 0);
            });
            continue;
        }
        entrar(f.recursos);
    }
}

}  // namespace

void Documento::sanear(pdf_obj* objeto) const {
    if (pdf_ != nullptr) sanear_objeto(dono_.ctx(), objeto, saneados_);
}

Pagina Documento::carregar_pagina(int indice) const {
    fz_context* ctx = dono_.ctx();
    fz_document* doc = dono_.get();
    if (pdf_ != nullptr && indice >= 0) {
        pdf_document* pdf = pdf_;
        const int paginas = chamar(ctx, [=] { return pdf_count_pages(ctx, pdf); });
        if (indice < paginas) {
            encurtar_formularios_fundos(ctx, pdf, indice);
            const Objeto obj(ctx, chamar(ctx, [=] { return pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, pdf, indice)); }));
            sanear_pagina(ctx, obj.get(), saneados_);
        }
    }
    fz_page* pagina = chamar(ctx, [=] { return fz_load_page(ctx, doc, indice); });
    return Pagina(ctx, pagina);
}

}  // namespace extrator::pdf
