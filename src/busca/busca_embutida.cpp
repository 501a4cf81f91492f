#include <new>

#include <opencv2/core.hpp>

#include "busca/erros.hpp"
#include "pdf/imagens.hpp"
#include "pdf/mensagens.hpp"
#include "pdf/mupdf.hpp"
#include "busca/varredura_documento.hpp"

namespace extrator {

ListaTextos Varredura::tentar_nas_imagens_embutidas(pdf::Documento& doc, pdf::Pagina& pagina) {
    ListaTextos textos;
    const pdf::ImagensDaPagina listagem = pdf::listar_imagens_da_pagina(doc, pagina);
    PlanoDaPagina& plano = plano_da_pagina();
    plano.acrescentar_imagens(listagem.xrefs);
    observador_.log("  Imagens embutidas encontradas nesta página: " + std::to_string(plano.imagens().size()));
    if (listagem.formularios_fundos_demais)
        observador_.log("  Os formulários desta página estão aninhados em mais de " +
                        std::to_string(pdf::PROFUNDIDADE_MAXIMA_FORMULARIOS) +
                        " níveis; as imagens além dessa profundidade não foram examinadas.");

    for (const Passo& passo : plano.imagens()) {
        // One image that cannot be read must not cost the others.
        auto erro = [&](const std::string& mensagem) {
            observador_.log("  Erro ao processar imagem embutida: " + mensagem);
        };
        try {
            observador_.log("  Extraindo imagem embutida " + std::to_string(passo.ordem) +
                            " (xref=" + std::to_string(passo.xref) + ")...");
            const LugarFigura lugar = passo.lugar(plano.pagina());
            const ImagemEmbutida imagem = motor_->imagem(doc, lugar, passo.xref);
            if (!imagem.extraida)
                continue;
            if (imagem.bgr.empty()) {
                observador_.log("  Não foi possível decodificar a imagem embutida.");
                continue;
            }
            for (auto& texto : decodificar(imagem.bgr, lugar))
                textos.push_back(std::move(texto));
            if (!textos.empty())
                observador_.log("  QRCode encontrado em imagem embutida.");
        } catch (const pdf::ErroMuPDF& e) {
            // The libraries' own texts are English: the line says it in Portuguese.
            erro(e.codigo() == FZ_ERROR_MEMORY ? std::string(MSG_SEM_MEMORIA) : pdf::falha_da_imagem(e));
        } catch (const std::bad_alloc&) {
            erro(MSG_SEM_MEMORIA);
        } catch (const cv::Exception& e) {
            erro(e.code == cv::Error::StsNoMem ? MSG_SEM_MEMORIA : "A imagem não pôde ser decodificada.");
        } catch (const std::exception& e) {
            erro(e.what());
        } catch (...) {
            erro("falha desconhecida");
        }
    }
    return remover_duplicados(textos);
}

} // namespace extrator
