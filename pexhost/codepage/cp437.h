// cp437.h - code page 437, the character set plug-ins and their text files speak, and UTF-8,
// the character set of the sysop's terminal and of many messages.
//
// The host's one CP437 table and one UTF-8 coder: the terminal layer, the message base's charset
// conversion and the command line all use these. One table maps each CP437 byte to its Unicode
// character; the reverse direction is a search of the same table. Bytes below 32 are control
// bytes on the terminal and are never mapped to their glyphs here; 0x7F is the house glyph.
// Letter case follows the letters CP437 has in both cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace codepage {

// The Unicode character of a CP437 byte; bytes below 32 map to themselves.
char32_t Cp437ToUnicode(uint8_t byte);

// The CP437 byte of a Unicode character, or -1 when CP437 has none (control characters below 32
// map to themselves).
int UnicodeToCp437(char32_t character);

// Appends the UTF-8 encoding of one character.
void AppendUtf8(char32_t character, std::string &out);

// CP437 text as UTF-8; control bytes pass unchanged.
std::string Cp437ToUtf8(std::string_view text);

// Decodes one UTF-8 character at the start of text. Returns the number of bytes it takes (0 when
// text holds only the beginning of a character, -1 when the first byte starts no valid character).
int DecodeUtf8(std::string_view text, char32_t *character);

// The offset of the first byte of `text` that begins no UTF-8 character (or a character the
// text ends inside); npos when the whole text is UTF-8.
size_t FirstNotUtf8(std::string_view text);

// UTF-8 text as CP437; characters CP437 lacks become '?'.
std::string Utf8ToCp437(std::string_view text);

// Upper case of a CP437 byte (ASCII letters and the accented letters CP437 has in both cases).
uint8_t Cp437Upper(uint8_t byte);

}  // namespace codepage
