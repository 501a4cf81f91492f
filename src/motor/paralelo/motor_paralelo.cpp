#include "motor/paralelo/motor_paralelo.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <type_traits>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "plataforma/memoria.hpp"
#include "motor/paralelo/agenda.hpp"
#include "leitura/decodificacao.hpp"
#include "motor/paralelo/decodificacao_paralela.hpp"
#include "busca/figuras.hpp"
#include "pdf/alocador.hpp"
#include "pdf/imagens.hpp"
#include "pdf/mupdf.hpp"
#include "motor/paralelo/registro_figuras.hpp"
#include "motor/paralelo/tarefas.hpp"

namespace extrator {
namespace {

using paralelo::EstadoPagina;
using paralelo::falta_de_memoria;
using paralelo::Figura;
using paralelo::Oficina;
using paralelo::RegistroFiguras;

// Pages prepared ahead of the one being searched.
constexpr int PAGINAS_ADIANTE = 2;
// How far the render search of a page is prepared ahead of it: the steps sent are those up to
// this many after the last one that ended without a text. A page whose code is read at its
// first step then never draws its largest pictures, and the step the search goes to next was
// sent one step earlier, so its render has had the previous step's decodings to run beside.
// Pages prepared ahead of the search follow the page searched last: on a document whose pages
// need every step they get every step at once.
constexpr int ZOOMS_ADIANTE = 2;
// Before any step of a document has ended, pages are prepared up to their first step only:
// most documents with a code have it read there, and on a page without one the first step's
// slowest decodings leave the workers that draw the next step once it is sent.
constexpr int ALCANCE_INICIAL = 0;
// How often a wait of the search looks for a stop request or a group given up.
constexpr std::chrono::milliseconds INTERVALO_DA_ESPERA{50};
// Tasks that make a picture go before the decodings of pictures already made.
constexpr double CUSTO_DE_FIGURA = 1e30;
// Images are taken out ahead of the search only while this much of the budget stays free
// (its share, in 1/2^n): pictures held for later must leave room for the renders and the
// decodings the search waits for first.
constexpr int FOLGA_PARA_EXTRAIR = 1;

// The budget for what the pool holds now plus this much free memory; a platform that cannot
// tell what is free gives the largest number, which must not wrap around.
std::uint64_t orcamento_com(std::uint64_t livre, std::uint64_t em_uso) {
    const auto soma = livre > std::numeric_limits<std::uint64_t>::max() - em_uso
                          ? std::numeric_limits<std::uint64_t>::max()
                          : livre + em_uso;
    return Agenda::orcamento_padrao(soma);
}

// A variant's reading that is no answer for the search: the decoding ran out of memory beside
// other work, or gave up because its picture was given up. The search decodes that variant itself.
bool nao_feita(const Leitura& leitura) {
    return leitura.falha == Leitura::Falha::memoria || leitura.falha == Leitura::Falha::cancelada;
}

// The search's view of one picture's variants. When the search is done with them, the
// picture goes with its reservation: the variants still running keep their own copy.
class DecodificacaoParalela : public Decodificacao {
public:
    DecodificacaoParalela(std::shared_ptr<Oficina> o, std::shared_ptr<Figura> figura,
                          std::function<Leitura(int)> resposta)
        : o_(std::move(o)), figura_(std::move(figura)), resposta_(std::move(resposta)) {}
    ~DecodificacaoParalela() override {
        RegistroFiguras::Sobras sobras;
        {
            std::lock_guard trava(o_->m);
            sobras = RegistroFiguras::concluida(*figura_);
        }
        o_->agenda.reavaliar();
    }
    Leitura variante(int idx) override { return resposta_(idx); }

private:
    std::shared_ptr<Oficina> o_;
    std::shared_ptr<Figura> figura_;
    std::function<Leitura(int)> resposta_;
};

// Who touches what. The search's thread is the one that calls the Motor methods; a task is a
// function the pool runs on one of its workers.
//
// | what                                  | touched by                         | guarded by / lifetime                          |
// |---------------------------------------|------------------------------------|------------------------------------------------|
// | figuras_ (pages, pictures, groups)    | search's thread; tasks via Figura  | Oficina::m                                     |
// | a Figura's picture, answers, reserva  | the task that makes it; the search | Oficina::m; tasks hold the Figura (shared_ptr) |
// | a_preparar_, atual_, total_, alcance_ | search's thread                    | Oficina::m                                     |
// | adiante_ (the document ahead)         | search's thread only (its opener)  | no lock: the lock is released around MuPDF     |
// | doc_, ctx_ (the search's own)         | search's thread                    | set at open, cleared at close                  |
// | contextos_[i] (worker i's context)    | render tasks on worker i           | closing waits for Oficina::renderizando == 0   |
// | arquivo_ (the file's bytes)           | search's thread; render tasks      | read-only while the document is open           |
// | GrupoTarefas::nivel, cancelado        | anyone                             | atomics; the pool reads them when it picks     |
// | the pool's queue, budget, reservations| anyone                             | Agenda's own lock, taken inside Oficina::m     |
// | what each worker runs, its promise    | the pool's workers                 | Agenda's own lock                              |
// | a variant task's offered parts        | that task; idle workers, one part  | Agenda's lock, then OpenCV's parts lock; the   |
// |                                       | at a time (ajudantes_opencv)       | task withdraws them before its call returns    |
// | a picture's shared enlargements       | its variant tasks                  | VariantesCompartilhadas' own lock, taken with  |
// | (VariantesCompartilhadas)             |                                    | no other held; a task waits there only for one |
// |                                       |                                    | that is making the enlargement                 |
//
// The lock order is Oficina::m, then the pool's lock, then an offer's own lock, never the
// other way: a reservation is given back (which takes the pool's lock) after Oficina::m is
// released where possible, a task never calls into the engine with the pool's lock held, and a
// helper runs its part with no lock held.

// Works ahead of the search on a document of its own, opened from the same bytes: it loads the
// next pages, sends their renders to the pool, lists their images and takes them out. The
// search's document is read by the search alone, in its order. MuPDF rebuilds a damaged file's
// cross-references at most once per document, when it first meets a broken object; until then,
// and on a document repaired when it was opened, every object reads the same whatever was read
// before. So what the work ahead took from its document while neither document had been
// repaired since opening is what the search would take from its own, and anything else the
// search does itself.
class MotorParalelo : public Motor {
public:
    MotorParalelo(int trabalhadores, std::uint64_t disponivel, std::function<std::uint64_t()> memoria_livre,
                  const std::atomic<bool>* parada)
        : o_(std::make_shared<Oficina>(Agenda::compartilhada(trabalhadores), disponivel)),
          memoria_livre_(std::move(memoria_livre)), parada_(parada) {}

    // The search closes its document itself; this is for a way out that did not.
    ~MotorParalelo() override {
        if (ctx_)
            documento_fechando();
    }

    void documento_aberto(pdf::Contexto& ctx, pdf::Documento& doc, const ArquivoAberto& arquivo,
                          int total_paginas) override {
        std::unique_lock trava(o_->m);
        doc_ = &doc;
        ctx_ = &ctx;
        arquivo_ = arquivo;
        total_ = total_paginas;
        atual_ = -1;
        alcance_ = ALCANCE_INICIAL;
        const auto em_uso = o_->agenda.em_uso();
        o_->agenda.definir_orcamento(
            std::min(orcamento_com(o_->disponivel, em_uso), orcamento_com(plataforma::memoria_alocavel(), em_uso)));
        alocador_ = &ctx.alocador();
        limitar_adiantado();
        trava.unlock();
        reparado_ = doc.foi_reparado();
        // The document ahead and the workers' contexts are work done ahead: what they hold
        // is bounded with the pool, not counted against the search.
        const pdf::TrabalhoAdiantado adiantado;
        try {
            auto adiante = std::make_unique<pdf::Documento>(pdf::Documento::abrir(ctx, arquivo.bytes, arquivo.nome));
            // The same steps the search took on its document.
            if (adiante->contar_paginas() == total_paginas && !adiante->precisa_senha() &&
                adiante->foi_reparado() == reparado_)
                adiante_ = std::move(adiante);
        } catch (...) {
            // Without its document the work ahead only renders; the search reads the rest itself.
        }
        // Each worker renders with a context of its own, cloned here, on the thread that owns
        // the original.
        for (int i = 0; i < o_->agenda.trabalhadores(); ++i)
            contextos_.push_back(std::make_unique<pdf::Contexto>(ctx.clonar()));
    }

    void pagina_carregada(int indice) override {
        std::unique_lock trava(o_->m);
        atual_ = indice;
        // The budget follows the memory that is free, counting what this pool holds as its own,
        // and what the process may still allocate: past an address-space limit the work done
        // at once fails, where the search alone, in its order, would not.
        const auto em_uso = o_->agenda.em_uso();
        o_->agenda.definir_orcamento(std::min({orcamento_com(o_->disponivel, em_uso),
                                               orcamento_com(memoria_livre_(), em_uso),
                                               orcamento_com(plataforma::memoria_alocavel(), em_uso)}));
        limitar_adiantado();
        // Pages already searched are done with.
        figuras_.largar_anteriores(indice);
        if (!figuras_.contem(indice))
            preparar(trava, indice);
        figuras_.tornar_necessaria(indice);
        for (int j = indice + 1; j <= indice + PAGINAS_ADIANTE && j < total_; ++j)
            if (!figuras_.contem(j) && std::find(a_preparar_.begin(), a_preparar_.end(), j) == a_preparar_.end())
                a_preparar_.push_back(j);
        o_->agenda.reavaliar();
    }

    void passo_concluido(int indice, const Passo& passo, bool leu_texto) override {
        std::lock_guard trava(o_->m);
        // Whether the plan's render search of this page ends here.
        const bool encerrou = leu_texto && passo.texto_encerra_a_serie;
        alcance_ = encerrou ? passo.ordem + ZOOMS_ADIANTE - 1 : std::max(alcance_, passo.ordem + ZOOMS_ADIANTE);
        // This page goes on only if its render search did not end; the pages ahead follow it
        // either way.
        for (int j = encerrou ? indice + 1 : indice; j <= indice + PAGINAS_ADIANTE; ++j)
            if (EstadoPagina* estado = figuras_.achar(j); estado && !estado->zoom_leu_texto())
                enviar_zooms(*estado, j, alcance_);
        figuras_.passo_concluido(indice, passo, leu_texto);
        o_->agenda.reavaliar();
    }

    void documento_fechando() override {
        largar_o_adiantado();
        if (alocador_)
            alocador_->limitar_adiantado(pdf::Alocador::SEM_LIMITE, nullptr);
        alocador_ = nullptr;
        // What this document's pictures and decodings took is free now, spread over the
        // workers' arenas; the next document starts from what is really in use.
        plataforma::devolver_memoria_livre();
        doc_ = nullptr;
        ctx_ = nullptr;
    }

    PaginaDesenhada renderizar(pdf::Pagina& pagina, LugarFigura lugar, float zoom) override {
        {
            std::unique_lock trava(o_->m);
            // A picture given up (a text read at an earlier zoom step of its page) may never be
            // made: the search draws it itself.
            if (auto figura = figuras_.procurar(lugar); figura && !figura->grupo->cancelado) {
                figura->grupo->nivel = GrupoTarefas::NECESSARIO;
                o_->agenda.reavaliar();
                esperar(trava, [&] { return figura->imagem.pronto || figura->grupo->cancelado; });
                if (figura->imagem.pronto && !figura->invalida) {
                    if (figura->imagem.erro)
                        std::rethrow_exception(figura->imagem.erro);
                    return {figura->imagem.valor.bgr, figura->imagem.valor.cortada};
                }
            }
        }
        return em_sua_vez([&] {
            if (ctx_ && lugar.pagina >= 0)
                return renderizar_isolada(arquivo_, lugar.pagina, zoom, *ctx_);
            return desenhar_pagina(pagina, zoom);
        });
    }

    ImagemEmbutida imagem(pdf::Documento& doc, LugarFigura lugar, int xref) override {
        if (doc_ == &doc && doc.foi_reparado() == reparado_) {
            std::unique_lock trava(o_->m);
            const int posicao = lugar.fonte - LugarFigura::ORIGEM_IMAGEM;
            EstadoPagina* estado = figuras_.achar(lugar.pagina);
            if (estado && estado->listada && estado->plano.imagem(posicao, xref)) {
                auto figura = estado->imagens[posicao];
                figura->grupo->nivel = GrupoTarefas::NECESSARIO;
                o_->agenda.reavaliar();
                // Its extraction, and those before it, may still be waiting for this thread.
                while (figuras_.contem(lugar.pagina) && figuras_.pagina(lugar.pagina).extraidas < std::size_t(posicao))
                    extrair_proxima(trava, lugar.pagina);
                // A picture given up before it was made is made by the search itself.
                esperar(trava, [&] { return figura->imagem.pronto || figura->grupo->cancelado; });
                if (figura->imagem.pronto && !figura->invalida) {
                    if (figura->imagem.erro)
                        std::rethrow_exception(figura->imagem.erro);
                    return figura->imagem.valor;
                }
            }
        }
        return em_sua_vez([&] { return extrair_e_decodificar(doc, xref, o_->disponivel); });
    }

    std::unique_ptr<Decodificacao> decodificar(const cv::Mat& img_bgr, LugarFigura lugar) override {
        if (sozinho_)
            return decodificacao_em_sequencia(img_bgr, parada_);
        std::shared_ptr<Figura> figura;
        {
            std::lock_guard trava(o_->m);
            figura = figuras_.procurar(lugar);
            if (!figura || !figura->decodificando || figura->entregue || figura->grupo->cancelado ||
                figura->imagem.valor.bgr.data != img_bgr.data) {
                figura = std::make_shared<Figura>(
                    std::make_shared<GrupoTarefas>(GrupoTarefas::NECESSARIO, lugar.pagina, lugar.fonte, documento_));
                figuras_.guardar_avulsa(figura);
                figura->imagem.pronto = true;
                figura->imagem.valor = {true, img_bgr};
                paralelo::enviar_variantes(o_, figura);
            }
            figura->grupo->nivel = GrupoTarefas::NECESSARIO;
            o_->agenda.reavaliar();
        }
        // The variants the search decodes itself share their enlargements, as in the plain order.
        auto proprias = std::make_shared<std::unique_ptr<VariantesCompartilhadas>>();
        return std::make_unique<DecodificacaoParalela>(o_, figura, [this, figura, img_bgr, proprias](int idx) {
            {
                std::unique_lock trava(o_->m);
                // Only the variants that answer for themselves are decoded.
                auto& r = figura->variantes[variante_que_responde(idx) - 1];
                esperar(trava, [&] { return r.pronto || figura->grupo->cancelado; });
                if (r.pronto && !nao_feita(r.leitura))
                    return r.leitura;
                // The picture's other variants are given up too: their tasks, waiting or
                // running, hold memory the search now needs, and it decodes them itself.
                figura->grupo->cancelado = true;
            }
            o_->agenda.reavaliar();
            // Not done: the search decodes it in its own turn, as the plain order would, and
            // a failure here is the document's.
            return ler([&] { return decodificar_aqui(*proprias, img_bgr, variante_que_responde(idx)); });
        });
    }

private:
    // A variant decoded on the search's thread, as the plain order decodes it: the pool could
    // not, within its memory, so it is held meanwhile. It gives up when a stop is asked.
    TextosLidos decodificar_aqui(std::unique_ptr<VariantesCompartilhadas>& variantes, const cv::Mat& img_bgr,
                                 int idx) {
        static const std::atomic<bool> nunca{false};
        const Agenda::Pausa pausa = sozinha();
        if (!variantes)
            variantes = std::make_unique<VariantesCompartilhadas>(img_bgr);
        return sem_o_adiantado([&] { return decodificar_variante(*variantes, idx, parada_ ? *parada_ : nunca); });
    }

    // The pool held, once the tasks that were running have ended.
    Agenda::Pausa sozinha() {
        Agenda::Pausa pausa = o_->agenda.pausar();
        while (!o_->agenda.esperar_sem_tarefas(std::chrono::steady_clock::now() + INTERVALO_DA_ESPERA))
            if (parada_ && *parada_)
                throw DecodificacaoCancelada();
        plataforma::devolver_memoria_livre();
        return pausa;
    }

    // The search's own step. When it runs out of memory beside the pool's work, it is done
    // again with the pool held and the tasks that were running ended, so that it has the
    // memory the plain order would have given it; only a failure then is the document's.
    template <typename Fazer>
    std::invoke_result_t<Fazer> em_sua_vez(Fazer fazer) {
        try {
            return fazer();
        } catch (...) {
            if (!falta_de_memoria(std::current_exception()))
                throw;
        }
        const Agenda::Pausa pausa = sozinha();
        return sem_o_adiantado(fazer);
    }

    // A step of the search's own that runs out of memory with the pool held fails only if it
    // fails with nothing of this document's work ahead kept either: the pictures made or being
    // made ahead, the document ahead and the workers' contexts are given up for good, and the
    // rest of the document is searched in the plain order, as --jobs 1 searches it. Under a
    // tight address-space limit that is the difference between the code and the memory message.
    template <typename Fazer>
    std::invoke_result_t<Fazer> sem_o_adiantado(Fazer fazer) {
        if (!sozinho_) {
            try {
                return fazer();
            } catch (...) {
                if (!falta_de_memoria(std::current_exception()))
                    throw;
            }
            largar_o_adiantado();
            plataforma::devolver_memoria_livre();
        }
        return fazer();
    }

    // Every piece of this document's work ahead given up, and none started again: when the
    // document closes, or when the search goes on alone and does each step itself.
    void largar_o_adiantado() {
        std::unique_lock trava(o_->m);
        sozinho_ = true;
        // Every picture of the document is given up: tasks waiting are dropped, and those
        // running stop before their next detector call.
        figuras_.cancelar_tudo();
        a_preparar_.clear();
        o_->agenda.reavaliar();
        // Renders use this document's contexts and bytes, so they must end first.
        o_->cv.wait(trava, [&] { return o_->renderizando == 0; });
        figuras_.limpar();
        trava.unlock();
        const pdf::TrabalhoAdiantado adiantado;
        contextos_.clear();
        adiante_.reset();
    }

    // Work done ahead may take from MuPDF what the pool's budget leaves. With the lock held.
    void limitar_adiantado() {
        if (alocador_)
            alocador_->limitar_adiantado(o_->agenda.orcamento(), &o_->agenda.comprometido());
    }

    // Waits for `pronto` while doing, on this thread, the work ahead on the document: the
    // documents are used only by the thread that opened them. A stop asked ends the wait with
    // DecodificacaoCancelada; closing the document then gives up what the workers still do.
    template <typename Pred>
    void esperar(std::unique_lock<std::mutex>& trava, Pred pronto) {
        while (!pronto()) {
            if (parada_ && *parada_)
                throw DecodificacaoCancelada();
            if (!a_preparar_.empty()) {
                const int j = a_preparar_.front();
                a_preparar_.pop_front();
                // A page the search has reached is prepared by pagina_carregada or searched.
                if (j > atual_ && !figuras_.contem(j))
                    preparar(trava, j);
            } else if (const int j = pagina_a_extrair(); j >= 0) {
                extrair_proxima(trava, j);
            } else {
                // Neither the one who asks for a stop nor the pool, when a task fails without
                // an answer and its group is given up, can wake this wait: it looks again now
                // and then.
                o_->cv.wait_for(trava, INTERVALO_DA_ESPERA);
            }
        }
    }

    // The first page, from the current one on, with an image still to take out ahead, while
    // the budget has room for one; -1 if none.
    int pagina_a_extrair() {
        if (!adiante_ || !o_->agenda.cabe(o_->agenda.orcamento() >> FOLGA_PARA_EXTRAIR))
            return -1;
        return figuras_.pagina_a_extrair(atual_);
    }

    bool adiante_intacto() const { return adiante_ && adiante_->foi_reparado() == reparado_; }

    int nivel_de(int indice) const {
        return indice == atual_ ? GrupoTarefas::NECESSARIO : GrupoTarefas::ESPECULATIVO;
    }

    // Loads page `indice` on the document ahead, sends its renders and lists its images.
    // Runs with the lock held, released around the MuPDF calls. A failure here only means no
    // work ahead: the search meets the same failure itself, in its own order.
    void preparar(std::unique_lock<std::mutex>& trava, int indice) {
        figuras_.pagina(indice);
        if (!adiante_ || !doc_ || sozinho_)
            return;
        trava.unlock();
        bool mediu = false, listou = false;
        // The page's plan, as the search will take it, measured and listed on the document ahead.
        PlanoDaPagina plano(indice);
        std::array<cv::Size, TOTAL_ZOOMS> tamanhos{};
        bool intacto = false;
        try {
            const pdf::TrabalhoAdiantado adiantado;
            intacto = adiante_intacto();
            const pdf::Pagina pagina = adiante_->carregar_pagina(indice);
            for (const Passo& passo : plano.renderizacoes())
                tamanhos[static_cast<std::size_t>(passo.ordem)] = tamanho_da_renderizacao(pagina, passo);
            mediu = true;
            plano.acrescentar_imagens(pdf::listar_imagens(*adiante_, pagina));
            listou = true;
            intacto = intacto && adiante_intacto();
        } catch (...) {
        }
        trava.lock();
        EstadoPagina* achada = figuras_.achar(indice);
        if (!achada || !doc_)
            return;  // searched or closed meanwhile
        EstadoPagina& estado = *achada;
        if (mediu) {
            for (const Passo& passo : plano.renderizacoes()) {
                const cv::Size tamanho = tamanhos[static_cast<std::size_t>(passo.ordem)];
                try {
                    verificar_memoria_renderizacao(tamanho, o_->disponivel);
                } catch (...) {
                    break;  // the search will fail here, or render itself; nothing larger is worth doing
                }
                estado.bytes_zooms[static_cast<std::size_t>(passo.ordem)] = bytes_renderizacao(tamanho);
                estado.zooms_possiveis = passo.ordem + 1;
            }
            enviar_zooms(estado, indice, alcance_);
        }
        if (listou && intacto) {
            try {
                std::map<int, std::shared_ptr<Figura>> imagens;
                for (const Passo& passo : plano.imagens())
                    imagens[passo.ordem] = std::make_shared<Figura>(std::make_shared<GrupoTarefas>(
                        nivel_de(indice), indice, passo.lugar(indice).fonte, documento_));
                estado.imagens = std::move(imagens);
                estado.plano = std::move(plano);
                estado.listada = true;
            } catch (...) {
                // No room to keep the listing: the search lists and extracts this page itself.
            }
        }
        o_->cv.notify_all();
    }

    // Sends the renders of page `indice`'s zoom steps up to `ultimo` not sent yet. With the lock held.
    void enviar_zooms(EstadoPagina& estado, int indice, int ultimo) {
        for (; estado.zooms_enviados < std::min(ultimo + 1, estado.zooms_possiveis); ++estado.zooms_enviados) {
            const int p = estado.zooms_enviados;
            const Passo& passo = estado.plano.renderizacao(p);
            std::shared_ptr<Figura> figura;
            try {
                figura = std::make_shared<Figura>(std::make_shared<GrupoTarefas>(
                    p == 0 ? nivel_de(indice) : GrupoTarefas::ESPECULATIVO, indice, p, documento_));
                enviar_renderizacao(figura, indice, passo.zoom, estado.bytes_zooms[p]);
            } catch (...) {
                estado.zooms_possiveis = p;  // the search renders this step and the later ones itself
                return;
            }
            estado.zooms[p] = figura;
            // A text read at an earlier step may leave this one undone (the plan says). Without
            // room for the list, this step is cancelled when that step ends, as the search says.
            for (int antes = 0; antes < p; ++antes)
                if (estado.zooms[antes] && dispensado_por_texto(estado.plano.renderizacao(antes), passo)) {
                    try {
                        estado.zooms[antes]->dispensaveis_com_texto.push_back(figura->grupo);
                    } catch (...) {
                    }
                }
        }
    }

    // The task uses the worker's context, which documento_fechando keeps until every render
    // it let start has ended; a render not yet started by then finds itself cancelled.
    void enviar_renderizacao(const std::shared_ptr<Figura>& figura, int indice, float zoom, std::uint64_t bytes) {
        o_->agenda.enviar(figura->grupo, CUSTO_DE_FIGURA, bytes,
                          [this, o = o_, figura, indice, zoom](int trabalhador) {
                              // Whatever this task throws, closing the document must not wait for it.
                              const paralelo::ContagemRenderizando contagem(*o, *figura);
                              if (!contagem)
                                  return;
                              paralelo::fazer_adiante(o, figura, [&] {
                                  const pdf::TrabalhoAdiantado adiantado;
                                  PaginaDesenhada desenho =
                                      renderizar_isolada(arquivo_, indice, zoom, *contextos_[trabalhador]);
                                  return ImagemEmbutida{true, std::move(desenho.bgr), desenho.cortada};
                              });
                          },
                          VARIANTES_DECODIFICADAS);
    }

    // Takes the next image of page `indice` out of the document ahead, on this thread, then
    // decodes it on the pool. Called with the lock held, released around MuPDF.
    void extrair_proxima(std::unique_lock<std::mutex>& trava, int indice) {
        EstadoPagina& estado = figuras_.pagina(indice);
        const int posicao = static_cast<int>(++estado.extraidas);
        const std::shared_ptr<Figura> figura = estado.imagens[posicao];
        const int xref = estado.plano.imagens()[static_cast<std::size_t>(posicao) - 1].xref;
        trava.unlock();
        std::optional<std::vector<unsigned char>> bytes;
        std::exception_ptr erro;
        bool intacto = false;
        bool recusou = false;
        try {
            const pdf::TrabalhoAdiantado adiantado;
            const pdf::VigiaDeMemoria vigia;
            intacto = adiante_intacto();
            bytes = pdf::extrair_imagem(*adiante_, xref);
            recusou = vigia.recusou();
        } catch (...) {
            erro = std::current_exception();
        }
        try {
            intacto = intacto && adiante_intacto();
        } catch (...) {
            intacto = false;
        }
        // MuPDF's memory is free again for the pool's tasks.
        o_->agenda.reavaliar();
        trava.lock();
        if (!intacto || recusou || falta_de_memoria(erro)) {
            intacto = false;
            figura->invalida = true;
        }
        if (!intacto || erro || !bytes) {
            figura->imagem.pronto = true;
            figura->imagem.erro = erro;
            o_->cv.notify_all();
            return;
        }
        try {
            auto dados = std::make_shared<std::vector<unsigned char>>(std::move(*bytes));
            figura->reserva = o_->agenda.reservar(dados->size());
            // The picture it decodes to, as the file's header declares it, and the decoder's buffers.
            std::uint64_t estimativa = dados->size() * 8;
            if (const auto t = pdf::tamanho_declarado(*dados))
                estimativa = std::max(estimativa, bytes_decodificacao_imagem({t->largura, t->altura}));
            o_->agenda.enviar(figura->grupo, CUSTO_DE_FIGURA, estimativa + (64u << 20),
                              [o = o_, figura, dados](int) {
                                  paralelo::fazer_adiante(o, figura, [&] {
                                      return ImagemEmbutida{true, decodificar_bytes(*dados, o->disponivel)};
                                  });
                              },
                              VARIANTES_DECODIFICADAS);
        } catch (...) {
            // Not queued: the search meets the failure at this image, in its order.
            figura->reserva = {};
            figura->imagem.pronto = true;
            figura->imagem.erro = std::current_exception();
            o_->cv.notify_all();
        }
    }

    std::shared_ptr<Oficina> o_;
    // This document's place among those searched at once: its work goes before a later one's.
    const std::uint64_t documento_ = Agenda::novo_documento();
    const std::function<std::uint64_t()> memoria_livre_;
    const std::atomic<bool>* const parada_;  // the search's stop request, if it takes one
    RegistroFiguras figuras_;
    std::deque<int> a_preparar_;
    std::vector<std::unique_ptr<pdf::Contexto>> contextos_;
    std::unique_ptr<pdf::Documento> adiante_;  // the document the work ahead reads
    pdf::Documento* doc_ = nullptr;            // the search's
    pdf::Contexto* ctx_ = nullptr;
    pdf::Alocador* alocador_ = nullptr;  // the search's context family's
    ArquivoAberto arquivo_;
    bool reparado_ = false;  // whether both documents were repaired when opened
    int total_ = 0;
    int atual_ = -1;
    int alcance_ = ALCANCE_INICIAL;  // the last zoom step a page is prepared up to, for now
    // No work ahead is done any more for this document: the search's own step ran out of
    // memory beside it, or the document closed (search's thread only).
    bool sozinho_ = false;
};

} // namespace

std::unique_ptr<Motor> novo_motor_paralelo(int trabalhadores, std::uint64_t disponivel,
                                           std::function<std::uint64_t()> memoria_livre,
                                           const std::atomic<bool>* parada) {
    return std::make_unique<MotorParalelo>(trabalhadores, disponivel, std::move(memoria_livre), parada);
}

} // namespace extrator
