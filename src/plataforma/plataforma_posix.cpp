// The platform layer on Linux and other POSIX systems.
#ifndef _WIN32
#include "plataforma/plataforma.hpp"
#include "plataforma/cgroups.hpp"
#include "plataforma/lancamentos.hpp"

#include <cstdio>
#include <cstdlib>

#include <boost/stacktrace.hpp>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>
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

const std::type_info* tipo_da_excecao_atual() {
    return abi::__cxa_current_exception_type();
}

bool pilha_vista_no_lancamento() {
    return true;
}

std::string pilha_do_lancamento(const std::exception_ptr& falha) {
    const EnderecosDoLancamento achado = lancamento_de(falha);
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
// its throw site, not the one of the handler that reports it; the record goes with the thrown
// object (lancamentos.hpp). The type is left as void*, the compiler's own declaration of this
// function.
extern "C" void __cxa_throw(void* objeto, void* tipo, void (*destrutor)(void*)) {
    using namespace extrator::plataforma;
    using CxaThrow = void (*)(void*, void*, void (*)(void*));
    static const CxaThrow original = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    EnderecosDoLancamento pilha;
    pilha.quantos = ::backtrace(pilha.enderecos.data(), static_cast<int>(pilha.enderecos.size()));
    const Destrutor destruir = registrar_lancamento(objeto, destrutor, pilha);
    if (original == nullptr) std::abort();
    original(objeto, tipo, destruir);
    std::abort(); // not reached: the original never returns
}

namespace extrator::plataforma {

bool e_terminal(std::FILE* fluxo) {
    return isatty(fileno(fluxo)) == 1;
}

void preparar_console() {}

int nucleos_disponiveis() {
    int nucleos = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#if defined(CPU_ALLOC)
    // A mask as large as the machine's CPUs may number, not only the 1024 of cpu_set_t.
    for (int tamanho = 1024; tamanho <= (1 << 20); tamanho *= 2) {
        cpu_set_t* conjunto = CPU_ALLOC(tamanho);
        if (conjunto == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(tamanho);
        const int lido = sched_getaffinity(0, bytes, conjunto);
        const int contados = lido == 0 ? CPU_COUNT_S(bytes, conjunto) : 0;
        CPU_FREE(conjunto);
        if (lido == 0) {
            if (contados > 0) nucleos = contados;
            break;
        }
        if (errno != EINVAL) break;
    }
#endif
    if (const auto cota = cgroups::cpus_da_cota()) nucleos = std::min(nucleos, *cota);
    return std::max(1, nucleos);
}

} // namespace extrator::plataforma

#endif
