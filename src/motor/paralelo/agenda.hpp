#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/blocos_adiantados.hpp"

namespace extrator {

// Tasks that stand or fall together: one picture's work. Its level can be raised while its
// tasks wait (speculative work that turned out to be needed), or it can be cancelled.
struct GrupoTarefas {
    static constexpr int NECESSARIO = 0;   // the search will need it
    static constexpr int ESPECULATIVO = 1; // it may need it
    GrupoTarefas(int nivel_inicial, int pagina_, int posicao_ = 0, std::uint64_t documento_ = 0)
        : nivel(nivel_inicial), documento(documento_), pagina(pagina_), posicao(posicao_) {}
    std::atomic<int> nivel;
    std::atomic<bool> cancelado{false};
    // What a task of the group let escape (set by the pool, which then cancels the group, so
    // that no one waits for an answer the task never gave): the search does that work itself.
    std::exception_ptr falha;
    // The document the picture belongs to, from Agenda::novo_documento: of two documents
    // searched at once, the one opened first is the one whose results are awaited first.
    const std::uint64_t documento;
    const int pagina;
    const int posicao;  // where the search meets the picture on its page: zoom steps, then images
};

// A pool of worker threads that runs the most urgent task first: needed work before
// speculation, then the document opened first before the next one, then in the order the
// search meets the pictures (page, then place on the page), within one picture the costliest
// first (a picture is done only when its slowest variant is). So while one document's search
// ends and the next one's begins, the first one's needed work goes first, then the next one's
// needed work (which its search waits for), and only then either one's speculation. A task is
// admitted only while its estimated peak bytes fit in the memory budget beside the tasks
// running and the bytes reserved (pictures the engine keeps between tasks); a needed task that
// does not fit runs once nothing else runs, so the search always moves on, while speculation
// waits for room. A task that makes a picture can say how many tasks it will send when it
// ends (the picture's variants); while needed ones run, speculation leaves that many workers
// free, so the variants the search waits for find them idle instead of behind speculation
// that a text read among them may make useless. A running task may also offer parts of its
// work (Oferta): a worker with no task it may start helps with the most urgent offer it may,
// one part at a time, so memory that keeps a task waiting, or the end of a document, where
// one picture's slowest variant runs alone, does not leave workers idle.
class Agenda {
public:
    using Funcao = std::function<void(int trabalhador)>;

    // Bytes counted against the budget for as long as the object lives.
    class Reserva {
    public:
        Reserva() = default;
        Reserva(Reserva&& outra) noexcept;
        Reserva& operator=(Reserva&& outra) noexcept;
        Reserva(const Reserva&) = delete;
        Reserva& operator=(const Reserva&) = delete;
        ~Reserva();
        std::uint64_t bytes() const { return bytes_; }

    private:
        friend class Agenda;
        Reserva(Agenda* agenda, std::uint64_t bytes) : agenda_(agenda), bytes_(bytes) {}
        void soltar() noexcept;
        Agenda* agenda_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Work of a running task cut into parts that idle workers may take on, one at a time:
    // the task offers it, works on it too, and withdraws it before it goes on.
    class Oferta {
    public:
        virtual ~Oferta() = default;
        // Runs one part not yet taken on the calling worker; false when none was left.
        virtual bool ajudar() = 0;
        virtual bool resta_parte() const = 0;
        // Bytes a helper holds while it runs a part, counted against the budget meanwhile.
        virtual std::uint64_t bytes_por_ajudante() const = 0;

    private:
        friend class Agenda;
        int trabalhador_ = -1;  // the worker whose task offers it
        int ajudantes_ = 0;     // workers in one of its parts now (with m_)
    };

    // While it lives no task starts and no worker takes an offered part: the caller has the
    // process's memory to itself once the tasks running have ended (esperar_sem_tarefas).
    class Pausa {
    public:
        Pausa(Pausa&& outra) noexcept : agenda_(std::exchange(outra.agenda_, nullptr)) {}
        Pausa(const Pausa&) = delete;
        Pausa& operator=(const Pausa&) = delete;
        Pausa& operator=(Pausa&&) = delete;
        ~Pausa();

    private:
        friend class Agenda;
        explicit Pausa(Agenda* agenda) : agenda_(agenda) {}
        Agenda* agenda_;
    };

    struct NovaTarefa {
        std::shared_ptr<GrupoTarefas> grupo;
        double custo;
        std::uint64_t bytes;
        Funcao funcao;
        int prometidas = 0;  // tasks of its group it sends when it ends
    };

    Agenda(int trabalhadores, std::uint64_t orcamento_bytes);
    // The process's pool for this many workers (0: one per hardware thread; fewer under an
    // address-space limit, see agenda.cpp), made on first use and never destroyed: tasks that
    // a closed document no longer needs may still be finishing when the next one opens, or
    // when the process ends.
    static Agenda& compartilhada(int trabalhadores);
    // Waits, at most `limite`, until every pool made by compartilhada is idle: for a process
    // that wants to end through its static destructors, which the pool's tasks may still be
    // using. False when some task was still running at the limit.
    static bool esperar_todas(std::chrono::milliseconds limite);
    // The budget for a machine with this much memory free.
    static std::uint64_t orcamento_padrao(std::uint64_t disponivel);
    // The ordinal of a document opened now, for its groups: larger than any given before.
    static std::uint64_t novo_documento();
    ~Agenda();
    Agenda(const Agenda&) = delete;
    Agenda& operator=(const Agenda&) = delete;

    void enviar(std::shared_ptr<GrupoTarefas> grupo, double custo, std::uint64_t bytes, Funcao funcao,
                int prometidas = 0);
    // All the tasks or, when that fails (memory), none of them.
    void enviar(std::vector<NovaTarefa> tarefas);
    Reserva reservar(std::uint64_t bytes);
    // A reservation only when the bytes fit in the budget beside what runs and is reserved
    // (for work done ahead, which can be given up); an empty one otherwise.
    std::optional<Reserva> reservar_se_couber(std::uint64_t bytes);
    // Whether this many more bytes fit in the budget beside what runs and is reserved now.
    bool cabe(std::uint64_t bytes) const;
    // The budget for the work to come; tasks already admitted are not recalled.
    void definir_orcamento(std::uint64_t bytes);
    // By the task running on `trabalhador`: idle workers may help with `oferta` (a task it
    // may start comes first, and speculation's offers obey the promises) until retirar, which
    // returns once no worker is in one of its parts.
    void oferecer(Oferta& oferta, int trabalhador);
    void retirar(Oferta& oferta);
    Pausa pausar();
    // Waits until no task and no offered part runs; false when `limite` passed first.
    bool esperar_sem_tarefas(std::chrono::steady_clock::time_point limite);
    // Call after raising a group's level, so idle workers look again.
    void reavaliar();
    // Drops every waiting task and waits for the running ones to end.
    void encerrar();
    // Waits until no task waits or runs; false when `limite` passed first.
    void esperar_ociosa();
    bool esperar_ociosa(std::chrono::steady_clock::time_point limite);

    int trabalhadores() const { return static_cast<int>(threads_.size()); }
    std::uint64_t orcamento() const;
    // Bytes of the running tasks and of the reservations, now.
    std::uint64_t em_uso() const;
    // Tasks sent and not yet started, now.
    std::size_t esperando() const;
    // The same, readable without the lock (by MuPDF's allocator, which bounds the work done
    // ahead by what is left of the budget).
    const std::atomic<std::uint64_t>& comprometido() const { return comprometido_; }
    // The most bytes that running tasks and reservations held at once (estimates, not
    // measurements), and the budget at that moment.
    std::uint64_t pico_em_uso() const;
    std::uint64_t orcamento_no_pico() const;
    void zerar_pico();

private:
    struct Tarefa {
        std::shared_ptr<GrupoTarefas> grupo;
        double custo;
        std::uint64_t bytes;
        std::uint64_t ordem;
        Funcao funcao;
        int prometidas = 0;
    };
    void trabalhar(int indice);
    // Index of the most urgent waiting task; -1 if none. Cancelled tasks are moved into
    // `descartadas`, to be destroyed once the lock is released: what they hold may give back
    // a reservation, which takes the lock.
    long escolher(std::vector<Tarefa>& descartadas);

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable ocioso_;
    std::vector<Tarefa> fila_;
    // The large blocks the workers hold, bounded by the budget: the estimates tasks are
    // admitted by may fall short.
    const std::shared_ptr<plataforma::blocos_adiantados::Conta> blocos_ =
        std::make_shared<plataforma::blocos_adiantados::Conta>();
    std::vector<std::thread> threads_;
    void anotar_pico();
    // Whether a task of this many bytes fits beside what runs, is reserved and what MuPDF
    // holds for work done ahead (which no estimate covers). With m_ held.
    bool cabe_agora(std::uint64_t bytes) const;
    // Whether the most urgent waiting task may start now. With m_ held.
    bool pode_comecar(const Tarefa& t) const;
    // The most urgent offer an idle worker may help with now; null if none. With m_ held.
    Oferta* escolher_oferta() const;
    std::vector<Oferta*> ofertas_;
    // Whether a speculative task may start now: the idle workers, but this one, are at least
    // as many as the tasks that the needed ones running have promised. With m_ held.
    bool especulacao_cabe() const;
    // What each worker runs, for the promises: its task's group and promise, or none.
    struct EmAndamento {
        std::shared_ptr<GrupoTarefas> grupo;
        int prometidas = 0;
    };
    std::vector<EmAndamento> andamento_;
    std::uint64_t orcamento_;
    std::uint64_t em_uso_ = 0;     // the running tasks' estimates
    std::uint64_t reservado_ = 0;  // live reservations
    std::atomic<std::uint64_t> comprometido_{0};  // em_uso_ + reservado_
    std::uint64_t pico_ = 0;
    std::uint64_t orcamento_no_pico_ = 0;
    int rodando_ = 0;
    int ajudando_ = 0;  // workers in an offered part
    int pausas_ = 0;
    std::uint64_t proxima_ordem_ = 0;
    bool parar_ = false;
};

} // namespace extrator
