// iconv on Windows through the system's code-page conversions. Only whole, stateless inputs
// from a known code page to UTF-8, which is all the decoder asks: the input is converted in one
// call or refused, never split.
#ifdef _WIN32
#include "plataforma/win32/iconv.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// The code page of an iconv encoding name, or 0 when unknown. CP932 is Windows-31J, the same
// table iconv uses under that name.
UINT pagina_de(std::string_view nome) {
    std::string n;
    for (char c : nome) n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (n == "CP932" || n == "WINDOWS-31J" || n == "SHIFT_JIS" || n == "SJIS") return 932;
    if (n == "ISO-8859-1" || n == "LATIN1" || n == "ISO8859-1") return 28591;
    if (n == "UTF-8" || n == "UTF8") return CP_UTF8;
    // The other character sets that a QR code's ECI can name, where Windows has them.
    if (n == "CP437") return 437;
    if (n == "CP1250" || n == "CP1251" || n == "CP1256") return static_cast<UINT>(std::stoi(n.substr(2)));
    if (n.rfind("ISO-8859-", 0) == 0) {
        const std::string parte = n.substr(9);
        if (parte.size() == 1 && parte[0] >= '2' && parte[0] <= '9') return 28590 + (parte[0] - '0');
        if (parte == "13") return 28603;
        if (parte == "15") return 28605;
    }
    if (n == "BIG5") return 950;
    if (n == "GB18030") return 54936;
    if (n == "EUC-KR") return 51949;
    return 0;
}

} // namespace

extern "C" iconv_t iconv_open(const char* para, const char* de) {
    const UINT pagina = pagina_de(de);
    if (pagina_de(para) != CP_UTF8 || pagina == 0) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return reinterpret_cast<iconv_t>(static_cast<std::uintptr_t>(pagina));
}

extern "C" size_t iconv(iconv_t cd, char** entrada, size_t* resta_entrada, char** saida,
                        size_t* resta_saida) {
    // A null input resets the shift state, which these encodings do not have.
    if (entrada == nullptr || *entrada == nullptr || *resta_entrada == 0) return 0;
    const auto pagina = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(cd));
    const int n = static_cast<int>(*resta_entrada);
    const int largos = MultiByteToWideChar(pagina, MB_ERR_INVALID_CHARS, *entrada, n, nullptr, 0);
    if (largos <= 0) {
        errno = EILSEQ;
        return static_cast<size_t>(-1);
    }
    std::wstring texto(static_cast<std::size_t>(largos), L'\0');
    MultiByteToWideChar(pagina, MB_ERR_INVALID_CHARS, *entrada, n, texto.data(), largos);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, texto.data(), largos, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        errno = EILSEQ;
        return static_cast<size_t>(-1);
    }
    if (static_cast<size_t>(bytes) > *resta_saida) {
        errno = E2BIG;
        return static_cast<size_t>(-1);
    }
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), largos, *saida, bytes, nullptr, nullptr);
    *entrada += n;
    *resta_entrada = 0;
    *saida += bytes;
    *resta_saida -= static_cast<size_t>(bytes);
    return 0;
}

extern "C" int iconv_close(iconv_t) {
    return 0;
}

#endif
