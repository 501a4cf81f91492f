#include "scan/varredura_documento.hpp"

#include <filesystem>
#include <set>
#include <utility>

#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "scan/decode/decodificacao.hpp"
#include "scan/decode/variantes.hpp"
#include "scan/figuras.hpp"
#include "scan/motor_paralelo.hpp"
#include "plataforma/memoria.hpp"
#include "scan/pdf/mupdf.hpp"

namespace extrator {

Varredura::Varredura(Observador& observador, int trabalhos)
    : observador_(observador), trabalhos_(trabalhos), motor_(novo_motor_sequencial()) {
    // OpenCV warns on stderr about every code it cannot read; the log already tells the story.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    // Every decoding runs on one thread, the pool's or the caller's: OpenCV's own threads
    // would compete with the pool, and the detector's answers can depend on how OpenCV
    // splits its work among them.
    cv::setNumThreads(1);
}

Varredura::~Varredura() = default;

std::uint64_t Varredura::memoria_disponivel() const {
    return disponivel_ ? disponivel_ : plataforma::memoria_disponivel();
}

namespace {

bool existe(const std::string& caminho_utf8) {
    std::error_code erro;
    const auto caminho = std::filesystem::path(std::u8string(caminho_utf8.begin(), caminho_utf8.end()));
    return std::filesystem::exists(std::filesystem::symlink_status(caminho, erro));
}

} // namespace

std::vector<QRCodeResult> Varredura::extrair_qrcode_do_pdf(const std::string& caminho_pdf) {
    if (!existe(caminho_pdf))
        throw ErroArquivoNaoEncontrado();

    observador_.log("Abrindo PDF...");
    pdf::Contexto ctx;
    auto doc = std::make_unique<pdf::Documento>(pdf::Documento::abrir(ctx, caminho_pdf));
    observador_.log("PDF aberto com sucesso. Total de páginas: " + std::to_string(doc->contar_paginas()));

    // From here on every way out closes the document, then says so.
    std::unique_ptr<pdf::Pagina> pagina;
    auto fechar = [&] {
        if (motor_)
            motor_->documento_fechando();
        pagina.reset();
        doc.reset();
        motor_ = novo_motor_sequencial();
        indice_pagina_ = -1;
        disponivel_ = 0;
        observador_.log("PDF fechado.");
    };

    std::vector<QRCodeResult> resultados;
    try {
        // MuPDF opens such a file and renders blank pages: searching them would report
        // "nothing found" for a document that was never read.
        if (doc->precisa_senha())
            throw ErroSenha();

        std::set<std::pair<int, std::string>> ja_vistos;
        auto acrescentar = [&](int k, const ListaTextos& textos, const char* origem) {
            for (const auto& texto : textos)
                if (ja_vistos.emplace(k, texto).second)
                    resultados.push_back({k, origem, texto});
        };

        disponivel_ = plataforma::memoria_disponivel();
        const int total_paginas = doc->contar_paginas();
        motor_ = trabalhos_ == 1 ? novo_motor_sequencial() : novo_motor_paralelo(trabalhos_, disponivel_);
        motor_->documento_aberto(ctx, *doc, caminho_pdf, total_paginas);

        const std::string de_total = " de " + std::to_string(total_paginas) + "...";
        for (int indice_pagina = 0; indice_pagina < total_paginas; ++indice_pagina) {
            const int k = indice_pagina + 1;
            observador_.log("Processando página " + std::to_string(k) + de_total);
            observador_.postar_status("Status: Processando página " + std::to_string(k) + de_total);
            pagina.reset();
            pagina = std::make_unique<pdf::Pagina>(doc->carregar_pagina(indice_pagina));
            indice_pagina_ = indice_pagina;
            motor_->pagina_carregada(indice_pagina, *pagina);

            acrescentar(k, tentar_na_pagina_renderizada(*pagina), ORIGEM_RENDERIZACAO);
            acrescentar(k, tentar_nas_imagens_embutidas(*doc, *pagina), ORIGEM_EMBUTIDA);
        }
    } catch (...) {
        fechar();
        throw;
    }
    fechar();
    return resultados;
}

ListaTextos Varredura::decodificar(const cv::Mat& img_bgr, LugarFigura lugar) {
    verificar_memoria_variantes(img_bgr.size(), memoria_disponivel());
    auto decodificacao = motor_->decodificar(img_bgr, lugar);
    // Each hit line is written as soon as its variant and those before it are known.
    return registrar_acertos([&](int idx) { return decodificacao->variante(idx); }, observador_);
}

ListaTextos Varredura::decodificar_em_variantes(const cv::Mat& img_bgr) {
    return decodificar(img_bgr, LugarFigura{});
}

std::vector<cv::Mat> Varredura::gerar_variantes(const cv::Mat& img_bgr) const {
    return extrator::gerar_variantes(img_bgr);
}

std::optional<std::string> Varredura::decode_opencv_qr(const cv::Mat& img_bgr) const {
    return extrator::decode_opencv_qr(img_bgr);
}

ListaTextos Varredura::remover_duplicados(const ListaTextos& lista) const {
    return extrator::remover_duplicados(lista);
}

} // namespace extrator
