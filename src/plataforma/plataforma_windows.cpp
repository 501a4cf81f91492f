// The platform layer on Windows.
#ifdef _WIN32
#include "plataforma/plataforma.hpp"

#include <cstdio>
#include <cstdlib>

#include <boost/stacktrace.hpp>

#include <io.h>

#define NOMINMAX
#include <windows.h>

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
    DWORD escritos = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &escritos, nullptr) &&
              escritos == bytes.size();
    ok = CloseHandle(h) && ok;
    return ok;
}

void encerrar_processo_agora() {
    std::fflush(nullptr);
    std::_Exit(0);
}

// No hook on the throw here: the stack is the one of the handler, which still shows the road
// that led to the failure's level.
std::string pilha_do_lancamento(const void*) {
    const boost::stacktrace::stacktrace pilha(1, 64);
    std::string texto;
    for (std::size_t i = 0; i < pilha.size(); ++i) {
        texto += std::to_string(i) + "# " + boost::stacktrace::to_string(pilha[i]) + "\n";
    }
    return texto;
}

const std::type_info* tipo_da_excecao_atual() {
    return nullptr;
}

bool pilha_vista_no_lancamento() {
    return false;
}


bool e_terminal(std::FILE* fluxo) {
    return _isatty(_fileno(fluxo)) != 0;
}

void preparar_console() {
    // The program writes UTF-8; the console shows it as such only in this code page.
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace extrator::plataforma

#endif
