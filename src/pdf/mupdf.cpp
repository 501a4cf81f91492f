#include "pdf/mupdf.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "plataforma/utf8.hpp"
#include "pdf/alocador.hpp"
#include "pdf/apartados.hpp"
#include "pdf/conteudo_lido.hpp"
#include "pdf/imagens.hpp"
#include "pdf/percurso.hpp"
#include "pdf/recuperacao.hpp"
#include "pdf/saneamento.hpp"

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
        return Apartados::contar_padroes_densos(ctx, pp);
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
    // Each form once, in the order of MuPDF's own walk, whose answers are kept as it goes.
    std::unordered_set<int> vistos;
    percorrer_xobjetos(ctx, recursos, [&](pdf_obj* val, int profundidade) -> pdf_obj* {
        struct Forma {
            int num;
            pdf_obj* recursos;
        };
        const Forma f = chamar(ctx, [=] { return Forma{pdf_to_num(ctx, val), pdf_dict_get(ctx, val, PDF_NAME(Resources))}; });
        if (f.recursos == nullptr || (f.num > 0 && !vistos.insert(f.num).second)) return nullptr;
        if (profundidade >= PROFUNDIDADE_DE_CARGA) {
            pdf_obj* r = f.recursos;
            chamar(ctx, [=] {
                pdf_set_obj_memo(ctx, r, MEMO_MISTURA, 0);
                pdf_set_obj_memo(ctx, r, MEMO_SOBREIMPRESSAO, 0);
            });
            return nullptr;
        }
        return f.recursos;
    });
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
