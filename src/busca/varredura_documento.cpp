#include "busca/varredura_documento.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <string_view>
#include <set>
#include <utility>

#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "busca/acertos.hpp"
#include "leitura/decodificacao.hpp"
#include "leitura/reuso_blocos.hpp"
#include "leitura/variantes.hpp"
#include "busca/figuras.hpp"
#include "motor/paralelo/agenda.hpp"
#include "motor/paralelo/motor_paralelo.hpp"
#include "plataforma/avisos_jpeg.hpp"
#include "plataforma/memoria.hpp"
#include "pdf/alocador.hpp"
#include "pdf/mupdf.hpp"

namespace extrator {

BuscaInterrompida::BuscaInterrompida(int pagina_, int total_paginas_, std::vector<QRCodeResult> resultados_)
    : std::runtime_error("busca interrompida a pedido"),
      pagina(pagina_),
      total_paginas(total_paginas_),
      resultados(std::move(resultados_)) {}

Varredura::Varredura(Observador& observador, int trabalhos, MemoriaLivre memoria_livre)
    : observador_(observador),
      trabalhos_(trabalhos),
      memoria_livre_(memoria_livre ? std::move(memoria_livre) : MemoriaLivre(plataforma::memoria_disponivel)),
      motor_(novo_motor_sequencial()) {
    // OpenCV warns on stderr about every code it cannot read; the log already tells the story.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    plataforma::calar_avisos_jpeg();
    // Every decoding runs on one thread, the pool's or the caller's: OpenCV's own threads
    // would compete with the pool, and the detector's answers can depend on how OpenCV
    // splits its work among them.
    cv::setNumThreads(1);
    ReusoDeBlocos::instalar();
}

Varredura::~Varredura() = default;

std::uint64_t Varredura::memoria_disponivel() const {
    return disponivel_ ? disponivel_ : memoria_livre_();
}

std::uint64_t Varredura::memoria_no_inicio() const {
    const std::uint64_t livre = memoria_livre_();
    if (trabalhos_ == 1)
        return livre;
    // What the pool holds is counted as free: it belongs to work that ends (another
    // document's, searched alongside this one, or work given up), and a document alone
    // would find it free. MuPDF's memory for work done ahead is the pool's too.
    const std::uint64_t do_pool = Agenda::compartilhada(trabalhos_).em_uso() + pdf::Alocador::adiantado_no_processo();
    return livre > std::numeric_limits<std::uint64_t>::max() - do_pool ? std::numeric_limits<std::uint64_t>::max()
                                                                        : livre + do_pool;
}

namespace {

std::filesystem::path caminho_de(const std::string& caminho_utf8) {
    return std::filesystem::path(std::u8string(caminho_utf8.begin(), caminho_utf8.end()));
}

bool existe(const std::string& caminho_utf8) {
    std::error_code erro;
    return std::filesystem::exists(std::filesystem::symlink_status(caminho_de(caminho_utf8), erro));
}

bool e_pasta(const std::string& caminho_utf8) {
    std::error_code erro;
    return std::filesystem::is_directory(caminho_de(caminho_utf8), erro);
}

// A pipe, a socket or a device: reading one may wait for ever, or never end.
bool e_especial(const std::string& caminho_utf8) {
    std::error_code erro;
    const auto estado = std::filesystem::status(caminho_de(caminho_utf8), erro);
    if (erro)
        return false;
    return std::filesystem::exists(estado) && !std::filesystem::is_regular_file(estado) &&
           !std::filesystem::is_directory(estado);
}

std::string paginas(int n) { return std::to_string(n) + (n == 1 ? " página" : " páginas"); }

// What was done to a page tree that lied, for the log.
std::string linha_da_arvore(const pdf::ArvoreDePaginas& arvore) {
    std::string linha = "A árvore de páginas do PDF está danificada: o arquivo declara " +
                        paginas(arvore.declaradas) + " e contém " + paginas(arvore.encontradas);
    if (arvore.ignoradas == 1)
        linha += "; 1 referência repetida ou inválida foi ignorada";
    else if (arvore.ignoradas > 1)
        linha += "; " + std::to_string(arvore.ignoradas) + " referências repetidas ou inválidas foram ignoradas";
    return linha + ". Cada página que o arquivo contém será examinada uma vez, na ordem da árvore.";
}

// A PDF begins with its header, though readers accept up to a kilobyte of anything before it.
bool tem_cabecalho_pdf(const pdf::Buffer& bytes) {
    unsigned char* dados = nullptr;
    const std::size_t n = fz_buffer_storage(bytes.ctx(), bytes.get(), &dados);
    const std::string_view inicio(reinterpret_cast<const char*>(dados), std::min<std::size_t>(n, 1024 + 5));
    return inicio.find("%PDF-") != std::string_view::npos;
}

} // namespace

std::vector<QRCodeResult> Varredura::extrair_qrcode_do_pdf(const std::string& caminho_pdf) {
    // A stop asked for ends with the scan it stopped, whichever way the scan ends.
    struct FimDoPedido {
        std::atomic<bool>& parada;
        ~FimDoPedido() { parada = false; }
    } fim_do_pedido{parada_};
    if (parada_)
        throw BuscaInterrompida(0, 0, {});
    if (!existe(caminho_pdf))
        throw ErroArquivoNaoEncontrado();

    arquivo_danificado_ = false;
    observador_.log("Abrindo PDF...");
    pdf::Contexto ctx;
    // Read once for the whole document; it bounds MuPDF's own allocations too.
    const std::uint64_t disponivel = memoria_no_inicio();
    ctx.alocador().limitar(Agenda::orcamento_padrao(disponivel));
    // The file is read once: every document of the scan is opened from these bytes.
    pdf::Buffer bytes;
    try {
        // A folder reads as an empty file on some systems.
        if (e_pasta(caminho_pdf))
            throw ErroLegivel(MSG_ARQUIVO_ILEGIVEL);
        if (e_especial(caminho_pdf))
            throw ErroLegivel(MSG_NAO_E_ARQUIVO_COMUM);
        bytes = pdf::ler_arquivo(ctx, caminho_pdf);
    } catch (...) {
        if (!existe(caminho_pdf))
            std::throw_with_nested(ErroArquivoNaoEncontrado());
        relancar_legivel(MSG_ARQUIVO_ILEGIVEL, MSG_ARQUIVO_ILEGIVEL);
    }
    const ArquivoAberto arquivo{bytes.get(), caminho_pdf};
    std::unique_ptr<pdf::Documento> doc;
    int total_paginas = 0;
    try {
        doc = std::make_unique<pdf::Documento>(pdf::Documento::abrir(ctx, arquivo.bytes, arquivo.nome));
        total_paginas = doc->contar_paginas();
        // What MuPDF opens without a single page is what is left of a damaged file.
        if (total_paginas <= 0 && !doc->precisa_senha())
            throw ErroLegivel(MSG_PDF_DANIFICADO);
    } catch (...) {
        const char* mensagem = tem_cabecalho_pdf(bytes) ? MSG_PDF_DANIFICADO : MSG_NAO_E_PDF;
        relancar_legivel(mensagem, mensagem);
    }
    observador_.log("PDF aberto com sucesso. Total de páginas: " + std::to_string(total_paginas));
    if (doc->foi_reparado()) {
        arquivo_danificado_ = true;
        observador_.log(MSG_PDF_REPARADO);
    }
    if (doc->arvore_de_paginas().reconstruida) {
        arquivo_danificado_ = true;
        observador_.log(linha_da_arvore(doc->arvore_de_paginas()));
    }

    // From here on every way out closes the document, then says so.
    std::unique_ptr<pdf::Pagina> pagina;
    auto fechar = [&] {
        if (motor_)
            motor_->documento_fechando();
        pagina.reset();
        doc.reset();
        motor_ = novo_motor_sequencial();
        indice_pagina_ = -1;
        plano_.reset();
        disponivel_ = 0;
        observador_.log("PDF fechado.");
    };

    std::vector<QRCodeResult> resultados;
    std::size_t de_paginas_inteiras = 0;  // how many of them the pages searched whole found
    int k = 0;  // the page being searched, from 1; 0 before the first
    try {
        // MuPDF opens such a file and renders blank pages: searching them would report
        // "nothing found" for a document that was never read.
        if (doc->precisa_senha())
            throw ErroSenha();

        std::set<std::pair<int, std::string>> ja_vistos;
        auto acrescentar = [&](int pagina_k, const ListaTextos& textos, const char* origem) {
            for (const auto& texto : textos)
                if (ja_vistos.emplace(pagina_k, texto).second)
                    resultados.push_back({pagina_k, origem, texto});
        };

        disponivel_ = disponivel;
        total_paginas = doc->contar_paginas();
        // A pool that could start no thread at all leaves the plain order.
        const bool sequencial = trabalhos_ == 1 || Agenda::compartilhada(trabalhos_).trabalhadores() == 0;
        motor_ = sequencial ? novo_motor_sequencial(disponivel_, &parada_)
                            : novo_motor_paralelo(trabalhos_, disponivel_, memoria_livre_, &parada_);
        motor_->documento_aberto(ctx, *doc, arquivo, total_paginas);

        const std::string de_total = " de " + std::to_string(total_paginas) + "...";
        for (int indice_pagina = 0; indice_pagina < total_paginas; ++indice_pagina) {
            de_paginas_inteiras = resultados.size();
            k = indice_pagina + 1;
            if (parada_)
                throw DecodificacaoCancelada();
            observador_.log("Processando página " + std::to_string(k) + de_total);
            observador_.postar_status("Status: Processando página " + std::to_string(k) + de_total);
            pagina.reset();
            pagina = std::make_unique<pdf::Pagina>(doc->carregar_pagina(indice_pagina));
            indice_pagina_ = indice_pagina;
            plano_.emplace(indice_pagina);
            motor_->pagina_carregada(indice_pagina);
            if (ao_carregar_pagina_)
                ao_carregar_pagina_(indice_pagina, total_paginas);

            acrescentar(k, tentar_na_pagina_renderizada(*pagina), ORIGEM_RENDERIZACAO);
            acrescentar(k, tentar_nas_imagens_embutidas(*doc, *pagina), ORIGEM_EMBUTIDA);
        }
    } catch (...) {
        fechar();
        // Whatever the stop interrupted (a wait, a drawing, the detector) ends the same way.
        if (parada_) {
            resultados.resize(de_paginas_inteiras);
            throw BuscaInterrompida(k, total_paginas, std::move(resultados));
        }
        if (k == 0)
            relancar_legivel(MSG_PDF_DANIFICADO, MSG_PDF_DANIFICADO);
        relancar_legivel(mensagem_pagina_danificada(k), mensagem_falha_na_pagina(k));
    }
    fechar();
    return resultados;
}

PlanoDaPagina& Varredura::plano_da_pagina() {
    if (!plano_ || plano_->pagina() != indice_pagina_)
        plano_.emplace(indice_pagina_);
    return *plano_;
}

ListaTextos Varredura::decodificar(const cv::Mat& img_bgr, LugarFigura lugar) {
    verificar_memoria_variantes(img_bgr.size(), memoria_disponivel());
    auto decodificacao = motor_->decodificar(img_bgr, lugar);
    // Each hit line is written as soon as its variant and those before it are known. A variant
    // another answers for takes that one's answer, asked of the engine once for both.
    // A reading that failed ends the search here: its lines before it stay written.
    int respondida = 0;
    Leitura resposta;
    return registrar_acertos(
        [&](int idx) {
            if (parada_)
                throw DecodificacaoCancelada();
            const int quem = variante_que_responde(idx);
            if (quem != respondida) {
                resposta = decodificacao->variante(quem);
                respondida = quem;
            }
            return Leitura(resposta).textos_ou_falha();
        },
        observador_);
}

ListaTextos Varredura::decodificar_em_variantes(const cv::Mat& img_bgr) {
    return decodificar(img_bgr, LugarFigura{});
}

std::vector<cv::Mat> Varredura::gerar_variantes(const cv::Mat& img_bgr) const {
    return extrator::gerar_variantes(img_bgr);
}

TextosLidos Varredura::decode_opencv_qr(const cv::Mat& img_bgr) const {
    return extrator::decode_opencv_qr(img_bgr);
}

ListaTextos Varredura::remover_duplicados(const ListaTextos& lista) const {
    return extrator::remover_duplicados(lista);
}

} // namespace extrator
