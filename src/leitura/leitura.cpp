#include "leitura/leitura.hpp"

#include <new>

#include <opencv2/core.hpp>

#include "leitura/decodificacao.hpp"

namespace extrator {

Leitura Leitura::da_falha(std::exception_ptr erro) {
    Falha falha = Falha::outra;
    try {
        std::rethrow_exception(erro);
    } catch (const std::bad_alloc&) {
        falha = Falha::memoria;
    } catch (const cv::Exception& e) {
        if (e.code == cv::Error::StsNoMem)
            falha = Falha::memoria;
    } catch (const DecodificacaoCancelada&) {
        falha = Falha::cancelada;
    } catch (...) {
    }
    return {{}, falha, std::move(erro)};
}

TextosLidos Leitura::textos_ou_falha() && {
    if (erro)
        std::rethrow_exception(erro);
    return std::move(textos);
}

} // namespace extrator
