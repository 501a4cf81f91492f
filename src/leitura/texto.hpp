#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace extrator {

// Decoded texts, UTF-8, in order of finding.
using ListaTextos = std::vector<std::string>;

// What one decoding of a picture read: the texts of its codes, in the detector's order; none
// is "no code". Only the picture decides it: memory that ran out, or a decoding given up, is
// no answer and leaves as the failure it is, never as "no code".
using TextosLidos = std::vector<std::string>;

// Removes the Unicode white space (the 29 code points of category Zs or of bidirectional
// class WS, B or S) from both ends, whole characters at a time; nothing inside is touched.
// Bytes that are not UTF-8 count as non-blank.
std::string aparar_espacos(std::string_view utf8);

// A payload's bytes as UTF-8 text: valid UTF-8 as it is; otherwise Shift_JIS when the bytes
// are well-formed Shift_JIS with double-byte characters that Latin-1 text would not give
// (a byte in 0x80 to 0x9F, or three double-byte characters in a row); else UTF-8 with a
// character of several bytes followed by bytes that pass that Shift_JIS test (a code of a
// UTF-8 byte segment and a Kanji segment), each part read so; else ISO-8859-1 (the
// default of QR codes), except that bytes 0x80 to 0x9F, C1 controls that no real Latin-1 text
// holds, are read as Windows-1252 (curly quotes, dashes, euro sign). Shift_JIS through iconv;
// throws std::runtime_error when iconv cannot convert.
std::string payload_para_utf8(std::string_view bytes);

// A payload's bytes in the character set that its ECI assignment number names: 1 and 3
// ISO-8859-1, 23 Windows-1252, 25 UTF-16BE, 26 UTF-8, 27 and 170 ASCII; 20 Shift_JIS, and the
// other ISO-8859 parts, Windows code pages, Big5, GB18030 and EUC-KR through iconv.
// nullopt for a number not listed, for bytes that the character set does not define, and
// where this system's iconv lacks the converter.
std::optional<std::string> payload_pelo_eci(std::string_view bytes, std::uint32_t eci);

// An OpenCV without the ECI patch reads a byte-mode payload that is not UTF-8 as ISO-8859-1
// before handing it over, so a Shift_JIS payload arrives as Latin-1 letters mixed with C1 controls (U+0080 to U+009F,
// the range of most Shift_JIS lead bytes). Such a text is turned back into its bytes and read
// as Shift_JIS when those bytes pass the Shift_JIS test of payload_para_utf8 and are not
// UTF-8. Any other text is returned unchanged.
std::string reverter_latin1_do_opencv(std::string_view utf8);

// What the decoder makes of one payload of the detector. With an ECI assignment number (not
// 0) that payload_pelo_eci reads, that reading; otherwise payload_para_utf8, then
// reverter_latin1_do_opencv. Then aparar_espacos. Empty when nothing but blanks is left.
// An OpenCV without the ECI patch has already read a payload that is not UTF-8 as ISO-8859-1,
// C1 controls and all; the patched one hands the bytes, which the Windows-1252 rule then reads.
std::string texto_do_payload(std::string_view bytes, std::uint32_t eci = 0);

// Repeats removed, each text kept at its first place; exact byte comparison, hashed.
ListaTextos remover_duplicados(const ListaTextos& lista);

} // namespace extrator
