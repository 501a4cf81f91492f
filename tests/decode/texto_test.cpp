#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "leitura/texto.hpp"

using namespace extrator;

namespace {

// UTF-8 of one code point, written out here so the tests do not lean on the code under test.
std::string u8(char32_t c) {
    // The range of c picks the length and each further byte carries six bits: U+00E9 gives 0xC0 |
    // 3 and 0x80 | 0x29, which is C3 A9. Surrogates are not refused, so the tables must not hold
    // one.
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+3000 comes out as E3 80 80, the sequence that a later test cuts after its second byte.
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Unicode's White_Space characters, 25 of them, plus the four separators 0x1C to 0x1F, which that
// property leaves out.
const std::vector<char32_t> ESPACOS = {
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
    0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// Neighbours of the white-space ranges and zero-width characters: none of them is blank.
const std::vector<char32_t> NAO_ESPACOS = {
    0x00, 0x08, 0x0E, 0x1B, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x167F, 0x1681, 0x180E, 0x1FFF,
    0x200B, 0x200C, 0x200D, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001,
    0xFEFF, 0x1F600};

} // namespace

TEST(AparaEspacos, TiraCadaEspacoUnicodeDasDuasPontasEMantemOsDeDentro) {
    // Guards the table itself: an entry lost from it would otherwise just mean one check fewer,
    // with the test still passing.
    ASSERT_EQ(ESPACOS.size(), 29u);
    for (const char32_t c : ESPACOS) {
        const std::string e = u8(c);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
        // Two blanks in front show that trimming goes on after the first one, and the blank
        // between the letters must survive.
        EXPECT_EQ(aparar_espacos(e + e + "a" + e + "b" + e), "a" + e + "b");
        EXPECT_EQ(aparar_espacos(e), "");
        // é ends in byte A9, which is also the last byte of U+2029 (E2 80 A9). Trimming by single
        // bytes instead of whole characters would cut the letter in half.
        EXPECT_EQ(aparar_espacos(e + u8(0xE9) + e), u8(0xE9));
    }
}

TEST(AparaEspacos, NaoTiraOQueNaoEEspaco) {
    for (const char32_t c : NAO_ESPACOS) {
        // The character under test shields the spaces inside it: were it taken for a blank, those
        // spaces would go too.
        const std::string s = u8(c) + " x " + u8(c);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
        EXPECT_EQ(aparar_espacos(s), s);
        EXPECT_EQ(aparar_espacos(" " + s + "\r\n"), s);
    }
}

TEST(AparaEspacos, TodosOsEspacosJuntosEBytesInvalidos) {
    std::string todos;
    for (const char32_t c : ESPACOS) todos += u8(c);
    EXPECT_EQ(aparar_espacos(todos), "");
    // The run mixes blanks of one, two and three bytes, so both ends have to be walked by
    // characters of changing length.
    EXPECT_EQ(aparar_espacos(todos + "PIX" + todos), "PIX");
    EXPECT_EQ(aparar_espacos(""), "");
    // A stray byte is not a character and is never taken for a blank.
    EXPECT_EQ(aparar_espacos(" \xFF "), "\xFF");
    EXPECT_EQ(aparar_espacos("\xE3\x80 a"), "\xE3\x80 a");  // U+3000 cut short
}

TEST(PayloadParaUtf8, EscolheACodificacao) {
    struct Caso {
        const char* nome;
        std::string bytes;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {"ascii", "PIX 123", "PIX 123"},
        {"utf8 fica", "S\xC3\xA3o Paulo \xE6\x97\xA5", "S\xC3\xA3o Paulo \xE6\x97\xA5"},
        {"vazio", "", ""},
        {"latin1", "S\xE3o Paulo a\xE7\xE3o", "S\xC3\xA3o Paulo a\xC3\xA7\xC3\xA3o"},
        {"latin1 termina em byte lider", "caf\xE9", "caf\xC3\xA9"},
        {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"shift_jis com ascii, barra e til", "C:\\~ \x82\xA0 1",
         "C:\\~ \xE3\x81\x82 1"},
        {"tres kanji seguidos sem byte c1", "\xE0\x40\xE0\x41\xE0\x42",
         "\xE6\xBC\xBE\xE6\xBC\x93\xE6\xBB\xB7"},
        {"dois duplos sem c1 sao latin1", "\xE0\x40\xE0\x41", "\xC3\xA0\x40\xC3\xA0\x41"},
        {"so katakana de meia largura e latin1", "\xB1\xB2", "\xC2\xB1\xC2\xB2"},
        {"utf8 longo demais e latin1", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"segundo byte invalido e latin1", "\x81\x20", "\xC2\x81\x20"},
        // Bytes 0x80 to 0x9F are Windows-1252 punctuation, not C1 controls: “Preço” – 10 €.
        {"windows-1252 entre 0x80 e 0x9f", "\x93Pre\xE7o\x94 \x96 10 \x80",
         "\xE2\x80\x9CPre\xC3\xA7o\xE2\x80\x9D \xE2\x80\x93 10 \xE2\x82\xAC"},
        {"windows-1252 em cada byte definido", "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E",
         u8(0x20AC) + u8(0x201A) + u8(0x0192) + u8(0x201E) + u8(0x2026) + u8(0x2020) + u8(0x2021) +
             u8(0x02C6) + u8(0x2030) + u8(0x0160) + u8(0x2039) + u8(0x0152) + u8(0x017D)},
        // The blank keeps the bytes from being well-formed Shift_JIS, which would win.
        {"windows-1252 de 0x91 a 0x9f", "x\x91 \x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
         "x" + u8(0x2018) + " " + u8(0x2019) + u8(0x201C) + u8(0x201D) + u8(0x2022) + u8(0x2013) + u8(0x2014) +
             u8(0x02DC) + u8(0x2122) + u8(0x0161) + u8(0x203A) + u8(0x0153) + u8(0x017E) + u8(0x0178)},
        {"os cinco indefinidos no windows-1252 ficam c1", "\x81\x8D\x8F\x90\x9D ok",
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D ok"},
        // A byte segment in UTF-8, then a Kanji segment's Shift_JIS: each part in its own (the
        // dash keeps the whole from being well-formed Shift_JIS, which would win).
        {"utf8 e depois shift_jis", "S\xC3\xA3o \xE2\x80\x93 \x93\xFA\x96\x7B",
         "S\xC3\xA3o \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC"},
        // 闃 (E8 8A) and then 日 (93 FA): E8 8A 93 is UTF-8 too, so the split comes before it.
        {"shift_jis que comeca como utf8", "\xE2\x80\x93 \xE8\x8A\x93\xFA",
         "\xE2\x80\x93 \xE9\x97\x83\xE6\x97\xA5"},
        {"shift_jis inteiro vence", "\xE8\x8A\x93\xFA\x96\x7B", "\xE9\x97\x83\xE6\x97\xA5\xE6\x9C\xAC"},
        // UTF-8 and then Latin-1 bytes that are no Shift_JIS: Latin-1, all of it.
        {"utf8 e depois latin1", "S\xC3\xA3o Jo\xE3o", "S\xC3\x83\xC2\xA3o Jo\xC3\xA3o"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(payload_para_utf8(c.bytes), c.esperado) << c.nome;
    }
}

TEST(ReverterLatin1DoOpenCV, DevolveShiftJisLidoComoLatin1) {
    struct Caso {
        const char* nome;
        std::string texto;
        std::string esperado;
    };
    // 日本語 read byte for byte as ISO-8859-1, as OpenCV hands a byte-mode Shift_JIS payload.
    const std::string mojibake = "\xC2\x93\xC3\xBA\xC2\x96\x7B\xC2\x8C\xC3\xAA";
    // Going back means one byte per code point: C2 93 C3 BA becomes 93 FA, the start of 日本語 in
    // Shift_JIS. The text must stay as it is when it has no C1 control, when the bytes form no
    // Shift_JIS, when they would be UTF-8 (C3 83 C2 93 gives C3 93, an Ó), or when a character
    // such as € does not fit in one byte.
    const std::vector<Caso> casos = {
        {"shift_jis", mojibake, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"shift_jis com ascii", "ID " + mojibake, "ID \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"portugues sem c1 fica", "S\xC3\xA3o Paulo", "S\xC3\xA3o Paulo"},
        {"c1 que nao forma shift_jis", "fim\xC2\x93", "fim\xC2\x93"},
        {"bytes que seriam utf8", "\xC3\x83\xC2\x93", "\xC3\x83\xC2\x93"},
        {"acima de u+00ff", "\xC2\x93\xC3\xBA \xE2\x82\xAC", "\xC2\x93\xC3\xBA \xE2\x82\xAC"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(reverter_latin1_do_opencv(c.texto), c.esperado) << c.nome;
    }
}

TEST(PayloadPeloEci, SegueODesignador) {
    struct Caso {
        const char* nome;
        std::uint32_t eci;
        std::string bytes;
        std::optional<std::string> esperado;
    };
    // An empty optional stands for a designator that is unknown or that the bytes contradict. The
    // UTF-16 strings give their length because a zero byte would end a plain literal early, and
    // "\x00" is split from "A" because \x00A would be read as one escape. The pair D83D DE00 joins
    // into U+1F600.
    const std::vector<Caso> casos = {
        // Without the designator these bytes pass the Shift_JIS test: three kanji 縊縊縊.
        {"latin1 (3) que pareceria shift_jis", 3, "\xE3o\xE3o\xE3o", "\xC3\xA3o\xC3\xA3o\xC3\xA3o"},
        {"latin1 (3) que pareceria utf8", 3, "\xC3\xA3", "\xC3\x83\xC2\xA3"},
        {"latin1 (3) estrito nos c1", 3, "\x93", "\xC2\x93"},
        {"latin1 (1)", 1, "caf\xE9", "caf\xC3\xA9"},
        {"windows-1252 (23)", 23, "\x93ok\x94 \x80", "\xE2\x80\x9Cok\xE2\x80\x9D \xE2\x82\xAC"},
        {"utf8 (26)", 26, "S\xC3\xA3o", "S\xC3\xA3o"},
        {"utf8 (26) invalido", 26, "S\xE3o", std::nullopt},
        {"ascii (27)", 27, "PIX", "PIX"},
        {"ascii (170) com byte alto", 170, "caf\xE9", std::nullopt},
        {"shift_jis (20) sem o que o teste de shift_jis pede", 20, "\xE0\x40", "\xE6\xBC\xBE"},
        {"shift_jis (20) com barra e til", 20, "C:\\~", "C:\\~"},
        {"utf-16be (25)", 25, std::string("\x00" "A\x00\xE9\xD8\x3D\xDE\x00", 8), "A\xC3\xA9\xF0\x9F\x98\x80"},
        {"utf-16be (25) impar", 25, std::string("\x00" "A\x00", 3), std::nullopt},
        {"utf-16be (25) surrogate sozinho", 25, std::string("\xD8\x3D\x00" "A", 4), std::nullopt},
        {"iso-8859-2 (4)", 4, "\xA3\xF3" "d\xBC", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
        {"windows-1251 (22)", 22, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"designador desconhecido", 999, "x", std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(payload_pelo_eci(c.bytes, c.eci), c.esperado) << c.nome;
    }
}

TEST(TextoDoPayload, ComDesignadorEciSegueOESemDesignadorAsRegrasDeSempre) {
    const std::string latin1 = "\xE3o\xE3o\xE3o";  // "ãoãoão" in ISO-8859-1
    EXPECT_EQ(texto_do_payload(latin1, 3), "\xC3\xA3o\xC3\xA3o\xC3\xA3o");
    // Each E3 6F is one double byte, and three in a row are enough for Shift_JIS when no
    // designator says otherwise.
    EXPECT_EQ(texto_do_payload(latin1), "\xE7\xB8\x8A\xE7\xB8\x8A\xE7\xB8\x8A");  // 縊縊縊
    // Read strictly as ISO-8859-1, 93 and 94 become C1 controls, which are not blanks, so just the
    // spaces and the line end go.
    EXPECT_EQ(texto_do_payload(" \x93ok\x94 \r\n", 3), "\xC2\x93ok\xC2\x94");
    // A designator that cannot be followed falls back to the rules without one.
    EXPECT_EQ(texto_do_payload(" caf\xE9 ", 999), "caf\xC3\xA9");
    EXPECT_EQ(texto_do_payload("S\xE3o", 26), "S\xC3\xA3o");
    // Windows-1252 without a designator, read before the blanks go: 0x85 is "…", not NEL.
    EXPECT_EQ(texto_do_payload("\x93Pre\xE7o\x94 \x85"), "\xE2\x80\x9CPre\xC3\xA7o\xE2\x80\x9D \xE2\x80\xA6");
    // Valid UTF-8 stays as it is, C1 controls too.
    EXPECT_EQ(texto_do_payload("fim \xC2\x9B" "2J"), "fim \xC2\x9B" "2J");
}

TEST(TextoDoPayload, ConverteEApara) {
    EXPECT_EQ(texto_do_payload(" \x93\xFA\x96\x7B \r\n"), "\xE6\x97\xA5\xE6\x9C\xAC");
    // A lone A0 is not a UTF-8 character, so trimming before decoding would leave it in the text.
    EXPECT_EQ(texto_do_payload("\xA0 caf\xE9\xA0"), "caf\xC3\xA9");  // NBSP once decoded
    EXPECT_EQ(texto_do_payload(" \t\r\n"), "");
}

TEST(RemoverDuplicados, MantemAPrimeiraOcorrenciaEmOrdem) {
    struct Caso {
        const char* nome;
        ListaTextos entrada;
        ListaTextos esperado;
    };
    // Texts are equal when their bytes are: é as C3 A9 and as e plus a combining accent both stay.
    // Order follows the first sighting, so sorting to find repeats would fail on {"b", "a"}.
    const std::vector<Caso> casos = {
        {"vazia", {}, {}},
        {"sem repeticoes", {"b", "a"}, {"b", "a"}},
        {"repeticoes", {"b", "a", "b", "c", "a", "b"}, {"b", "a", "c"}},
        {"caixa e espacos contam", {"Abc", "abc", "abc ", " abc", "abc"}, {"Abc", "abc", "abc ", " abc"}},
        {"sem normalizacao", {"\xC3\xA9", "e\xCC\x81", "\xC3\xA9"}, {"\xC3\xA9", "e\xCC\x81"}},
        {"vazio e texto", {"", "x", ""}, {"", "x"}},
    };
    for (const auto& c : casos) {
        // The copy shows that the caller's list is left whole, with no string moved out of it.
        const ListaTextos copia = c.entrada;
        EXPECT_EQ(remover_duplicados(c.entrada), c.esperado) << c.nome;
        EXPECT_EQ(c.entrada, copia) << c.nome;
    }
}
