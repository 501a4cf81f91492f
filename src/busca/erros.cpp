#include "busca/erros.hpp"

#include <exception>
#include <new>

#include <opencv2/core.hpp>

#include "pdf/mupdf.hpp"

namespace extrator {

std::string mensagem_pagina_danificada(int pagina) {
    return "A página " + std::to_string(pagina) +
           " do PDF está danificada e não pôde ser lida. Tente obter uma nova cópia do arquivo.";
}

std::string mensagem_falha_na_pagina(int pagina) {
    return "Ocorreu uma falha inesperada ao processar a página " + std::to_string(pagina) + " do PDF.";
}

void relancar_legivel(const std::string& se_mupdf, const std::string& se_outra) {
    try {
        throw;
    } catch (const ErroLegivel&) {
        throw;
    } catch (const std::bad_alloc&) {
        std::throw_with_nested(ErroLegivel(MSG_SEM_MEMORIA));
    } catch (const pdf::ErroMuPDF& e) {
        std::throw_with_nested(ErroLegivel(e.codigo() == FZ_ERROR_MEMORY ? MSG_SEM_MEMORIA : se_mupdf));
    } catch (const cv::Exception& e) {
        std::throw_with_nested(ErroLegivel(e.code == cv::Error::StsNoMem ? MSG_SEM_MEMORIA : se_outra));
    } catch (...) {
        std::throw_with_nested(ErroLegivel(se_outra));
    }
}

} // namespace extrator
