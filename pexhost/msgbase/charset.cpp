// charset.cpp - message text to CP437 (for the plug-ins) or to UTF-8 (for newsreaders), from the
// charset its CHRS kludge names.
//
// CP437, IBMPC and ASCII texts (and texts of a charset not known here) pass as they are. CP850,
// Latin-1 and UTF-8 are decoded to Unicode and each character is written as its CP437 byte; a
// character CP437 lacks becomes its base letter (À -> A) or a close ASCII form, else "?".
#include <cctype>
#include <cstdint>
#include <string>

#include "pexhost/codepage/cp437.h"
#include "pexhost/msgbase/internal.h"

namespace msgbase::detail {

namespace {

// The tables keep 8 (16) values a row.
// clang-format off
// Unicode of CP850 bytes 0x80..0xFF.
constexpr uint16_t kCp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The nearest ASCII of Latin-1 characters U+00A0..U+00FF that CP437 lacks (0 = none: "?").
constexpr char kLatin1Base[96] = {
    0,   0,   0,   0,   0,   0,   '|', 0,   '"', 'c', 0,   0,   0,   '-', 'R', '-',
    0,   0,   0,   '3', '\'', 0,  0,   0,   ',', '1', 0,   0,   0,   0,   0,   0,
    'A', 'A', 'A', 'A', 0,   0,   0,   0,   'E', 0,   'E', 'E', 'I', 'I', 'I', 'I',
    'D', 0,   'O', 'O', 'O', 'O', 0,   'x', 'O', 'U', 'U', 'U', 0,   'Y', 0,   0,
    0,   0,   0,   'a', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    'd', 0,   0,   0,   0,   'o', 0,   0,   'o', 0,   0,   0,   0,   'y', 0,   0,
};
// clang-format on

void PutUnicode(uint32_t cp, std::string *out) {
    // Only the upper half: a character of the lower half came as its own byte, and the house
    // glyph (0x7F) would be a control byte in a message.
    if (const int byte = codepage::UnicodeToCp437(cp); byte >= 0x80) {
        out->push_back(static_cast<char>(byte));
        return;
    }
    if (cp >= 0xA0 && cp <= 0xFF && kLatin1Base[cp - 0xA0] != 0) {
        out->push_back(kLatin1Base[cp - 0xA0]);
        return;
    }
    switch (cp) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032: out->push_back('\''); return;
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033: out->push_back('"'); return;
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212: out->push_back('-'); return;
    case 0x2026: out->append("..."); return;
    case 0x20AC: out->append("EUR"); return;
    default: out->push_back('?'); return;
    }
}

// Decodes one UTF-8 character at text[*pos]; a malformed, overlong or cut-off one gives U+FFFD
// for its first byte, and decoding goes on at the next.
uint32_t NextUtf8(std::string_view text, size_t *pos) {
    char32_t character = 0;
    const int used = codepage::DecodeUtf8(text.substr(*pos), &character);
    if (used <= 0) {
        ++*pos;
        return 0xFFFD;
    }
    *pos += static_cast<size_t>(used);
    return character;
}

enum class Source { AsIs, Cp850, Latin1, Utf8 };

// The charset's name (its first word) is `known`, ignoring ASCII case.
bool Names(std::string_view name, std::string_view known) {
    if (name.size() != known.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
        if (c != known[i]) return false;
    }
    return true;
}

Source SourceOf(std::string_view charset) {
    const std::string_view name = charset.substr(0, charset.find_first_of(" \t"));
    if (Names(name, "CP850")) return Source::Cp850;
    if (Names(name, "LATIN-1") || Names(name, "ISO-8859-1")) return Source::Latin1;
    if (Names(name, "UTF-8")) return Source::Utf8;
    return Source::AsIs; // CP437, IBMPC, ASCII, and what is not known here
}

} // namespace

bool PassesAsIs(std::string_view charset) { return SourceOf(charset) == Source::AsIs; }

std::string ToCp437(std::string_view text, std::string_view charset) {
    Source source = SourceOf(charset);
    if (source == Source::AsIs) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++pos;
        } else if (source == Source::Utf8) {
            PutUnicode(NextUtf8(text, &pos), &out);
        } else {
            PutUnicode(source == Source::Cp850 ? kCp850[c - 0x80] : c, &out);
            ++pos;
        }
    }
    return out;
}

} // namespace msgbase::detail

namespace msgbase {

std::string ToUtf8(std::string_view text, std::string_view charset) {
    using namespace detail;
    const Source source = SourceOf(charset);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++pos;
            continue;
        }
        uint32_t character = 0;
        switch (source) {
        case Source::Utf8: character = NextUtf8(text, &pos); break;
        case Source::Cp850: character = kCp850[c - 0x80]; ++pos; break;
        case Source::Latin1: character = c; ++pos; break;
        case Source::AsIs: character = codepage::Cp437ToUnicode(c); ++pos; break;
        }
        if (character >= 0x80 && character <= 0x9F) character = '?';
        codepage::AppendUtf8(static_cast<char32_t>(character), out);
    }
    return out;
}

} // namespace msgbase
