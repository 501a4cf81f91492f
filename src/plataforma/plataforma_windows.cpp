// The platform layer on Windows.
#ifdef _WIN32
#include "plataforma/plataforma.hpp"
#include "plataforma/lancamentos.hpp"

#include <cstdio>
#include <cstdlib>

#include <cxxabi.h>

#include <io.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <typeinfo>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>

namespace extrator::plataforma {

std::string com_quebras_de_linha(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size() + texto.size() / 16);
    for (char c : texto) {
        if (c == '\n') saida += '\r';
        saida += c;
    }
    return saida;
}

bool anexar(const std::filesystem::path& arquivo, std::string_view bytes) {
    HANDLE h = CreateFileW(arquivo.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Only a file on disk is written: not a device or a pipe that the name may lead to.
    LARGE_INTEGER inicio{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &inicio)) {
        CloseHandle(h);
        return false;
    }
    DWORD escritos = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &escritos, nullptr) &&
              escritos == bytes.size();
    ok = CloseHandle(h) && ok;
    // A write cut short (a full disk) takes back what it left, so that the next message does not
    // go on a half line; not when another writer has appended meanwhile. The append-only handle
    // cannot shorten the file, hence a second one.
    if (!ok && escritos > 0) {
        HANDLE t = CreateFileW(arquivo.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (t != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER agora{};
            if (GetFileSizeEx(t, &agora) && agora.QuadPart == inicio.QuadPart + escritos &&
                SetFilePointerEx(t, inicio, nullptr, FILE_BEGIN))
                SetEndOfFile(t);
            CloseHandle(t);
        }
    }
    return ok;
}

void encerrar_processo_agora() {
    std::fflush(nullptr);
    std::_Exit(0);
}

namespace {

std::string hexadecimal(std::uintptr_t valor) {
    char texto[2 + 16 + 1];
    std::snprintf(texto, sizeof texto, "0x%llx", static_cast<unsigned long long>(valor));
    return texto;
}

std::string utf8_de(const wchar_t* largo) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, largo, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string texto(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, largo, -1, texto.data(), n, nullptr, nullptr);
    return texto;
}

std::string desmanglar(const char* nome) {
    int estado = 0;
    std::unique_ptr<char, decltype(&std::free)> legivel(
        abi::__cxa_demangle(nome, nullptr, nullptr, &estado), &std::free);
    return estado == 0 && legivel ? std::string(legivel.get()) : std::string(nome);
}

// dbghelp serves one caller at a time and is set up once for the process. It names functions
// where the executable carries symbols it can read (Wine's reads GCC's DWARF; Windows' its own
// formats only), so every frame also gets its module and offset, which always hold.
std::mutex guarda_dbghelp;

// Null when the address lies in no module: past the thread's first frame the captured
// addresses are leftovers, not calls.
std::string descrever_endereco(const void* endereco) {
    HMODULE modulo = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(endereco), &modulo)) {
        return {};
    }
    std::string texto;
    const auto valor = reinterpret_cast<std::uintptr_t>(endereco);
    {
        std::lock_guard trava(guarda_dbghelp);
        static const bool pronto = [] {
            SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_UNDNAME);
            return SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
        }();
        if (pronto) {
            alignas(SYMBOL_INFO) char espaco[sizeof(SYMBOL_INFO) + 512];
            auto* simbolo = reinterpret_cast<SYMBOL_INFO*>(espaco);
            simbolo->SizeOfStruct = sizeof(SYMBOL_INFO);
            simbolo->MaxNameLen = 511;
            DWORD64 deslocamento = 0;
            if (SymFromAddr(GetCurrentProcess(), valor, &deslocamento, simbolo)) {
                texto = desmanglar(simbolo->Name) + " +" + hexadecimal(deslocamento);
            }
            IMAGEHLP_LINE64 linha{};
            linha.SizeOfStruct = sizeof(linha);
            DWORD coluna = 0;
            if (!texto.empty() && SymGetLineFromAddr64(GetCurrentProcess(), valor, &coluna, &linha)) {
                texto += " at " + std::string(linha.FileName) + ":" + std::to_string(linha.LineNumber);
            }
        }
    }
    wchar_t caminho[MAX_PATH] = L"";
    GetModuleFileNameW(modulo, caminho, MAX_PATH);
    std::string nome = utf8_de(caminho);
    if (const auto barra = nome.find_last_of("\\/"); barra != std::string::npos) nome.erase(0, barra + 1);
    const std::string onde = nome + "+" + hexadecimal(valor - reinterpret_cast<std::uintptr_t>(modulo));
    return texto.empty() ? onde : texto + " in " + onde;
}

} // namespace

const std::type_info* tipo_da_excecao_atual() {
    return abi::__cxa_current_exception_type();
}

bool pilha_vista_no_lancamento() {
    return true;
}

std::string pilha_do_lancamento(const std::exception_ptr& falha) {
    const EnderecosDoLancamento achado = lancamento_de(falha);
    std::string texto;
    // Return addresses, one past their call: the byte before names the calling line, also when
    // the call was the function's last instruction.
    for (int i = 0; i < achado.quantos; ++i) {
        const auto* retorno = static_cast<const char*>(achado.enderecos[i]);
        const std::string quadro = descrever_endereco(retorno - 1);
        if (quadro.empty()) break;
        texto += std::to_string(i) + "# " + quadro + "\n";
    }
    return texto;
}

bool e_terminal(std::FILE* fluxo) {
    return _isatty(_fileno(fluxo)) != 0;
}

void preparar_console() {
    // The program writes UTF-8; the console shows it as such only in this code page.
    SetConsoleOutputCP(CP_UTF8);
}

int nucleos_disponiveis() {
    SYSTEM_INFO sistema{};
    GetSystemInfo(&sistema);
    int nucleos = static_cast<int>(std::max<DWORD>(1, sistema.dwNumberOfProcessors));
    DWORD_PTR do_processo = 0, do_sistema = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &do_processo, &do_sistema) && do_processo != 0) {
        int contados = 0;
        for (DWORD_PTR resto = do_processo; resto != 0; resto &= resto - 1) ++contados;
        nucleos = std::min(nucleos, contados);
    }
    return std::max(1, nucleos);
}

} // namespace extrator::plataforma

// Every C++ throw of the program passes here first (the link wraps __cxa_throw, see
// Dependencies.cmake): a static Windows program has no run-time interposition, and the stack
// of a failure must be the one of its throw site, not the one of the handler that reports it.
// The record goes with the thrown object (lancamentos.hpp).
extern "C" [[noreturn]] void __real___cxa_throw(void* objeto, std::type_info* tipo, void (*destrutor)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* objeto, std::type_info* tipo, void (*destrutor)(void*)) {
    using namespace extrator::plataforma;
    EnderecosDoLancamento pilha;
    // Frame 0, this function, is left out.
    pilha.quantos = CaptureStackBackTrace(1, static_cast<DWORD>(pilha.enderecos.size()), pilha.enderecos.data(), nullptr);
    __real___cxa_throw(objeto, tipo, registrar_lancamento(objeto, destrutor, pilha));
}

#endif
