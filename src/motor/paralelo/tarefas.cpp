#include "motor/paralelo/tarefas.hpp"

#include <new>
#include <string_view>

#include <opencv2/core.hpp>

#include "busca/erros.hpp"
#include "pdf/mupdf.hpp"

namespace extrator::paralelo {

bool falta_de_memoria(const std::exception_ptr& erro) {
    if (!erro)
        return false;
    try {
        std::rethrow_exception(erro);
    } catch (const pdf::ErroMuPDF& e) {
        return e.codigo() == FZ_ERROR_MEMORY;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const cv::Exception& e) {
        return e.code == cv::Error::StsNoMem;
    } catch (const ErroMemoria& e) {
        // The sizes checked against the memory free at the start fail the same in any
        // order; only a refusal met on the way does not.
        return std::string_view(e.what()) == MSG_SEM_MEMORIA;
    } catch (...) {
        return false;
    }
}

ContagemRenderizando::ContagemRenderizando(Oficina& o, const Figura& figura) : o_(o) {
    std::lock_guard trava(o_.m);
    if (figura.grupo->cancelado)
        return;
    ++o_.renderizando;
    contada_ = true;
}

ContagemRenderizando::~ContagemRenderizando() {
    if (!contada_)
        return;
    std::lock_guard trava(o_.m);
    --o_.renderizando;
    o_.cv.notify_all();
}

} // namespace extrator::paralelo
