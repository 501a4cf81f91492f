#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "busca/plano.hpp"
#include "leitura/leitura.hpp"
#include "leitura/texto.hpp"
#include "pdf/mupdf.hpp"

namespace extrator {

// The file being scanned: its bytes, read once when it was opened, and its path, which picks
// MuPDF's handler as opening by path would. Every document of the scan is opened from these
// bytes, so all of them see the same file whatever happens on disk meanwhile.
struct ArquivoAberto {
    fz_buffer* bytes = nullptr;
    std::string nome;
};

namespace pdf {
class Contexto;
class Documento;
class Pagina;
}

// The answers of one picture's thirteen variants as they become known.
class Decodificacao {
public:
    virtual ~Decodificacao() = default;
    // The reading of variant idx (counted from 1), once it is known: its texts, or the
    // failure that ends the search. Work an engine did ahead and could not finish (memory, a
    // picture given up) is never handed over: the engine does that variant in the search's
    // turn. The search asks only for variants that answer for themselves
    // (variante_que_responde); an engine may decode only those.
    virtual Leitura variante(int idx) = 0;
};

// An embedded image as the search sees it: not extracted (nothing to decode), extracted but
// unreadable (bgr empty), or a BGR picture. The engines keep a rendered page in it too.
struct ImagemEmbutida {
    bool extraida = false;
    cv::Mat bgr;
    bool cortada = false;  // a rendered page whose drawing stopped at pdf::MAXIMO_OPERACOES_DESENHO
};

// A page drawn at one zoom step, and whether its drawing stopped at
// pdf::MAXIMO_OPERACOES_DESENHO operations (the same at every zoom).
struct PaginaDesenhada {
    cv::Mat bgr;
    bool cortada = false;
};

// Does the heavy and pure work of the search: rendering, extracting, decoding variants. The
// search itself walks the pages, pictures and variants in their fixed order and does all the
// logging, so an engine may work ahead of it on other threads without changing one line of
// what is logged or returned.
class Motor {
public:
    virtual ~Motor() = default;

    virtual void documento_aberto(pdf::Contexto& ctx, pdf::Documento& doc, const ArquivoAberto& arquivo,
                                  int total_paginas) = 0;
    virtual void pagina_carregada(int indice) = 0;
    // A render step of page `indice`'s plan ended, with a text or without: the plan says which
    // steps that leaves undone and which one comes next.
    virtual void passo_concluido(int indice, const Passo& passo, bool leu_texto) = 0;
    virtual void documento_fechando() = 0;

    // Pages of the open document are drawn by renderizar_isolada, so that every engine gives
    // the same pixels; a page handed in from outside a document scan is drawn as it is.
    virtual PaginaDesenhada renderizar(pdf::Pagina& pagina, LugarFigura lugar, float zoom) = 0;
    virtual ImagemEmbutida imagem(pdf::Documento& doc, LugarFigura lugar, int xref) = 0;
    virtual std::unique_ptr<Decodificacao> decodificar(const cv::Mat& img_bgr, LugarFigura lugar) = 0;
};

// Everything on the calling thread, in order: the plain search. `disponivel` is the memory the
// machine had when the scan began, against which the embedded images' sizes are checked. Once
// `parada` is set, a variant being decoded gives up inside the detector with
// DecodificacaoCancelada.
std::unique_ptr<Motor> novo_motor_sequencial(std::uint64_t disponivel = std::numeric_limits<std::uint64_t>::max(),
                                             const std::atomic<bool>* parada = nullptr);

// A picture's variants decoded in the plain order, each when the search asks for it, one
// variant held at a time: the sequential engine's way, and the parallel engine's once it
// searches a document alone.
std::unique_ptr<Decodificacao> decodificacao_em_sequencia(const cv::Mat& img_bgr, const std::atomic<bool>* parada);

} // namespace extrator
