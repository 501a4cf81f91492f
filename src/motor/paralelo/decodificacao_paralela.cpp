#include "motor/paralelo/decodificacao_paralela.hpp"

#include <vector>

#include "motor/paralelo/ajudantes_opencv.hpp"
#include "leitura/decodificacao.hpp"
#include "leitura/variantes.hpp"
#include "busca/figuras.hpp"

namespace extrator::paralelo {

std::uint64_t bytes_de(const cv::Mat& imagem) {
    return static_cast<std::uint64_t>(imagem.total()) * imagem.elemSize();
}

void enviar_variantes(const std::shared_ptr<Oficina>& o, const std::shared_ptr<Figura>& figura) {
    figura->decodificando = true;
    try {
        const cv::Mat img = figura->imagem.valor.bgr;
        // The variants of one scale, run at once on different workers, share its enlargement.
        const auto variantes = std::make_shared<VariantesCompartilhadas>(img);
        std::vector<Agenda::NovaTarefa> tarefas;
        tarefas.reserve(VARIANTES_DECODIFICADAS);
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
            if (variante_que_responde(idx) != idx)
                continue;  // its answer is the one of the variant that answers for it
            const auto bytes = bytes_decodificacao_variante(img.size(), idx);
            // The pool starts a picture's costliest variants first, since the picture is done
            // when its slowest one is. On a black-and-white variant the detector's threshold
            // mostly counts pixels: at zoom 5 of a code-less A4 page the grey 3× variant took
            // 3.8 s and the two black-and-white ones of its size 1.0 and 1.3 s.
            const double custo = static_cast<double>(bytes) * (variante_binaria(idx) ? 1.0 : 3.0);
            tarefas.push_back({figura->grupo, custo, bytes, [o, figura, variantes, idx](int trabalhador) {
                                   // A picture no one needs any more gets no answer, not
                                   // even "no code": its detector gives up within its call,
                                   // and one not begun is not made. Whatever fails, set-up
                                   // included, is this variant's reading: the search waits
                                   // for one.
                                   Figura::RespostaVariante r{true, ler([&] {
                                                                  // Idle workers may do parts of the
                                                                  // detector's work (its threshold, its
                                                                  // search of lines) for this task.
                                                                  const AjudantesOpenCV ajudantes(o->agenda,
                                                                                                  trabalhador);
                                                                  return decodificar_variante(
                                                                      *variantes, idx, figura->grupo->cancelado);
                                                              })};
                                   const bool leu = !r.leitura.textos.empty();
                                   std::lock_guard trava(o->m);
                                   figura->variantes[idx - 1] = std::move(r);
                                   if (leu) {
                                       for (const auto& dispensavel : figura->dispensaveis_com_texto)
                                           if (const auto grupo = dispensavel.lock())
                                               grupo->cancelado = true;
                                       o->agenda.reavaliar();
                                   }
                                   o->cv.notify_all();
                               }});
        }
        o->agenda.enviar(std::move(tarefas));
    } catch (...) {
        const auto erro = std::current_exception();
        for (auto& r : figura->variantes)
            r = {true, Leitura::da_falha(erro)};
        o->cv.notify_all();
    }
}

void concluir_imagem(const std::shared_ptr<Oficina>& o, const std::shared_ptr<Figura>& figura, ImagemEmbutida img,
                     std::exception_ptr erro) {
    Agenda::Reserva reserva;
    if (!erro && !img.bgr.empty()) {
        try {
            // A picture made ahead that the budget has no room for is given up: the search
            // makes it again itself if it comes to need it.
            if (figura->grupo->nivel.load() == GrupoTarefas::ESPECULATIVO) {
                auto talvez = o->agenda.reservar_se_couber(bytes_de(img.bgr));
                if (talvez) {
                    reserva = std::move(*talvez);
                } else {
                    img.bgr = cv::Mat();
                    std::lock_guard trava(o->m);
                    figura->invalida = true;
                }
            } else {
                reserva = o->agenda.reservar(bytes_de(img.bgr));
            }
        } catch (...) {
            erro = std::current_exception();
        }
    }
    std::lock_guard trava(o->m);
    figura->imagem.valor = std::move(img);
    figura->imagem.erro = erro;
    figura->imagem.pronto = true;
    figura->reserva = std::move(reserva);
    const cv::Mat& bgr = figura->imagem.valor.bgr;
    if (!erro && !bgr.empty() && !figura->grupo->cancelado && !figura->invalida) {
        bool cabe = true;
        try {
            verificar_memoria_variantes(bgr.size(), o->disponivel);
        } catch (...) {
            cabe = false;  // the search fails here itself, in its order
        }
        if (cabe)
            enviar_variantes(o, figura);
    }
    o->cv.notify_all();
}

} // namespace extrator::paralelo
