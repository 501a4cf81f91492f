#include "leitura/texto.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <iconv.h>

#include "plataforma/utf8.hpp"

namespace extrator {

namespace {

using plataforma::anexar_utf8;
using plataforma::ler_codigo_utf8;
using plataforma::utf8_valido;

bool espaco_unicode(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Shift_JIS rather than ISO-8859-1: well-formed Shift_JIS with double-byte characters, and
// either a byte in 0x80 to 0x9F (C1 controls, which Latin-1 text never holds but where most
// Shift_JIS lead bytes lie) or three double-byte characters in a row. Without that second
// test Portuguese in Latin-1 would pass too: "ção" is E7 E3 6F, one kanji and an "o".
// Lead bytes are those of JIS X 0208 and of the Windows extensions at 0xFA to 0xFC; the
// user-defined rows 0xF0 to 0xF9 are left out, as they map only to private-use characters.
bool parece_shift_jis(std::string_view s) {
    std::size_t duplos = 0;
    std::size_t seguidos = 0;
    std::size_t maior_sequencia = 0;
    bool tem_c1 = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
            seguidos = 0;
            ++i;
            continue;
        }
        const bool lider = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF) ||
                           (b >= 0xFA && b <= 0xFC);
        if (!lider || i + 1 >= s.size()) return false;
        const auto t = static_cast<unsigned char>(s[i + 1]);
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return false;
        tem_c1 = tem_c1 || b <= 0x9F || (t >= 0x80 && t <= 0x9F);
        ++duplos;
        maior_sequencia = std::max(maior_sequencia, ++seguidos);
        i += 2;
    }
    return duplos > 0 && (tem_c1 || maior_sequencia >= 3);
}

// iconv's input argument is char** on POSIX and const char** in some Windows builds.
template <typename Entrada>
std::size_t chamar_iconv(std::size_t (*f)(iconv_t, Entrada, std::size_t*, char**, std::size_t*),
                         iconv_t cd, char** in, std::size_t* in_left, char** out,
                         std::size_t* out_left) {
    return f(cd, const_cast<Entrada>(in), in_left, out, out_left);
}

class Conversor {
public:
    explicit Conversor(const char* origem) : cd_(iconv_open("UTF-8", origem)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv: conversor indisponível de ") + origem);
        }
    }
    ~Conversor() { iconv_close(cd_); }
    Conversor(const Conversor&) = delete;
    Conversor& operator=(const Conversor&) = delete;

    // nullopt when the bytes hold a sequence that the source encoding does not define.
    std::optional<std::string> converter(std::string_view bytes) {
        std::string entrada(bytes);
        // Three UTF-8 bytes per input byte cover both ISO-8859-1 and Shift_JIS.
        std::string saida(entrada.size() * 3 + 4, '\0');
        char* in = entrada.data();
        std::size_t in_left = entrada.size();
        char* out = saida.data();
        std::size_t out_left = saida.size();
        if (chamar_iconv(&::iconv, cd_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
            in_left != 0) {
            if (errno == E2BIG) throw std::runtime_error("iconv: saída maior que o previsto");
            return std::nullopt;
        }
        if (::iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        saida.resize(saida.size() - out_left);
        return saida;
    }

private:
    iconv_t cd_;
};

// Windows-31J: the Shift_JIS of Windows tools, which keeps 0x5C and 0x7E as backslash and
// tilde (plain SHIFT_JIS in iconv turns them into yen sign and overline, breaking URLs).
constexpr const char* SHIFT_JIS_ICONV = "CP932";

std::optional<std::string> de_shift_jis(std::string_view bytes) {
    if (!parece_shift_jis(bytes)) return std::nullopt;
    return Conversor(SHIFT_JIS_ICONV).converter(bytes);
}

// A code that mixes modes reaches us as its segments' bytes one after another: a byte segment
// in UTF-8, then the Shift_JIS of a Kanji segment. Read so when the bytes are UTF-8, with a
// character of several bytes, up to a point from which the rest passes the Shift_JIS test. The
// end of the Kanji segment's first pair may look like UTF-8 too (a lead byte from 0xE0 and
// trail bytes from 0x80), so the split is sought from the end of the UTF-8 back to its first
// character of several bytes, the latest that works winning.
std::optional<std::string> de_utf8_e_shift_jis(std::string_view bytes) {
    std::vector<std::size_t> cortes;
    bool tem_multibyte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t antes = i;
        if (!ler_codigo_utf8(bytes, i)) break;
        tem_multibyte = tem_multibyte || i - antes > 1;
        if (tem_multibyte) cortes.push_back(i);
    }
    for (auto it = cortes.rbegin(); it != cortes.rend(); ++it) {
        if (*it >= bytes.size()) continue;
        if (auto resto = de_shift_jis(bytes.substr(*it))) return std::string(bytes.substr(0, *it)) + *resto;
    }
    return std::nullopt;
}

// Windows-1252 at 0x80 to 0x9F, where ISO-8859-1 has only C1 controls: the euro sign, curly
// quotes, dashes, ellipsis and the like that Windows programs write. The five bytes that
// Windows-1252 leaves undefined (0 here) stay C1 controls.
constexpr std::array<char32_t, 32> WINDOWS_1252_C1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t windows_1252_no_c1(char32_t c) {
    if (c < 0x80 || c > 0x9F) return c;
    const char32_t w = WINDOWS_1252_C1[c - 0x80];
    return w != 0 ? w : c;
}

// One character per byte: ISO-8859-1, with 0x80 to 0x9F as Windows-1252 when `c1_windows`.
std::string de_latin1(std::string_view bytes, bool c1_windows) {
    std::string saida;
    saida.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const char32_t c = static_cast<unsigned char>(b);
        anexar_utf8(saida, c1_windows ? windows_1252_no_c1(c) : c);
    }
    return saida;
}

// The iconv name of the character set of an ECI assignment number (AIM ECI, as QR codes use
// them), or nullptr for a number without one here. Latin-1, Windows-1252, UTF-8, ASCII and
// UTF-16BE are read without iconv.
const char* iconv_do_eci(std::uint32_t eci) {
    switch (eci) {
        case 2: return "CP437";
        case 4: return "ISO-8859-2";
        case 5: return "ISO-8859-3";
        case 6: return "ISO-8859-4";
        case 7: return "ISO-8859-5";
        case 8: return "ISO-8859-6";
        case 9: return "ISO-8859-7";
        case 10: return "ISO-8859-8";
        case 11: return "ISO-8859-9";
        case 12: return "ISO-8859-10";
        case 13: return "ISO-8859-11";
        case 15: return "ISO-8859-13";
        case 16: return "ISO-8859-14";
        case 17: return "ISO-8859-15";
        case 18: return "ISO-8859-16";
        case 20: return SHIFT_JIS_ICONV;
        case 21: return "CP1250";
        case 22: return "CP1251";
        case 24: return "CP1256";
        case 28: return "BIG5";
        case 29: return "GB18030";
        case 30: return "EUC-KR";
        default: return nullptr;
    }
}

// UTF-16BE with its surrogate pairs; nullopt for an odd length or a lone surrogate.
std::optional<std::string> de_utf16be(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto unidade = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                     static_cast<unsigned char>(bytes[i + 1]));
    };
    std::string saida;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unidade(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t baixo = unidade(i + 2);
            if (baixo < 0xDC00 || baixo > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (baixo - 0xDC00);
            i += 2;
        }
        anexar_utf8(saida, c);
    }
    return saida;
}

// nullopt when this system's iconv has no converter for the name (Windows has few).
std::optional<std::string> converter_se_houver(const char* origem, std::string_view bytes) {
    std::optional<Conversor> conversor;
    try {
        conversor.emplace(origem);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return conversor->converter(bytes);
}

} // namespace

std::string aparar_espacos(std::string_view utf8) {
    std::size_t inicio = utf8.size();
    std::size_t fim = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t pos = i;
        const auto cp = ler_codigo_utf8(utf8, i);
        if (!cp) ++i;
        if (!cp || !espaco_unicode(*cp)) {
            if (inicio == utf8.size()) inicio = pos;
            fim = i;
        }
    }
    if (inicio >= fim) return {};
    return std::string(utf8.substr(inicio, fim - inicio));
}

std::string payload_para_utf8(std::string_view bytes) {
    if (utf8_valido(bytes)) return std::string(bytes);
    if (auto texto = de_shift_jis(bytes)) return *texto;
    if (auto texto = de_utf8_e_shift_jis(bytes)) return *texto;
    return de_latin1(bytes, true);
}

std::optional<std::string> payload_pelo_eci(std::string_view bytes, std::uint32_t eci) {
    switch (eci) {
        case 1: case 3: return de_latin1(bytes, false);
        case 23: return de_latin1(bytes, true);
        case 25: return de_utf16be(bytes);
        case 26:
            if (utf8_valido(bytes)) return std::string(bytes);
            return std::nullopt;
        case 27: case 170:
            if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
                return std::string(bytes);
            }
            return std::nullopt;
        default: break;
    }
    const char* origem = iconv_do_eci(eci);
    if (origem == nullptr) return std::nullopt;
    auto texto = converter_se_houver(origem, bytes);
    if (texto && !utf8_valido(*texto)) return std::nullopt;
    return texto;
}

std::string reverter_latin1_do_opencv(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    bool tem_c1 = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = ler_codigo_utf8(utf8, i);
        if (!cp || *cp > 0xFF) return std::string(utf8);
        tem_c1 = tem_c1 || (*cp >= 0x80 && *cp <= 0x9F);
        bytes.push_back(static_cast<char>(*cp));
    }
    // Bytes that are UTF-8 reach us untouched, so such a text was never Latin-1-read.
    if (!tem_c1 || utf8_valido(bytes)) return std::string(utf8);
    if (auto texto = de_shift_jis(bytes)) return *texto;
    return std::string(utf8);
}

std::string texto_do_payload(std::string_view bytes, std::uint32_t eci) {
    if (eci != 0) {
        if (auto texto = payload_pelo_eci(bytes, eci)) return aparar_espacos(*texto);
    }
    return aparar_espacos(reverter_latin1_do_opencv(payload_para_utf8(bytes)));
}

ListaTextos remover_duplicados(const ListaTextos& lista) {
    std::unordered_set<std::string_view> vistos;
    vistos.reserve(lista.size());
    ListaTextos saida;
    for (const auto& item : lista) {
        if (vistos.insert(item).second) saida.push_back(item);
    }
    return saida;
}

} // namespace extrator
