#pragma once
// The pool's side of the parallel engine: pictures and the answers of their thirteen
// variants, decoded by twelve tasks of the process's pool (variant 1 is answered by variant 2). What a picture holds is
// reserved in the pool's memory budget for as long as anything keeps it.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "motor/paralelo/agenda.hpp"
#include "leitura/leitura.hpp"
#include "leitura/variantes.hpp"
#include "motor/motor.hpp"

namespace extrator::paralelo {

template <typename T>
struct Resultado {
    bool pronto = false;
    T valor{};
    std::exception_ptr erro;
};

// One picture (a page rendered at one zoom, or an embedded image) and its variants' answers.
struct Figura {
    explicit Figura(std::shared_ptr<GrupoTarefas> g) : grupo(std::move(g)) {}
    std::shared_ptr<GrupoTarefas> grupo;
    Resultado<ImagemEmbutida> imagem;
    // Made from a document whose state may differ from the one the search reads: the search
    // must make it again itself.
    bool invalida = false;
    Agenda::Reserva reserva;  // the image's encoded bytes, then its picture
    // Each variant's reading, once its task has made it.
    struct RespostaVariante {
        bool pronto = false;
        Leitura leitura;
    };
    std::array<RespostaVariante, TOTAL_VARIANTES> variantes;
    bool decodificando = false;
    // The search is done with the picture's variants: its picture and reservation are gone.
    bool entregue = false;
    // Work the search will not need once any variant of this picture reads a text: the later
    // zoom steps of its page, since a text at one step ends the page's render search there
    // (the search would cancel them only after its slowest variant).
    std::vector<std::weak_ptr<GrupoTarefas>> dispensaveis_com_texto;
};

// What the engine shares with the pool's tasks; `m` guards every Figura. A task holds it, so
// one that ends after its document closed touches nothing that is gone.
struct Oficina {
    Oficina(Agenda& a, std::uint64_t d) : agenda(a), disponivel(d) {}
    Agenda& agenda;
    // The memory the machine had when the scan began: the search's own checks use it, and
    // the engine makes the same checks before it works ahead.
    const std::uint64_t disponivel;
    std::mutex m;
    std::condition_variable cv;  // any Figura changed
    int renderizando = 0;        // render tasks running: they use the document's contexts
};

std::uint64_t bytes_de(const cv::Mat& imagem);

// With `m` held. Queues the tasks of the picture's variants (one per variant that answers for
// itself), all or none; when they cannot be queued, every variant holds that failure, and the
// search, finding it a lack of memory, decodes them itself.
void enviar_variantes(const std::shared_ptr<Oficina>& o, const std::shared_ptr<Figura>& figura);

// Without `m`, by whatever made the picture: keeps it with its bytes reserved and, when the
// search will be able to decode it (the same memory check the search makes), sends its variants.
void concluir_imagem(const std::shared_ptr<Oficina>& o, const std::shared_ptr<Figura>& figura, ImagemEmbutida img,
                     std::exception_ptr erro);

} // namespace extrator::paralelo
