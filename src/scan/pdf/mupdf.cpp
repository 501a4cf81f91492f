#include "scan/pdf/mupdf.hpp"

#include <array>
#include <mutex>

#include "plataforma/utf8.hpp"

namespace extrator::pdf {

// MuPDF's messages may quote bytes of the file (a name, a broken token), which need not be
// UTF-8; every text of the program is, from here on.
void lancar_erro_mupdf(int codigo, const std::string& mensagem) {
    throw ErroMuPDF(codigo, plataforma::utf8_saneado(mensagem));
}

// The mutexes MuPDF asks for; shared by a context and all its clones.
struct Contexto::Travas {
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
    ctx_ = fz_new_context(nullptr, &travas_->locks, 1);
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

Pixmap Pagina::renderizar(float zoom) const {
    fz_context* ctx = dono_.ctx();
    fz_page* pagina = dono_.get();
    fz_pixmap* pix = chamar(ctx, [=] {
        return fz_new_pixmap_from_page(ctx, pagina, fz_scale(zoom, zoom), fz_device_rgb(ctx), 0);
    });
    return Pixmap(ctx, pix);
}

ListaExibicao Pagina::lista_de_exibicao() const {
    fz_context* ctx = dono_.ctx();
    fz_page* pagina = dono_.get();
    fz_display_list* lista =
        chamar(ctx, [=] { return fz_new_display_list_from_page(ctx, pagina); });
    return ListaExibicao(ctx, lista);
}

Pixmap renderizar(const ListaExibicao& lista, float zoom, Contexto& contexto_da_thread) {
    fz_context* ctx = contexto_da_thread.get();
    fz_display_list* dl = lista.get();
    fz_pixmap* pix = chamar(ctx, [=] {
        return fz_new_pixmap_from_display_list(ctx, dl, fz_scale(zoom, zoom), fz_device_rgb(ctx),
                                               0);
    });
    return Pixmap(ctx, pix);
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

Pagina Documento::carregar_pagina(int indice) const {
    fz_context* ctx = dono_.ctx();
    fz_document* doc = dono_.get();
    fz_page* pagina = chamar(ctx, [=] { return fz_load_page(ctx, doc, indice); });
    return Pagina(ctx, pagina);
}

}  // namespace extrator::pdf
