#include "motor/paralelo/agenda.hpp"

#include <algorithm>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include "plataforma/memoria.hpp"
#include "plataforma/plataforma.hpp"
#include "pdf/alocador.hpp"

namespace extrator {

Agenda::Agenda(int trabalhadores, std::uint64_t orcamento_bytes)
    : orcamento_(orcamento_bytes), orcamento_no_pico_(orcamento_bytes) {
    blocos_->limitar(orcamento_bytes);
    trabalhadores = std::max(1, trabalhadores);
    andamento_.resize(trabalhadores);
    threads_.reserve(trabalhadores);
    // A process may start fewer threads than it asks for (a container's pids limit, a user's
    // process limit, address space for their stacks): the pool then works with those it got.
    try {
        for (int i = 0; i < trabalhadores; ++i)
            threads_.emplace_back([this, i] { trabalhar(i); });
    } catch (const std::system_error&) {
        std::lock_guard trava(m_);
        andamento_.resize(threads_.size());
    }
}

std::uint64_t Agenda::orcamento_padrao(std::uint64_t disponivel) {
    // Half of what is free, and at most 8 GiB: the estimates leave out allocator slack and
    // MuPDF's caches, and the search must not crowd out the rest of the machine.
    constexpr std::uint64_t TETO = 8ull << 30;
    return std::min(disponivel / 2, TETO);
}

std::uint64_t Agenda::novo_documento() {
    static std::atomic<std::uint64_t> proximo{1};
    return proximo++;
}

namespace {
std::mutex m_agendas;

// How urgent a group's work is, most urgent first: needed before speculative, the document
// opened first, then where the search meets the picture.
auto urgencia(const GrupoTarefas& g) {
    return std::make_tuple(g.nivel.load(), g.documento, g.pagina, g.posicao);
}
std::map<int, Agenda*>& agendas() {
    static auto* todas = new std::map<int, Agenda*>;
    return *todas;
}
} // namespace

bool Agenda::esperar_todas(std::chrono::milliseconds limite) {
    const auto ate = std::chrono::steady_clock::now() + limite;
    std::vector<Agenda*> lista;
    {
        std::lock_guard trava(m_agendas);
        for (auto& [_, a] : agendas())
            lista.push_back(a);
    }
    bool ociosas = true;
    for (auto* a : lista)
        ociosas = a->esperar_ociosa(ate) && ociosas;
    return ociosas;
}

Agenda& Agenda::compartilhada(int trabalhadores) {
    // Worked out once: the pool's own stacks make the address space smaller, and a second
    // look would then find room for fewer threads and start a second pool beside the first.
    // Each thread's stack (8 MiB) counts in full against an address-space limit, touched or
    // not. The search's largest step (a variant of an A4 page at zoom 3 or more) needs nearly
    // all of a 600 MB limit: at a sixteenth, four stacks left it 20 MB short where --jobs 1
    // reads the code. The workers' stacks keep to a sixty-fourth of what may still be
    // allocated, however many were asked for (without a limit, as many as asked; by default
    // every core): a run with fewer threads than asked is slower, never a failure.
    static const int cabem = [] {
        constexpr std::uint64_t PILHA = 8u << 20;
        const std::uint64_t n = plataforma::memoria_alocavel() / (64 * PILHA);
        return static_cast<int>(std::clamp<std::uint64_t>(n, 1, 1u << 16));
    }();
    static const int nucleos = plataforma::nucleos_disponiveis();
    trabalhadores = std::min(trabalhadores <= 0 ? nucleos : trabalhadores, cabem);
    std::lock_guard trava(m_agendas);
    auto& agenda = agendas()[trabalhadores];
    if (!agenda) {
        // The pool's threads free large pictures all the time: they must not stay in their arenas.
        plataforma::preparar_alocacao_de_blocos_grandes();
        agenda = new Agenda(trabalhadores, orcamento_padrao(plataforma::memoria_disponivel()));
    }
    return *agenda;
}

Agenda::~Agenda() {
    encerrar();
    {
        std::lock_guard trava(m_);
        parar_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void Agenda::enviar(std::shared_ptr<GrupoTarefas> grupo, double custo, std::uint64_t bytes, Funcao funcao,
                    int prometidas) {
    {
        std::lock_guard trava(m_);
        fila_.push_back({std::move(grupo), custo, bytes, proxima_ordem_, std::move(funcao), prometidas});
        ++proxima_ordem_;
    }
    cv_.notify_one();
}

void Agenda::enviar(std::vector<NovaTarefa> tarefas) {
    {
        std::lock_guard trava(m_);
        // Room for all first: the moves that follow cannot fail.
        fila_.reserve(fila_.size() + tarefas.size());
        for (auto& t : tarefas)
            fila_.push_back({std::move(t.grupo), t.custo, t.bytes, proxima_ordem_++, std::move(t.funcao), t.prometidas});
    }
    cv_.notify_all();
}

Agenda::Reserva::Reserva(Reserva&& outra) noexcept
    : agenda_(std::exchange(outra.agenda_, nullptr)), bytes_(std::exchange(outra.bytes_, 0)) {}

Agenda::Reserva& Agenda::Reserva::operator=(Reserva&& outra) noexcept {
    if (this != &outra) {
        soltar();
        agenda_ = std::exchange(outra.agenda_, nullptr);
        bytes_ = std::exchange(outra.bytes_, 0);
    }
    return *this;
}

Agenda::Reserva::~Reserva() {
    soltar();
}

void Agenda::Reserva::soltar() noexcept {
    if (agenda_ == nullptr)
        return;
    {
        std::lock_guard trava(agenda_->m_);
        agenda_->reservado_ -= bytes_;
        agenda_->comprometido_ = agenda_->em_uso_ + agenda_->reservado_;
    }
    agenda_->cv_.notify_all();
    agenda_ = nullptr;
    bytes_ = 0;
}

Agenda::Reserva Agenda::reservar(std::uint64_t bytes) {
    std::lock_guard trava(m_);
    reservado_ += bytes;
    anotar_pico();
    return Reserva(this, bytes);
}

std::optional<Agenda::Reserva> Agenda::reservar_se_couber(std::uint64_t bytes) {
    std::lock_guard trava(m_);
    if (!cabe_agora(bytes))
        return std::nullopt;
    reservado_ += bytes;
    anotar_pico();
    return Reserva(this, bytes);
}

bool Agenda::cabe_agora(std::uint64_t bytes) const {
    const std::uint64_t usado = em_uso_ + reservado_ + pdf::Alocador::adiantado_no_processo();
    return bytes <= orcamento_ && usado <= orcamento_ - bytes;
}

bool Agenda::especulacao_cabe() const {
    long prometidas = 0;
    for (const auto& a : andamento_)
        if (a.grupo && a.grupo->nivel.load() == GrupoTarefas::NECESSARIO && !a.grupo->cancelado.load())
            prometidas += a.prometidas;
    const long ociosos = static_cast<long>(andamento_.size()) - rodando_;
    return ociosos - 1 >= prometidas;
}

bool Agenda::cabe(std::uint64_t bytes) const {
    std::lock_guard trava(m_);
    return cabe_agora(bytes);
}

void Agenda::definir_orcamento(std::uint64_t bytes) {
    {
        std::lock_guard trava(m_);
        orcamento_ = bytes;
        blocos_->limitar(bytes);
    }
    cv_.notify_all();
}

std::uint64_t Agenda::orcamento() const {
    std::lock_guard trava(m_);
    return orcamento_;
}

std::uint64_t Agenda::em_uso() const {
    std::lock_guard trava(m_);
    return em_uso_ + reservado_;
}

std::size_t Agenda::esperando() const {
    std::lock_guard trava(m_);
    return fila_.size();
}

void Agenda::anotar_pico() {
    comprometido_ = em_uso_ + reservado_;
    if (em_uso_ + reservado_ > pico_) {
        pico_ = em_uso_ + reservado_;
        orcamento_no_pico_ = orcamento_;
    }
}

std::uint64_t Agenda::orcamento_no_pico() const {
    std::lock_guard trava(m_);
    return orcamento_no_pico_;
}

void Agenda::zerar_pico() {
    std::lock_guard trava(m_);
    pico_ = 0;
    orcamento_no_pico_ = orcamento_;
}

Agenda::Pausa Agenda::pausar() {
    std::lock_guard trava(m_);
    ++pausas_;
    return Pausa(this);
}

Agenda::Pausa::~Pausa() {
    if (agenda_ == nullptr)
        return;
    {
        std::lock_guard trava(agenda_->m_);
        --agenda_->pausas_;
    }
    agenda_->cv_.notify_all();
}

bool Agenda::esperar_sem_tarefas(std::chrono::steady_clock::time_point limite) {
    std::unique_lock trava(m_);
    return ocioso_.wait_until(trava, limite, [&] { return rodando_ == 0 && ajudando_ == 0; });
}

void Agenda::reavaliar() {
    cv_.notify_all();
}

void Agenda::encerrar() {
    std::vector<Tarefa> descartadas;
    std::unique_lock trava(m_);
    descartadas.swap(fila_);
    ocioso_.wait(trava, [&] { return rodando_ == 0; });
    trava.unlock();
}

void Agenda::esperar_ociosa() {
    esperar_ociosa(std::chrono::steady_clock::time_point::max());
}

bool Agenda::esperar_ociosa(std::chrono::steady_clock::time_point limite) {
    std::unique_lock trava(m_);
    for (;;) {
        std::vector<Tarefa> descartadas;
        const bool ociosa = ocioso_.wait_until(trava, limite, [&] {
            const long escolhida = escolher(descartadas);
            return !descartadas.empty() || (rodando_ == 0 && escolhida < 0);
        });
        if (descartadas.empty())
            return ociosa;
        trava.unlock();
        descartadas.clear();
        trava.lock();
    }
}

std::uint64_t Agenda::pico_em_uso() const {
    std::lock_guard trava(m_);
    return pico_;
}

long Agenda::escolher(std::vector<Tarefa>& descartadas) {
    std::size_t mantidas = 0;
    for (auto& t : fila_) {
        if (t.grupo->cancelado.load())
            descartadas.push_back(std::move(t));
        else
            fila_[mantidas++] = std::move(t);
    }
    fila_.resize(mantidas);
    long melhor = -1;
    auto chave = [](const Tarefa& t) { return std::tuple_cat(urgencia(*t.grupo), std::make_tuple(-t.custo, t.ordem)); };
    for (long i = 0; i < static_cast<long>(fila_.size()); ++i)
        if (melhor < 0 || chave(fila_[i]) < chave(fila_[melhor]))
            melhor = i;
    return melhor;
}

bool Agenda::pode_comecar(const Tarefa& t) const {
    // The most urgent task waits for memory rather than letting smaller ones pass it, so it
    // cannot starve; alone, a needed one runs whatever it needs. It is speculative only when
    // no needed one waits: it may still have to leave room for the needed ones on their way.
    const bool necessaria = t.grupo->nivel.load() == GrupoTarefas::NECESSARIO;
    if (!necessaria && !especulacao_cabe())
        return false;
    if (cabe_agora(t.bytes))
        return true;
    return rodando_ == 0 && necessaria;
}

void Agenda::oferecer(Oferta& oferta, int trabalhador) {
    {
        std::lock_guard trava(m_);
        oferta.trabalhador_ = trabalhador;
        ofertas_.push_back(&oferta);
    }
    cv_.notify_all();
}

void Agenda::retirar(Oferta& oferta) {
    std::unique_lock trava(m_);
    std::erase(ofertas_, &oferta);
    cv_.wait(trava, [&] { return oferta.ajudantes_ == 0; });
}

Agenda::Oferta* Agenda::escolher_oferta() const {
    Oferta* melhor = nullptr;
    auto chave = [&](const Oferta* o) { return urgencia(*andamento_[o->trabalhador_].grupo); };
    for (Oferta* o : ofertas_) {
        const auto& grupo = andamento_[o->trabalhador_].grupo;
        if (!grupo || grupo->cancelado.load() || !o->resta_parte())
            continue;
        if (grupo->nivel.load() != GrupoTarefas::NECESSARIO && !especulacao_cabe())
            continue;
        if (!cabe_agora(o->bytes_por_ajudante()))
            continue;
        if (melhor == nullptr || chave(o) < chave(melhor))
            melhor = o;
    }
    return melhor;
}

void Agenda::trabalhar(int indice) {
    const plataforma::blocos_adiantados::Marca marca(blocos_);
    std::unique_lock trava(m_);
    for (;;) {
        long escolhida = -1;
        Oferta* ajuda = nullptr;
        std::vector<Tarefa> descartadas;
        cv_.wait(trava, [&] {
            ajuda = nullptr;
            if (parar_)
                return true;
            escolhida = escolher(descartadas);
            if (!descartadas.empty())
                return true;  // destroyed first, with the lock released
            // A pause still lets cancelled tasks go, with what they hold.
            if (pausas_ > 0)
                return false;
            if (escolhida >= 0 && pode_comecar(fila_[escolhida]))
                return true;
            ajuda = escolher_oferta();
            return ajuda != nullptr;
        });
        if (!descartadas.empty()) {
            trava.unlock();
            descartadas.clear();
            trava.lock();
            continue;
        }
        if (parar_) {
            trava.unlock();
            return;
        }
        if (ajuda != nullptr) {
            // One part, then back to the queue: a task that may start comes first.
            const std::uint64_t bytes = ajuda->bytes_por_ajudante();
            ++ajuda->ajudantes_;
            ++ajudando_;
            em_uso_ += bytes;
            anotar_pico();
            trava.unlock();
            try {
                ajuda->ajudar();
            } catch (...) {
                // A part keeps its failure for the task that offered it.
            }
            trava.lock();
            em_uso_ -= bytes;
            comprometido_ = em_uso_ + reservado_;
            // This worker looks at the queue again itself; the others need waking only for
            // the task that waits in retirar.
            if (--ajuda->ajudantes_ == 0)
                cv_.notify_all();
            if (--ajudando_ == 0 && rodando_ == 0)
                ocioso_.notify_all();
            continue;
        }
        Tarefa tarefa = std::move(fila_[escolhida]);
        fila_.erase(fila_.begin() + escolhida);
        ++rodando_;
        em_uso_ += tarefa.bytes;
        anotar_pico();
        andamento_[indice] = {tarefa.grupo, tarefa.prometidas};
        trava.unlock();

        if (!tarefa.grupo->cancelado.load()) {
            try {
                tarefa.funcao(indice);
            } catch (...) {
                // A task keeps its own failure as its answer. One that escapes left no answer
                // at all: the group is given up, so whoever waits for it stops waiting and
                // does the work itself.
                std::lock_guard guarda(m_);
                if (!tarefa.grupo->falha)
                    tarefa.grupo->falha = std::current_exception();
                tarefa.grupo->cancelado = true;
            }
        }
        tarefa.funcao = nullptr;

        trava.lock();
        andamento_[indice] = {};
        --rodando_;
        em_uso_ -= tarefa.bytes;
        comprometido_ = em_uso_ + reservado_;
        cv_.notify_all();
        if (rodando_ == 0 || fila_.empty())
            ocioso_.notify_all();
    }
}

} // namespace extrator
