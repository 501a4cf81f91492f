#include "cli/adiante.hpp"

#include <atomic>
#include <utility>

#include "cli/processamento.hpp"

namespace extrator::cli {

namespace {
std::atomic<bool> abandonado{false};
} // namespace

// What the run's thread and the caller share: the lines held, and how far the run got.
struct ArquivoAdiante::Estado {
    std::mutex m;
    std::condition_variable cv;
    struct Linha {
        enum class Tipo { log, status, pagina } tipo;
        std::string texto;
        int pagina = 0, total = 0;
        void passar(Acompanhamento& destino) const {
            if (tipo == Tipo::log)
                destino.log(texto);
            else if (tipo == Tipo::status)
                destino.postar_status(texto);
            else
                destino.pagina(pagina, total);
        }
    };
    std::vector<Linha> retidas;
    Acompanhamento* destino = nullptr;  // once its turn came: where the lines go
    bool perto_do_fim = false;
    bool buscou = false;    // its search is over: what comes next is up to this thread
    bool terminou = false;  // and the rest too: execucao and seguinte are set
    bool largado = false;   // its turn will not come
    Execucao execucao;
    std::unique_ptr<ArquivoAdiante> seguinte;
};

// The run's observer: the lines kept until its turn, then passed on.
class ArquivoAdiante::Retido : public Acompanhamento {
public:
    explicit Retido(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}
    void log(const std::string& mensagem) override { passar({Estado::Linha::Tipo::log, mensagem}); }
    void postar_status(const std::string& texto) override { passar({Estado::Linha::Tipo::status, texto}); }
    void pagina(int pagina, int total) override { passar({Estado::Linha::Tipo::pagina, {}, pagina, total}); }

private:
    void passar(Estado::Linha linha) {
        std::lock_guard trava(estado_->m);
        if (estado_->destino == nullptr)
            estado_->retidas.push_back(std::move(linha));
        else
            linha.passar(*estado_->destino);
    }
    std::shared_ptr<Estado> estado_;
};

ArquivoAdiante::ArquivoAdiante(std::shared_ptr<const std::vector<Entrada>> entradas, std::size_t indice,
                               std::function<std::string(const Entrada&)> nomes, int trabalhos)
    : estado_(std::make_shared<Estado>()) {
    thread_ = std::thread([estado = estado_, entradas = std::move(entradas), indice, nomes = std::move(nomes),
                           trabalhos] {
        const Entrada& entrada = (*entradas)[indice];
        Retido retido(estado);
        Execucao execucao = processar(entrada, nomes(entrada), retido, trabalhos, [&](int pagina, int total) {
            if (!perto_do_fim(pagina, total))
                return;
            {
                std::lock_guard trava(estado->m);
                estado->perto_do_fim = true;
            }
            estado->cv.notify_all();
        });
        if (!execucao.relatorio.falha && !execucao.interrompida)
            escrever_fim(execucao.relatorio, retido);
        // Done before its turn, while the current file's search still runs: the file after
        // this one takes its place on the pool.
        bool adiantar;
        {
            std::lock_guard trava(estado->m);
            estado->buscou = true;
            adiantar = estado->destino == nullptr && !estado->largado && !execucao.interrompida && indice + 1 < entradas->size();
        }
        std::unique_ptr<ArquivoAdiante> seguinte;
        if (adiantar) {
            try {
                seguinte = std::make_unique<ArquivoAdiante>(entradas, indice + 1, nomes, trabalhos);
            } catch (...) {
                // No thread: the next file runs in its turn.
            }
        }
        {
            std::lock_guard trava(estado->m);
            estado->execucao = std::move(execucao);
            estado->seguinte = std::move(seguinte);
            estado->terminou = true;
        }
        estado->cv.notify_all();
    });
}

ArquivoAdiante::~ArquivoAdiante() {
    if (!thread_.joinable())
        return;
    bool terminou;
    {
        std::lock_guard trava(estado_->m);
        terminou = estado_->terminou;
        // Nothing more of it is written, nor started after it.
        estado_->destino = nullptr;
        estado_->largado = true;
    }
    if (terminou) {
        thread_.join();
    } else {
        abandonado = true;
        thread_.detach();
    }
}

bool ArquivoAdiante::abandonou() {
    return abandonado;
}

ArquivoAdiante::Conclusao ArquivoAdiante::concluir(Acompanhamento& log, const std::function<void()>& perto_do_fim) {
    std::unique_lock trava(estado_->m);
    const bool falhou_antes = estado_->terminou && estado_->execucao.relatorio.falha.has_value();
    if (!falhou_antes) {
        for (const auto& linha : estado_->retidas) linha.passar(log);
        estado_->destino = &log;
    }
    estado_->retidas.clear();
    bool avisou = false;
    for (;;) {
        if (estado_->perto_do_fim && !avisou && !estado_->buscou) {
            avisou = true;
            trava.unlock();
            perto_do_fim();
            trava.lock();
            continue;
        }
        if (estado_->terminou)
            break;
        estado_->cv.wait(trava);
    }
    estado_->destino = nullptr;
    Conclusao conclusao{std::move(estado_->execucao.relatorio), !falhou_antes, estado_->execucao.interrompida};
    trava.unlock();
    thread_.join();
    return conclusao;
}

std::unique_ptr<ArquivoAdiante> ArquivoAdiante::tomar_seguinte() {
    std::lock_guard trava(estado_->m);
    return std::move(estado_->seguinte);
}

} // namespace extrator::cli
