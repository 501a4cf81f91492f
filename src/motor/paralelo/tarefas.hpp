#pragma once
// The pool's tasks that make a picture ahead of the search (a page drawn at one zoom step, an
// embedded image decoded from its bytes), and what their failures mean.
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "motor/paralelo/decodificacao_paralela.hpp"

namespace extrator::paralelo {

// A memory failure of work done ahead: it depends on what ran beside it, so the search does
// that work again itself rather than meet the failure.
bool falta_de_memoria(const std::exception_ptr& erro);

// Runs `fazer` (which makes the picture) as work done ahead and hands the outcome to
// concluir_imagem. A lack of memory is no failure of the picture: the figure is marked for
// the search to make again itself, in its turn.
template <typename Fazer>
void fazer_adiante(const std::shared_ptr<Oficina>& o, const std::shared_ptr<Figura>& figura, Fazer&& fazer) {
    ImagemEmbutida img{true, {}};
    std::exception_ptr erro;
    try {
        img = std::forward<Fazer>(fazer)();
    } catch (...) {
        erro = std::current_exception();
    }
    if (falta_de_memoria(erro)) {
        {
            std::lock_guard trava(o->m);
            figura->invalida = true;
        }
        erro = nullptr;
        img = {true, {}};
    }
    concluir_imagem(o, figura, std::move(img), erro);
}

// A render task counted in Oficina::renderizando for as long as it runs, so that closing the
// document waits for it before the contexts and bytes it draws with go; a task whose figure
// was given up before it began is not counted and does not run.
class ContagemRenderizando {
public:
    ContagemRenderizando(Oficina& o, const Figura& figura);
    ~ContagemRenderizando();
    ContagemRenderizando(const ContagemRenderizando&) = delete;
    ContagemRenderizando& operator=(const ContagemRenderizando&) = delete;
    // Whether the task may run.
    explicit operator bool() const { return contada_; }

private:
    Oficina& o_;
    bool contada_ = false;
};

} // namespace extrator::paralelo
