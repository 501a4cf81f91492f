// The platform layer on Linux and other POSIX systems.
#ifndef _WIN32
#include "plataforma/plataforma.hpp"

#include <cstdio>
#include <cstdlib>

#include <boost/stacktrace.hpp>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <typeinfo>

namespace extrator::plataforma {


std::string com_quebras_de_linha(std::string_view texto) {
    return std::string(texto);
}

bool anexar(const std::filesystem::path& arquivo, std::string_view bytes) {
    // Only a regular file is written, and opening never waits: a FIFO left where the file should
    // be would hold the open until a reader came, and a terminal would become the process's own.
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return false;
    struct stat estado {};
    if (::fstat(fd, &estado) != 0 || !S_ISREG(estado.st_mode)) {
        ::close(fd);
        return false;
    }
    const off_t inicio = estado.st_size;
    bool ok = true;
    const char* p = bytes.data();
    std::size_t resta = bytes.size();
    while (resta > 0) {
        const ssize_t n = ::write(fd, p, resta);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        resta -= static_cast<std::size_t>(n);
    }
    // A write cut short (a full disk) takes back what it left, so that the next message does not
    // go on a half line; not when another writer has appended meanwhile.
    const auto escritos = static_cast<off_t>(bytes.size() - resta);
    if (!ok && escritos > 0 && ::fstat(fd, &estado) == 0 && estado.st_size == inicio + escritos) {
        while (::ftruncate(fd, inicio) != 0 && errno == EINTR) {
        }
    }
    return ::close(fd) == 0 && ok;
}

void encerrar_processo_agora() {
    std::fflush(nullptr);
    ::_exit(0);
}

namespace {

// The latest throws of the process, each with the return addresses at its throw site. A failure
// may be thrown on one thread and reported on another, so the record is shared; it is filled
// inside the throw itself, hence fixed-size and without allocation.
struct Lancamento {
    const void* objeto = nullptr;
    pthread_t fio{};
    std::array<void*, 64> enderecos{};
    int quantos = 0;
};
constexpr int LANCAMENTOS = 64;
std::mutex guarda_lancamentos;
std::array<Lancamento, LANCAMENTOS> lancamentos;
int proximo = 0;
int registrados = 0;

using CxaThrow = void (*)(void*, void*, void (*)(void*));

} // namespace

const std::type_info* tipo_da_excecao_atual() {
    return abi::__cxa_current_exception_type();
}

bool pilha_vista_no_lancamento() {
    return true;
}

std::string pilha_do_lancamento(const void* objeto) {
    Lancamento achado;
    {
        std::lock_guard trava(guarda_lancamentos);
        const pthread_t eu = pthread_self();
        for (int k = 1; k <= registrados; ++k) {
            const Lancamento& l = lancamentos[(proximo - k + LANCAMENTOS) % LANCAMENTOS];
            if (objeto != nullptr ? l.objeto == objeto : pthread_equal(l.fio, eu) != 0) {
                achado = l;
                break;
            }
        }
    }
    std::string texto;
    // Frame 0 is the hook itself. The others are return addresses, one past their call: the
    // byte before names the calling line, also when the call was the function's last instruction.
    for (int i = 1; i < achado.quantos; ++i) {
        const auto* retorno = static_cast<const char*>(achado.enderecos[i]);
        texto += std::to_string(i - 1) + "# " +
                 boost::stacktrace::to_string(boost::stacktrace::frame(retorno - 1)) + "\n";
    }
    return texto;
}

} // namespace extrator::plataforma

// Every C++ throw of the process passes here first, so the stack of a failure is the one of
// its throw site, not the one of the handler that reports it. The type is left as void*, the
// compiler's own declaration of this function.
extern "C" void __cxa_throw(void* objeto, void* tipo, void (*destrutor)(void*)) {
    using namespace extrator::plataforma;
    static const CxaThrow original = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    std::array<void*, 64> enderecos;
    const int quantos = ::backtrace(enderecos.data(), static_cast<int>(enderecos.size()));
    {
        std::lock_guard trava(guarda_lancamentos);
        Lancamento& l = lancamentos[proximo];
        l.objeto = objeto;
        l.fio = pthread_self();
        l.enderecos = enderecos;
        l.quantos = quantos;
        proximo = (proximo + 1) % LANCAMENTOS;
        if (registrados < LANCAMENTOS) ++registrados;
    }
    if (original == nullptr) std::abort();
    original(objeto, tipo, destrutor);
    std::abort(); // not reached: the original never returns
}

namespace extrator::plataforma {

bool e_terminal(std::FILE* fluxo) {
    return isatty(fileno(fluxo)) == 1;
}

void preparar_console() {}

} // namespace extrator::plataforma

#endif
