// Wildcard expansion on Windows, where no shell does it.
#ifdef _WIN32
#include "plataforma/curingas.hpp"

#include <algorithm>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace extrator::plataforma {

namespace {

std::wstring largo(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string utf8(std::wstring_view w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Upper case as the file system compares names.
std::wstring dobrado(std::wstring texto) {
    if (!texto.empty()) CharUpperBuffW(texto.data(), static_cast<DWORD>(texto.size()));
    return texto;
}

// The names of `pasta` (its own text, "" for the current folder) that the pattern matches,
// each after that folder text. FindFirstFile's own matching also takes 8.3 short names (so
// "*.pdf" would find "nota.pdfx"): every name is listed, and matched here on its long form.
std::vector<std::string> correspondentes(const std::string& pasta, std::wstring_view padrao) {
    std::vector<std::string> achados;
    WIN32_FIND_DATAW dados;
    const HANDLE busca = FindFirstFileExW((largo(pasta) + L"*").c_str(), FindExInfoBasic, &dados,
                                          FindExSearchNameMatch, nullptr, 0);
    if (busca == INVALID_HANDLE_VALUE) return achados;
    const std::wstring padrao_dobrado = dobrado(std::wstring(padrao));
    do {
        const std::wstring_view nome = dados.cFileName;
        if (nome == L"." || nome == L"..") continue;
        if (casa_com_curinga(padrao_dobrado, dobrado(std::wstring(nome)))) achados.push_back(pasta + utf8(nome));
    } while (FindNextFileW(busca, &dados));
    FindClose(busca);
    std::sort(achados.begin(), achados.end());
    return achados;
}

} // namespace

std::vector<Argumento> expandir_curingas(const std::vector<std::string>& argumentos) {
    std::vector<Argumento> expandidos;
    for (const std::string& argumento : argumentos) {
        // Only the last part: Windows programs leave a wildcard in a folder's name as it is.
        const std::size_t fim_da_pasta = argumento.find_last_of("\\/:");
        const std::size_t inicio = fim_da_pasta == std::string::npos ? 0 : fim_da_pasta + 1;
        if (argumento.find_first_of("*?", inicio) == std::string::npos) {
            expandidos.push_back({argumento, false});
            continue;
        }
        const std::vector<std::string> achados =
            correspondentes(argumento.substr(0, inicio), largo(std::string_view(argumento).substr(inicio)));
        if (achados.empty()) expandidos.push_back({argumento, true});
        for (const std::string& achado : achados) expandidos.push_back({achado, false});
    }
    return expandidos;
}

} // namespace extrator::plataforma
#endif
