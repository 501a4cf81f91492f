#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "leitura/texto.hpp"
#include "busca/erros.hpp"
#include "motor/motor.hpp"
#include "busca/observador.hpp"
#include "busca/plano.hpp"

namespace extrator {

namespace pdf {
class Documento;
class Pagina;
}

inline constexpr const char* ORIGEM_RENDERIZACAO = "renderização da página";
inline constexpr const char* ORIGEM_EMBUTIDA = "imagem embutida no PDF";

// One code found in the document.
struct QRCodeResult {
    int pagina = 0;      // counted from 1
    std::string origem;  // ORIGEM_RENDERIZACAO or ORIGEM_EMBUTIDA
    std::string texto;   // UTF-8, trimmed, never empty
    bool operator==(const QRCodeResult&) const = default;
};

// A scan stopped by Varredura::pedir_parada. It carries what the pages searched whole before
// the stop had found, and the page it stopped on, so the one who asked can report them.
class BuscaInterrompida : public std::runtime_error {
public:
    BuscaInterrompida(int pagina, int total_paginas, std::vector<QRCodeResult> resultados);
    int pagina;         // the page being searched when the scan stopped, from 1; 0 before the first
    int total_paginas;  // 0 when the document was not yet open
    std::vector<QRCodeResult> resultados;  // of pages 1 to pagina - 1
};

// The QR search of one document: every page rendered at growing zoom and every embedded
// image, each picture decoded in thirteen variants. Progress goes to the observer only.
class Varredura {
public:
    // `trabalhos` is how many threads may work on a document: 0 for every hardware thread,
    // 1 for the plain sequential order. What is logged and returned is the same for all.
    // `memoria_livre` tells the memory the machine has free (tests hand in their own).
    using MemoriaLivre = std::function<std::uint64_t()>;
    explicit Varredura(Observador& observador, int trabalhos = 0, MemoriaLivre memoria_livre = {});
    ~Varredura();

    std::vector<QRCodeResult> extrair_qrcode_do_pdf(const std::string& caminho_pdf);
    ListaTextos tentar_na_pagina_renderizada(pdf::Pagina& pagina);
    ListaTextos tentar_nas_imagens_embutidas(pdf::Documento& doc, pdf::Pagina& pagina);
    ListaTextos decodificar_em_variantes(const cv::Mat& img_bgr);
    std::vector<cv::Mat> gerar_variantes(const cv::Mat& img_bgr) const;
    TextosLidos decode_opencv_qr(const cv::Mat& img_bgr) const;
    ListaTextos remover_duplicados(const ListaTextos& lista) const;

    // Called on the scan's thread as the search reaches each page (zero-based index, total):
    // whoever runs several documents learns when this one nears its end.
    using AoCarregarPagina = std::function<void(int indice, int total)>;
    void ao_carregar_pagina(AoCarregarPagina aviso) { ao_carregar_pagina_ = std::move(aviso); }

    // Any thread: the scan under way, or the next one to begin, stops at its next step (a page,
    // a picture, a variant, or inside the detector) and throws BuscaInterrompida, the document
    // closed. The request ends with the scan it stopped.
    void pedir_parada() noexcept { parada_ = true; }
    // Takes back a request that came after the last scan ended, before a new one begins.
    void retirar_pedido_de_parada() noexcept { parada_ = false; }
    bool parada_pedida() const noexcept { return parada_; }

    // Whether the file of the last scan was damaged: MuPDF repaired it to open it, or its
    // page tree lied and was rebuilt. Part of its content may be missing, so "no code found"
    // says less than it seems.
    bool arquivo_danificado() const noexcept { return arquivo_danificado_; }

private:
    ListaTextos decodificar(const cv::Mat& img_bgr, LugarFigura lugar);
    // The plan of the page being searched: its render steps, and its images once listed.
    PlanoDaPagina& plano_da_pagina();
    std::uint64_t memoria_disponivel() const;
    // The memory free for a scan that begins now.
    std::uint64_t memoria_no_inicio() const;

    Observador& observador_;
    int trabalhos_;
    MemoriaLivre memoria_livre_;
    AoCarregarPagina ao_carregar_pagina_;
    std::unique_ptr<Motor> motor_;     // the engine of the document being scanned
    int indice_pagina_ = -1;           // the page being searched, zero-based
    std::optional<PlanoDaPagina> plano_;
    std::uint64_t disponivel_ = 0;     // memory the machine had when the scan began
    bool arquivo_danificado_ = false;
    std::atomic<bool> parada_{false};
};

} // namespace extrator
