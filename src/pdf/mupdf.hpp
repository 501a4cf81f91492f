#pragma once
// Thin C++ owners over MuPDF. MuPDF reports failures by longjmp; `chamar` is the only place
// that catches them, turning each into an ErroMuPDF that carries MuPDF's own message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace extrator::pdf {

class Alocador;

// A failure inside MuPDF; what() is MuPDF's message, unchanged.
class ErroMuPDF : public std::runtime_error {
public:
    ErroMuPDF(int codigo, const std::string& mensagem)
        : std::runtime_error(mensagem), codigo_(codigo) {}
    // FZ_ERROR_MEMORY, FZ_ERROR_GENERIC, FZ_ERROR_SYNTAX, ...
    int codigo() const noexcept { return codigo_; }

private:
    int codigo_;
};

[[noreturn]] void lancar_erro_mupdf(int codigo, const std::string& mensagem);

// Allocations refused to MuPDF on the calling thread so far, and not made good by a retry
// (alocador.cpp).
std::uint64_t recusas_na_thread() noexcept;

// The code of a failure caught after `recusas_antes` refusals: a refusal since then is what
// made it, whatever code it carries. The libraries under MuPDF report a refused allocation in
// their own words (FreeType's "FT_New_Memory_Face(): out of memory" is a generic error).
inline int codigo_do_erro(int codigo, std::uint64_t recusas_antes) noexcept {
    return recusas_na_thread() > recusas_antes ? FZ_ERROR_MEMORY : codigo;
}

// Runs `fn` under fz_try and returns its result; a MuPDF failure becomes ErroMuPDF.
// `fn` must only call MuPDF's C functions and touch plain values: a longjmp out of it skips
// destructors, so nothing with a destructor may live inside it.
template <class F>
auto chamar(fz_context* ctx, F&& fn) -> decltype(fn()) {
    using R = decltype(fn());
    static_assert(std::is_void_v<R> || std::is_trivially_copyable_v<R>,
                  "chamar() só devolve valores simples (ponteiros, números)");
    int codigo = 0;
    const char* mensagem = nullptr;
    const std::uint64_t recusas = recusas_na_thread();
    if constexpr (std::is_void_v<R>) {
        fz_try(ctx) { fn(); }
        fz_catch(ctx) {
            codigo = fz_caught(ctx);
            mensagem = fz_caught_message(ctx);
        }
        if (mensagem != nullptr) lancar_erro_mupdf(codigo_do_erro(codigo, recusas), mensagem);
    } else {
        R resultado{};
        fz_try(ctx) { resultado = fn(); }
        fz_catch(ctx) {
            codigo = fz_caught(ctx);
            mensagem = fz_caught_message(ctx);
        }
        if (mensagem != nullptr) lancar_erro_mupdf(codigo_do_erro(codigo, recusas), mensagem);
        return resultado;
    }
}

// Owns one reference to a MuPDF object; `Soltar` is its fz_drop_* function.
template <class T, void (*Soltar)(fz_context*, T*)>
class Dono {
public:
    Dono() = default;
    Dono(fz_context* ctx, T* ptr) noexcept : ctx_(ctx), ptr_(ptr) {}
    Dono(const Dono&) = delete;
    Dono& operator=(const Dono&) = delete;
    Dono(Dono&& outro) noexcept
        : ctx_(std::exchange(outro.ctx_, nullptr)), ptr_(std::exchange(outro.ptr_, nullptr)) {}
    Dono& operator=(Dono&& outro) noexcept {
        if (this != &outro) {
            soltar();
            ctx_ = std::exchange(outro.ctx_, nullptr);
            ptr_ = std::exchange(outro.ptr_, nullptr);
        }
        return *this;
    }
    ~Dono() { soltar(); }

    T* get() const noexcept { return ptr_; }
    fz_context* ctx() const noexcept { return ctx_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

private:
    void soltar() noexcept {
        if (ptr_ != nullptr) Soltar(ctx_, ptr_);
        ptr_ = nullptr;
    }
    fz_context* ctx_ = nullptr;
    T* ptr_ = nullptr;
};

using Buffer = Dono<fz_buffer, fz_drop_buffer>;
using Fluxo = Dono<fz_stream, fz_drop_stream>;
using Imagem = Dono<fz_image, fz_drop_image>;
using Objeto = Dono<pdf_obj, pdf_drop_obj>;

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

// A MuPDF context. The first one is made with locks so that clones can serve other threads;
// each thread uses its own clone. Every clone and everything made with a context must be
// dropped before the context itself.
class Contexto {
public:
    Contexto();
    Contexto clonar() const;

    Contexto(Contexto&&) noexcept;
    Contexto& operator=(Contexto&&) noexcept;
    Contexto(const Contexto&) = delete;
    Contexto& operator=(const Contexto&) = delete;
    ~Contexto();

    fz_context* get() const noexcept { return ctx_; }
    // What MuPDF allocates through this context and its clones, counted and bounded.
    Alocador& alocador() const noexcept;

private:
    struct Travas;
    Contexto(fz_context* ctx, std::shared_ptr<Travas> travas) noexcept;
    std::shared_ptr<Travas> travas_;
    fz_context* ctx_ = nullptr;
};

// A rendered picture. Rows are stride() bytes apart, which may exceed largura() * componentes().
class Pixmap {
public:
    Pixmap() = default;
    Pixmap(fz_context* ctx, fz_pixmap* pix) noexcept : dono_(ctx, pix) {}

    int largura() const;
    int altura() const;
    int componentes() const;  // including alpha, if any
    bool tem_alpha() const;
    std::ptrdiff_t stride() const;
    const unsigned char* amostras() const;
    unsigned char* amostras();

    fz_pixmap* get() const noexcept { return dono_.get(); }

private:
    Dono<fz_pixmap, fz_drop_pixmap> dono_;
};

// How deep Form XObjects may nest before the search stops following them. MuPDF runs each
// level of a form inside several of its own exception handlers, of which it keeps 256, and
// past about 80 levels a page's drawing fails; real documents nest a handful.
inline constexpr int PROFUNDIDADE_MAXIMA_FORMULARIOS = 32;

// The most cells a tiling pattern may repeat over a page. MuPDF 1.21's draw device paints
// every cell of a fill one by one, and nothing stops it inside one fill: a pattern whose step
// is a small fraction of a point keeps it busy for hours. Past this, the pattern is drawn with
// its steps widened to fit (hatchings of real documents stay far below).
inline constexpr double MAXIMO_CELULAS_PADRAO = 1e6;

// The drawing operations (fills, strokes, clips, texts, images, shadings) a page's recording
// keeps beyond one per byte of the content it reads (conteudo_lido.hpp). Forms that draw
// other forms several times each multiply: thirty levels of a form drawn twice is a billion
// fills from a few kilobytes of file, which MuPDF records for hours into a list of gigabytes.
// Past the limit the recording stops and the page is drawn as far as it got; a page that
// draws its content once, however many operations it holds, stays below.
inline constexpr std::uint64_t MAXIMO_OPERACOES_DESENHO = 1'000'000;

struct TamanhoPixels {
    int largura = 0;
    int altura = 0;
    bool operator==(const TamanhoPixels&) const = default;
};

// A page's drawing recorded once, so that several threads can render it, each on its own clone.
class ListaExibicao {
public:
    ListaExibicao() = default;
    ListaExibicao(fz_context* ctx, fz_display_list* lista) noexcept : dono_(ctx, lista) {}
    fz_display_list* get() const noexcept { return dono_.get(); }
    // The recording stopped at its limit of operations.
    bool cortada() const noexcept { return cortada_; }
    void marcar_cortada() noexcept { cortada_ = true; }

private:
    Dono<fz_display_list, fz_drop_display_list> dono_;
    bool cortada_ = false;
};

class Pagina {
public:
    Pagina() = default;
    Pagina(fz_context* ctx, fz_page* pagina) noexcept : dono_(ctx, pagina) {}

    fz_rect limites() const;  // in points
    // The size renderizar(zoom) will give, found without rendering.
    TamanhoPixels tamanho_em_pixels(float zoom) const;
    // Opaque RGB, zoom pixels per point on both axes; `cortada`, when given, tells whether the
    // drawing stopped at its limit of operations.
    Pixmap renderizar(float zoom, bool* cortada = nullptr) const;
    ListaExibicao lista_de_exibicao() const;
    // How many of the tiling patterns the page's drawing can reach repeat more than
    // MAXIMO_CELULAS_PADRAO cells over the page, and so are drawn with wider steps.
    int padroes_densos() const;

    fz_page* get() const noexcept { return dono_.get(); }
    fz_context* ctx() const noexcept { return dono_.ctx(); }

private:
    Dono<fz_page, fz_drop_page> dono_;
};

// Renders a display list on `contexto_da_thread`, a clone owned by the calling thread.
// The pixmap belongs to that clone and must be dropped before it.
Pixmap renderizar(const ListaExibicao& lista, float zoom, Contexto& contexto_da_thread);

// The size a render of a `limites` rectangle at `zoom` gives, as MuPDF rounds it.
TamanhoPixels tamanho_em_pixels(fz_rect limites, float zoom);

// The whole file at a UTF-8 path, read once. Throws ErroMuPDF when it cannot be read.
Buffer ler_arquivo(Contexto& contexto, const std::string& caminho_utf8);

// The page tree as the file states it and as it really is. A tree that lies (a /Count that
// is not the number of its pages, a node listed twice or within itself) is rebuilt in memory
// right after the document opens: every page once, in tree order, so that MuPDF's counting
// and loading see what the file holds.
struct ArvoreDePaginas {
    int declaradas = 0;         // the root's /Count
    int encontradas = 0;        // the pages, each once
    int ignoradas = 0;          // references cut: a node met again, or a kid that is no node
    bool reconstruida = false;  // the tree lied and was rebuilt
};

class Documento {
public:
    // Opens by path alone (UTF-8); MuPDF picks the handler.
    static Documento abrir(Contexto& contexto, const std::string& caminho_utf8);
    // Opens the bytes of a file read by ler_arquivo, on any clone of the context that read
    // them; `nome` (the file's path) picks the handler as opening by path would. Every
    // document opened from the same bytes sees the same file, whatever happens on disk.
    static Documento abrir(Contexto& contexto, fz_buffer* bytes, const std::string& nome);

    int contar_paginas() const;
    bool precisa_senha() const;
    // Whether MuPDF has rebuilt the file's cross-reference table, which it does at most once
    // per document (when opening it or on meeting a broken object): before and after that,
    // reading the same object gives the same answer whatever was read before.
    bool foi_reparado() const;
    const ArvoreDePaginas& arvore_de_paginas() const noexcept { return arvore_; }
    // The page, once what it draws with is made safe for MuPDF to read (saneamento.hpp).
    Pagina carregar_pagina(int indice) const;
    // Makes what `objeto` reaches safe for MuPDF to read, as carregar_pagina does for a page.
    void sanear(pdf_obj* objeto) const;

    fz_document* get() const noexcept { return dono_.get(); }
    fz_context* ctx() const noexcept { return dono_.ctx(); }
    // The PDF view of the document, or null for other formats.
    pdf_document* como_pdf() const noexcept { return pdf_; }

private:
    Documento(fz_context* ctx, fz_document* doc) noexcept;
    void refazer_arvore_de_paginas();
    Dono<fz_document, fz_drop_document> dono_;
    pdf_document* pdf_ = nullptr;
    ArvoreDePaginas arvore_;
    // The objects already made safe, by number: each is looked at once per document.
    mutable std::unordered_set<int> saneados_;
};

}  // namespace extrator::pdf
