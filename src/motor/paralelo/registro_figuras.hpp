#pragma once
// The parallel engine's figure registry: for each page it has prepared, the pictures it
// works on ahead of the search (the page at each zoom step, the page's embedded images), and
// the pictures the search handed in itself. The registry decides which work is still worth
// doing: the search moving on, finishing a zoom step or being done with a picture cancels
// what it no longer needs. Every call is made with the engine's `Oficina::m` held.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "motor/paralelo/agenda.hpp"
#include "motor/paralelo/decodificacao_paralela.hpp"
#include "busca/figuras.hpp"
#include "busca/plano.hpp"
#include "motor/motor.hpp"

namespace extrator::paralelo {

// One prepared page.
struct EstadoPagina {
    // The page's plan, as the search will execute it: its render steps, and its image steps
    // once listed on a document in the state the search's own is in.
    PlanoDaPagina plano{-1};
    // The figures of the render steps sent, by the step's order.
    std::array<std::shared_ptr<Figura>, TOTAL_ZOOMS> zooms;
    // The render steps whose picture may be made ahead (0 to `zooms_possiveis` - 1: those the
    // search's memory checks let through), their estimated bytes, and how many of them, from
    // the first, were sent to the pool.
    int zooms_possiveis = 0;
    int zooms_enviados = 0;
    std::array<std::uint64_t, TOTAL_ZOOMS> bytes_zooms{};
    // Whether a render step whose text ends the page's render search has read one: the steps
    // it leaves undone are not worth drawing.
    bool zoom_leu_texto() const;
    bool listada = false;
    std::map<int, std::shared_ptr<Figura>> imagens;  // by position on the page, from 1
    std::size_t extraidas = 0;                       // positions 1 to this have been taken out
};

class RegistroFiguras {
public:
    // What a picture the search is done with leaves behind, to be destroyed once the lock is
    // released: giving a reservation back takes the pool's lock.
    struct Sobras {
        Agenda::Reserva reserva;
        cv::Mat imagem;
    };

    // The "done with this figure" hook: the search has had every answer it will ask of the
    // picture's variants. Its tasks still waiting are dropped, those running stop, and the
    // picture and its reservation leave the figure (the variants still running keep their
    // own copy of the picture).
    static Sobras concluida(Figura& figura);

    bool contem(int pagina) const { return paginas_.contains(pagina); }
    // The page's state, made empty if the page was not prepared yet.
    EstadoPagina& pagina(int indice);
    // The page's state, or null if it is not prepared.
    EstadoPagina* achar(int indice);
    // The picture of `lugar` among the prepared pages; null if there is none.
    std::shared_ptr<Figura> procurar(LugarFigura lugar);
    // A picture the search handed in whose work the engine did not prepare.
    void guardar_avulsa(const std::shared_ptr<Figura>& figura) { avulsos_.push_back(figura->grupo); }

    // The search reached page `indice`: the pages before it are done with.
    void largar_anteriores(int indice);
    // What the search now waits for on page `indice`: its first zoom step and its images.
    void tornar_necessaria(int indice);
    // Render step `passo` of page `indice` ended, with a text (the steps the plan leaves
    // undone then are given up) or without (the plan's next step is needed now).
    void passo_concluido(int indice, const Passo& passo, bool leu_texto);
    // The first page from `desde` on with an image listed and not yet taken out; -1 if none.
    int pagina_a_extrair(int desde) const;

    // The document closes: every picture is given up.
    void cancelar_tudo();
    void limpar();

private:
    static void cancelar(EstadoPagina& pagina);

    std::map<int, EstadoPagina> paginas_;
    std::vector<std::shared_ptr<GrupoTarefas>> avulsos_;  // groups of pictures handed in by the search
};

} // namespace extrator::paralelo
