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
        bool status;
        std::string texto;
    };
    std::vector<Linha> retidas;
    Observador* destino = nullptr;  // once its turn came: where the lines go
    bool perto_do_fim = false;
    bool terminou = false;
    RelatorioDeArquivo relatorio;
};

// The run's observer: the lines kept until its turn, then passed on.
class ArquivoAdiante::Retido : public Observador {
public:
    explicit Retido(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}
    void log(const std::string& mensagem) override { passar(false, mensagem); }
    void postar_status(const std::string& texto) override { passar(true, texto); }

private:
    void passar(bool status, const std::string& texto) {
        std::lock_guard trava(estado_->m);
        if (estado_->destino == nullptr)
            estado_->retidas.push_back({status, texto});
        else if (status)
            estado_->destino->postar_status(texto);
        else
            estado_->destino->log(texto);
    }
    std::shared_ptr<Estado> estado_;
};

ArquivoAdiante::ArquivoAdiante(const Entrada& entrada, const std::string& nome, int trabalhos)
    : estado_(std::make_shared<Estado>()) {
    thread_ = std::thread([estado = estado_, entrada, nome, trabalhos] {
        Retido retido(estado);
        RelatorioDeArquivo relatorio = processar(entrada, nome, retido, trabalhos, [&](int indice, int total) {
            if (!perto_do_fim(indice, total))
                return;
            {
                std::lock_guard trava(estado->m);
                estado->perto_do_fim = true;
            }
            estado->cv.notify_all();
        });
        if (!relatorio.falha)
            escrever_fim(relatorio, retido);
        {
            std::lock_guard trava(estado->m);
            estado->relatorio = std::move(relatorio);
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
        // Nothing more of it is written.
        estado_->destino = nullptr;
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

ArquivoAdiante::Conclusao ArquivoAdiante::concluir(Observador& log, const std::function<void()>& perto_do_fim) {
    std::unique_lock trava(estado_->m);
    const bool falhou_antes = estado_->terminou && estado_->relatorio.falha.has_value();
    if (!falhou_antes) {
        for (const auto& linha : estado_->retidas) {
            if (linha.status)
                log.postar_status(linha.texto);
            else
                log.log(linha.texto);
        }
        estado_->destino = &log;
    }
    estado_->retidas.clear();
    bool avisou = false;
    for (;;) {
        if (estado_->perto_do_fim && !avisou && !estado_->terminou) {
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
    Conclusao conclusao{std::move(estado_->relatorio), !falhou_antes};
    trava.unlock();
    thread_.join();
    return conclusao;
}

} // namespace extrator::cli
