#include "scan/motor_paralelo.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>


#include "scan/agenda.hpp"
#include "scan/decode/decodificacao.hpp"
#include "scan/decode/variantes.hpp"
#include "scan/figuras.hpp"
#include "scan/pdf/imagens.hpp"
#include "scan/pdf/mupdf.hpp"

namespace extrator {
namespace {

// Pages prepared ahead of the one being searched.
constexpr int PAGINAS_ADIANTE = 2;
// Tasks that make a picture go before the decodings of pictures already made.
constexpr double CUSTO_DE_FIGURA = 1e30;

template <typename T>
struct Resultado {
    bool pronto = false;
    T valor{};
    std::exception_ptr erro;
};

// One picture and the answers of its variants, filled in by the pool's tasks.
struct Figura {
    explicit Figura(std::shared_ptr<GrupoTarefas> g) : grupo(std::move(g)) {}
    std::shared_ptr<GrupoTarefas> grupo;
    Resultado<ImagemEmbutida> imagem;  // the rendered page, or the decoded embedded image
    std::array<Resultado<std::optional<std::string>>, TOTAL_VARIANTES> variantes;
    bool decodificando = false;
};

// What the engine shares with the pool's tasks. Tasks that only decode hold it, so one that
// a closed document no longer needs can finish after the engine is gone. `m` guards every
// Figura.
struct Compartilhado {
    Compartilhado(Agenda& a, std::uint64_t d) : agenda(a), disponivel(d) {}
    Agenda& agenda;
    const std::uint64_t disponivel;
    std::mutex m;
    std::condition_variable cv;
    int renderizando = 0;  // render tasks running: they use the document's contexts

    // Called with `m` held.
    static void enviar_variantes(const std::shared_ptr<Compartilhado>& c, const std::shared_ptr<Figura>& figura) {
        figura->decodificando = true;
        const cv::Mat img = figura->imagem.valor.bgr;
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
            const auto bytes = bytes_decodificacao_variante(img.size(), idx);
            c->agenda.enviar(figura->grupo, static_cast<double>(bytes), bytes, [c, figura, img, idx](int) {
                Resultado<std::optional<std::string>> r;
                try {
                    r.valor = decodificar_variante(img, idx);
                } catch (...) {
                    r.erro = std::current_exception();
                }
                r.pronto = true;
                std::lock_guard trava(c->m);
                figura->variantes[idx - 1] = std::move(r);
                c->cv.notify_all();
            });
        }
    }

    // A picture is made: keep it and, when the search will be able to decode it, send its
    // variants (the search makes the same memory check before it asks).
    static void concluir_imagem(const std::shared_ptr<Compartilhado>& c, const std::shared_ptr<Figura>& figura,
                                ImagemEmbutida img, std::exception_ptr erro) {
        std::lock_guard trava(c->m);
        figura->imagem.valor = std::move(img);
        figura->imagem.erro = erro;
        figura->imagem.pronto = true;
        if (!erro && !figura->imagem.valor.bgr.empty() && !figura->grupo->cancelado) {
            try {
                verificar_memoria_variantes(figura->imagem.valor.bgr.size(), c->disponivel);
                enviar_variantes(c, figura);
            } catch (...) {
            }
        }
        c->cv.notify_all();
    }
};

struct EstadoPagina {
    std::array<std::shared_ptr<Figura>, TOTAL_ZOOMS> zooms;
    std::map<int, std::shared_ptr<Figura>> imagens;  // by position on the page, from 1
    std::map<int, int> xrefs;                        // position -> object number
};

class DecodificacaoParalela : public Decodificacao {
public:
    DecodificacaoParalela(std::function<std::optional<std::string>(int)> resposta) : resposta_(std::move(resposta)) {}
    std::optional<std::string> variante(int idx) override { return resposta_(idx); }

private:
    std::function<std::optional<std::string>(int)> resposta_;
};

class MotorParalelo : public Motor {
public:
    MotorParalelo(int trabalhadores, std::uint64_t disponivel)
        : c_(std::make_shared<Compartilhado>(Agenda::compartilhada(trabalhadores), disponivel)) {}

    ~MotorParalelo() override { documento_fechando(); }

    void documento_aberto(pdf::Contexto& ctx, pdf::Documento& doc, const std::string& caminho,
                          int total_paginas) override {
        std::lock_guard trava(c_->m);
        doc_ = &doc;
        ctx_ = &ctx;
        caminho_ = caminho;
        total_ = total_paginas;
        // Each worker renders with a context of its own, cloned here, on the thread that
        // owns the original.
        for (int i = 0; i < c_->agenda.trabalhadores(); ++i)
            contextos_.push_back(std::make_unique<pdf::Contexto>(ctx.clonar()));
    }

    void pagina_carregada(int indice, pdf::Pagina& pagina) override {
        std::unique_lock trava(c_->m);
        // Pages already searched are done with.
        for (auto it = paginas_.begin(); it != paginas_.end() && it->first < indice;) {
            cancelar(it->second);
            it = paginas_.erase(it);
        }
        if (!paginas_.contains(indice) && !agendadas_.contains(indice))
            preparar(trava, indice, &pagina);
        for (int j = indice + 1; j <= indice + PAGINAS_ADIANTE && j < total_; ++j) {
            if (paginas_.contains(j) || agendadas_.contains(j))
                continue;
            agendadas_.insert(j);
            trabalhos_documento_.push_back([this, j](std::unique_lock<std::mutex>& t) { preparar(t, j, nullptr); });
        }
    }

    void zoom_concluido(int indice, int passo, bool achou) override {
        std::lock_guard trava(c_->m);
        auto it = paginas_.find(indice);
        if (it == paginas_.end())
            return;
        auto& zooms = it->second.zooms;
        if (achou) {
            for (int p = passo + 1; p < TOTAL_ZOOMS; ++p)
                if (zooms[p]) {
                    zooms[p]->grupo->cancelado = true;
                    zooms[p].reset();
                }
        } else if (passo + 1 < TOTAL_ZOOMS && zooms[passo + 1]) {
            zooms[passo + 1]->grupo->nivel = GrupoTarefas::NECESSARIO;
        }
        c_->agenda.reavaliar();
    }

    void documento_fechando() override {
        std::unique_lock trava(c_->m);
        for (auto& [_, pagina] : paginas_)
            cancelar(pagina);
        trabalhos_documento_.clear();
        extracoes_.clear();
        c_->agenda.reavaliar();
        // Renders use this document's contexts and display lists, so they must end first;
        // decoding tasks own what they use and are left to finish on their own.
        c_->cv.wait(trava, [&] { return c_->renderizando == 0; });
        paginas_.clear();
        agendadas_.clear();
        contextos_.clear();
        doc_ = nullptr;
        ctx_ = nullptr;
    }

    cv::Mat renderizar(pdf::Pagina& pagina, LugarFigura lugar, float zoom) override {
        {
            std::unique_lock trava(c_->m);
            if (auto figura = procurar(lugar)) {
                figura->grupo->nivel = GrupoTarefas::NECESSARIO;
                c_->agenda.reavaliar();
                esperar(trava, [&] { return figura->imagem.pronto; });
                if (figura->imagem.erro)
                    std::rethrow_exception(figura->imagem.erro);
                return figura->imagem.valor.bgr;
            }
        }
        if (ctx_ && lugar.pagina >= 0)
            return renderizar_isolada(caminho_, lugar.pagina, zoom, *ctx_);
        return renderizar_bgr(pagina, zoom);
    }

    ImagemEmbutida imagem(pdf::Documento& doc, LugarFigura lugar, int xref) override {
        {
            std::unique_lock trava(c_->m);
            const int posicao = lugar.fonte - LugarFigura::ORIGEM_IMAGEM;
            auto pagina = paginas_.find(lugar.pagina);
            if (pagina != paginas_.end() && pagina->second.xrefs.contains(posicao) &&
                pagina->second.xrefs[posicao] == xref) {
                // Its extraction may still be waiting for this thread: do it now.
                if (auto ext = extracoes_.find({lugar.pagina, posicao}); ext != extracoes_.end()) {
                    auto trabalho = std::move(ext->second);
                    extracoes_.erase(ext);
                    trabalho(trava);
                }
                if (auto figura = procurar(lugar)) {
                    esperar(trava, [&] { return figura->imagem.pronto; });
                    if (figura->imagem.erro)
                        std::rethrow_exception(figura->imagem.erro);
                    return figura->imagem.valor;
                }
            }
        }
        auto bytes = pdf::extrair_imagem(doc, xref);
        if (!bytes)
            return {};
        return {true, decodificar_bytes(*bytes)};
    }

    std::unique_ptr<Decodificacao> decodificar(const cv::Mat& img_bgr, LugarFigura lugar) override {
        std::shared_ptr<Figura> figura;
        {
            std::lock_guard trava(c_->m);
            figura = procurar(lugar);
            if (!figura || !figura->decodificando || figura->imagem.valor.bgr.data != img_bgr.data) {
                figura = std::make_shared<Figura>(
                    std::make_shared<GrupoTarefas>(GrupoTarefas::NECESSARIO, lugar.pagina));
                figura->imagem.pronto = true;
                figura->imagem.valor = {true, img_bgr};
                Compartilhado::enviar_variantes(c_, figura);
            }
            figura->grupo->nivel = GrupoTarefas::NECESSARIO;
            c_->agenda.reavaliar();
        }
        return std::make_unique<DecodificacaoParalela>([this, figura](int idx) {
            std::unique_lock trava(c_->m);
            auto& r = figura->variantes[idx - 1];
            esperar(trava, [&] { return r.pronto; });
            if (r.erro)
                std::rethrow_exception(r.erro);
            return r.valor;
        });
    }

private:
    using TrabalhoDocumento = std::function<void(std::unique_lock<std::mutex>&)>;

    // Waits for `pronto` while doing, on this thread, the document work queued for it: the
    // document is only ever used by the thread that opened it.
    template <typename Pred>
    void esperar(std::unique_lock<std::mutex>& trava, Pred pronto) {
        while (!pronto()) {
            if (!trabalhos_documento_.empty()) {
                auto trabalho = std::move(trabalhos_documento_.front());
                trabalhos_documento_.pop_front();
                trabalho(trava);
            } else if (!extracoes_.empty()) {
                auto ext = extracoes_.begin();
                auto trabalho = std::move(ext->second);
                extracoes_.erase(ext);
                trabalho(trava);
            } else {
                c_->cv.wait(trava);
            }
        }
    }

    std::shared_ptr<Figura> procurar(LugarFigura lugar) {
        auto it = paginas_.find(lugar.pagina);
        if (lugar.pagina < 0 || it == paginas_.end())
            return nullptr;
        if (lugar.fonte < TOTAL_ZOOMS)
            return it->second.zooms[lugar.fonte];
        auto im = it->second.imagens.find(lugar.fonte - LugarFigura::ORIGEM_IMAGEM);
        return im == it->second.imagens.end() ? nullptr : im->second;
    }

    static void cancelar(EstadoPagina& pagina) {
        for (auto& f : pagina.zooms)
            if (f)
                f->grupo->cancelado = true;
        for (auto& [_, f] : pagina.imagens)
            f->grupo->cancelado = true;
    }

    // Loads the page (unless given), sends its renders and queues the extraction of its
    // images. Runs on the thread that owns the document, with the
    // lock released around the MuPDF calls. A failure here only means no work ahead: the
    // search meets the same failure itself, in its own order.
    void preparar(std::unique_lock<std::mutex>& trava, int indice, pdf::Pagina* dada) {
        if (!doc_)
            return;
        trava.unlock();
        bool mediu = false;
        std::array<cv::Size, TOTAL_ZOOMS> tamanhos{};
        std::vector<int> xrefs;
        bool listou = false;
        try {
            std::optional<pdf::Pagina> carregada;
            if (!dada)
                carregada.emplace(doc_->carregar_pagina(indice));
            pdf::Pagina& pagina = dada ? *dada : *carregada;
            for (int p = 0; p < TOTAL_ZOOMS; ++p) {
                const auto px = pagina.tamanho_em_pixels(ZOOMS[p]);
                tamanhos[p] = {px.largura, px.altura};
            }
            mediu = true;
            xrefs = pdf::listar_imagens(*doc_, pagina);
            listou = true;
        } catch (...) {
        }
        trava.lock();
        agendadas_.erase(indice);
        if (!doc_)
            return;
        EstadoPagina& estado = paginas_[indice];
        if (mediu) {
            for (int p = 0; p < TOTAL_ZOOMS; ++p) {
                try {
                    verificar_memoria_renderizacao(tamanhos[p], c_->disponivel);
                } catch (...) {
                    break;  // the search will fail here; nothing larger is worth doing
                }
                auto figura = std::make_shared<Figura>(std::make_shared<GrupoTarefas>(
                    p == 0 ? GrupoTarefas::NECESSARIO : GrupoTarefas::ESPECULATIVO, indice));
                estado.zooms[p] = figura;
                enviar_renderizacao(figura, indice, ZOOMS[p], static_cast<std::uint64_t>(tamanhos[p].area()));
            }
        }
        if (listou) {
            for (std::size_t i = 0; i < xrefs.size(); ++i) {
                const int posicao = static_cast<int>(i) + 1;
                const int xref = xrefs[i];
                estado.xrefs[posicao] = xref;
                auto figura =
                    std::make_shared<Figura>(std::make_shared<GrupoTarefas>(GrupoTarefas::NECESSARIO, indice));
                estado.imagens[posicao] = figura;
                extracoes_[{indice, posicao}] = [this, figura, xref](std::unique_lock<std::mutex>& t) {
                    extrair(t, figura, xref);
                };
            }
        }
        c_->cv.notify_all();
    }

    // The task uses the worker's context, which documento_fechando keeps until every render
    // it let start has ended; a render not yet started by then finds itself cancelled.
    void enviar_renderizacao(const std::shared_ptr<Figura>& figura, int indice, float zoom, std::uint64_t pixels) {
        c_->agenda.enviar(figura->grupo, CUSTO_DE_FIGURA, pixels * 7,
                          [this, c = c_, figura, indice, zoom](int trabalhador) {
                              {
                                  // documento_fechando waits for the renders it has let start.
                                  std::lock_guard t(c->m);
                                  if (figura->grupo->cancelado)
                                      return;
                                  ++c->renderizando;
                              }
                              ImagemEmbutida img{true, {}};
                              std::exception_ptr erro;
                              try {
                                  img.bgr = renderizar_isolada(caminho_, indice, zoom, *contextos_[trabalhador]);
                              } catch (...) {
                                  erro = std::current_exception();
                              }
                              Compartilhado::concluir_imagem(c, figura, std::move(img), erro);
                              std::lock_guard t(c->m);
                              --c->renderizando;
                              c->cv.notify_all();
                          });
    }

    // Takes one image out of the document on this thread, then decodes it on the pool.
    void extrair(std::unique_lock<std::mutex>& trava, const std::shared_ptr<Figura>& figura, int xref) {
        trava.unlock();
        std::optional<std::vector<unsigned char>> bytes;
        std::exception_ptr erro;
        try {
            bytes = pdf::extrair_imagem(*doc_, xref);
        } catch (...) {
            erro = std::current_exception();
        }
        trava.lock();
        if (erro || !bytes) {
            figura->imagem.pronto = true;
            figura->imagem.erro = erro;
            figura->imagem.valor.extraida = false;
            c_->cv.notify_all();
            return;
        }
        auto dados = std::make_shared<std::vector<unsigned char>>(std::move(*bytes));
        c_->agenda.enviar(figura->grupo, CUSTO_DE_FIGURA, dados->size() * 8 + (64u << 20),
                          [c = c_, figura, dados](int) {
                              ImagemEmbutida img{true, {}};
                              std::exception_ptr erro;
                              try {
                                  img.bgr = decodificar_bytes(*dados);
                              } catch (...) {
                                  erro = std::current_exception();
                              }
                              Compartilhado::concluir_imagem(c, figura, std::move(img), erro);
                          });
    }

    std::shared_ptr<Compartilhado> c_;
    std::map<int, EstadoPagina> paginas_;
    std::set<int> agendadas_;
    std::deque<TrabalhoDocumento> trabalhos_documento_;
    std::map<std::pair<int, int>, TrabalhoDocumento> extracoes_;
    std::vector<std::unique_ptr<pdf::Contexto>> contextos_;
    pdf::Documento* doc_ = nullptr;
    pdf::Contexto* ctx_ = nullptr;
    std::string caminho_;
    int total_ = 0;
};

} // namespace

std::unique_ptr<Motor> novo_motor_paralelo(int trabalhadores, std::uint64_t disponivel) {
    return std::make_unique<MotorParalelo>(trabalhadores, disponivel);
}

} // namespace extrator
