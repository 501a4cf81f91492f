#include "scan/pdf/mupdf.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "plataforma/utf8.hpp"
#include "scan/pdf/alocador.hpp"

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

// The page's drawing recorded into a display list. Throws what MuPDF throws.
ListaExibicao gravar(fz_context* ctx, fz_page* pagina) {
    ListaExibicao lista(ctx, chamar(ctx, [=] {
                            return fz_new_display_list(ctx, fz_bound_page(ctx, pagina));
                        }));
    fz_display_list* dl = lista.get();
    const Dispositivo dispositivo(ctx, chamar(ctx, [=] { return fz_new_list_device(ctx, dl); }));
    fz_device* d = dispositivo.get();
    chamar(ctx, [=] {
        fz_run_page(ctx, pagina, d, fz_identity, nullptr);
        fz_close_device(ctx, d);
    });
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

// The XObjects that stop a page's drawing, hidden from MuPDF's interpreter while the page is
// recorded again, and shown again when this goes. MuPDF 1.21 ends a page's whole drawing on
// an image it cannot load (a broken JPEG 2000, a size of 0 or past its limits) and on forms
// nested past its exception stack, even when given a cookie: only syntax errors are counted
// there. A /Subtype it does not know makes it skip the object with a warning, so that is
// what such an object gets for the time of the recording.
class Apartados {
public:
    explicit Apartados(fz_context* ctx) : ctx_(ctx) {}
    Apartados(const Apartados&) = delete;
    Apartados& operator=(const Apartados&) = delete;
    ~Apartados() {
        fz_context* ctx = ctx_;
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
        if (recursos == nullptr) return;
        std::vector<pdf_obj*> imagens, profundos;
        examinar(recursos, imagens, profundos);
        for (pdf_obj* f : profundos) apartar(f);
        pdf_document* doc = pagina->doc;
        for (pdf_obj* im : imagens) {
            try {
                chamar(ctx, [=] { fz_drop_image(ctx, pdf_load_image(ctx, doc, im)); });
            } catch (const ErroMuPDF&) {
                apartar(im);
            }
        }
    }

    bool vazio() const { return itens_.empty(); }

private:
    // Walks the forms as MuPDF's drawing can: a form on the current path is not entered
    // again, and one reached deeper than before is looked at again, so that each form's
    // deepest place is known (up to the limit) in a bounded number of steps.
    void examinar(pdf_obj* recursos, std::vector<pdf_obj*>& imagens,
                  std::vector<pdf_obj*>& profundos) {
        fz_context* ctx = ctx_;
        struct Quadro {
            pdf_obj* xobjetos;
            int tamanho;
            int proximo;
            int num;  // the form whose resources these are; 0 for the page
        };
        std::unordered_map<int, int> mais_fundo;
        std::unordered_set<int> vistas, apartadas;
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

    struct Item {
        Objeto objeto;
        Objeto subtipo;
    };
    fz_context* ctx_;
    std::vector<Item> itens_;
};

}  // namespace

ListaExibicao Pagina::lista_de_exibicao() const {
    fz_context* ctx = dono_.ctx();
    fz_page* pagina = dono_.get();
    try {
        return gravar(ctx, pagina);
    } catch (const ErroMuPDF& e) {
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
        pdf_page* pp = chamar(ctx, [=] { return pdf_page_from_fz_page(ctx, pagina); });
        if (pp == nullptr) throw;
        Apartados apartados(ctx);
        apartados.apartar_o_que_quebra(pp);
        if (apartados.vazio()) throw;
        return gravar(ctx, pagina);
    }
}

Pixmap Pagina::renderizar(float zoom) const {
    fz_context* ctx = dono_.ctx();
    const ListaExibicao lista = lista_de_exibicao();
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

Documento Documento::abrir(Contexto& contexto, const std::string& caminho_utf8) {
    fz_context* ctx = contexto.get();
    const char* caminho = caminho_utf8.c_str();
    fz_document* doc = chamar(ctx, [=] { return fz_open_document(ctx, caminho); });
    return Documento(ctx, doc);
}

Documento Documento::abrir(Contexto& contexto, fz_buffer* bytes, const std::string& nome) {
    fz_context* ctx = contexto.get();
    const char* magia = nome.c_str();
    // The document keeps its own reference to the stream, and the stream to the bytes.
    const Fluxo fluxo(ctx, chamar(ctx, [=] { return fz_open_buffer(ctx, bytes); }));
    fz_stream* f = fluxo.get();
    fz_document* doc = chamar(ctx, [=] { return fz_open_document_with_stream(ctx, magia, f); });
    return Documento(ctx, doc);
}

Buffer ler_arquivo(Contexto& contexto, const std::string& caminho_utf8) {
    fz_context* ctx = contexto.get();
    const char* caminho = caminho_utf8.c_str();
    return Buffer(ctx, chamar(ctx, [=] { return fz_read_file(ctx, caminho); }));
}

int Documento::contar_paginas() const {
    fz_context* ctx = dono_.ctx();
    fz_document* doc = dono_.get();
    return chamar(ctx, [=] { return fz_count_pages(ctx, doc); });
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

Pagina Documento::carregar_pagina(int indice) const {
    fz_context* ctx = dono_.ctx();
    fz_document* doc = dono_.get();
    if (pdf_ != nullptr && indice >= 0) {
        pdf_document* pdf = pdf_;
        const int paginas = chamar(ctx, [=] { return pdf_count_pages(ctx, pdf); });
        if (indice < paginas) encurtar_formularios_fundos(ctx, pdf, indice);
    }
    fz_page* pagina = chamar(ctx, [=] { return fz_load_page(ctx, doc, indice); });
    return Pagina(ctx, pagina);
}

}  // namespace extrator::pdf
