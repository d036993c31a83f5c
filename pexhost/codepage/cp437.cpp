// cp437.cpp - the CP437 table, UTF-8 coding and the letter-case pairs of CP437.
#include "pexhost/codepage/cp437.h"

#include <array>

namespace codepage {
namespace {

// Unicode characters of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char32_t kHouse = 0x2302;  // the glyph of 0x7F

// Lower / upper case pairs outside ASCII.
constexpr std::array<std::array<uint8_t, 2>, 8> kCasePairs = {{{0x81, 0x9A},
                                                              {0x82, 0x90},
                                                              {0x84, 0x8E},
                                                              {0x86, 0x8F},
                                                              {0x87, 0x80},
                                                              {0x91, 0x92},
                                                              {0x94, 0x99},
                                                              {0xA4, 0xA5}}};

// Every character of the high half up to the highest one, the byte CP437 has for it (0: none),
// made once from kHighHalf: the terminal output of a remote caller looks up every character it
// sends.
constexpr char32_t kHighestCharacter = 0x25A0;

// The table is filled on the first call and then reused; a function-local static is initialised
// once even when several threads arrive together. It costs 0x25A1 bytes, one for each character up
// to 0x25A0, and a lookup is a single index instead of a search.
const std::array<uint8_t, kHighestCharacter + 1> &ByteOfCharacter() {
    static const std::array<uint8_t, kHighestCharacter + 1> bytes = [] {
        std::array<uint8_t, kHighestCharacter + 1> table{};
        for (size_t i = 0; i < kHighHalf.size(); ++i) {
            // The index is the offset from 0x80: 0x2592 is entry 49 of kHighHalf, so its slot gets
            // 0x80 + 49 = 0xB1. Slots left at 0 mean "no byte", which is unambiguous because the
            // bytes stored here start at 0x80.
            table[kHighHalf[i]] = static_cast<uint8_t>(0x80 + i);
        }
        return table;
    }();
    return bytes;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return kHouse;
    return kHighHalf[byte - 0x80];
}

int UnicodeToCp437(char32_t character) {
    if (character < 0x7F) return static_cast<int>(character);
    if (character == kHouse) return 0x7F;
    // This bound must come before the lookup, since the table ends at kHighestCharacter. 0x7F
    // itself passes it, finds an empty slot and gives -1, because CP437 uses that byte for the
    // house.
    if (character > kHighestCharacter) return -1;
    const uint8_t byte = ByteOfCharacter()[character];
    return byte == 0 ? -1 : byte;
}

// Picks the shortest form by range and spreads the bits over it, six to each continuation byte:
// 0x2592 becomes E2 96 92. The value is not checked for surrogates or for the 0x10FFFF limit, so
// the caller must pass a valid character.
void AppendUtf8(char32_t c, std::string &out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) AppendUtf8(Cp437ToUnicode(static_cast<uint8_t>(ch)), out);
    return out;
}

// *character is written only when the result is positive. Leads 0xC0 and 0xC1 could only start
// overlong forms and leads above 0xF4 only values past 0x10FFFF, so both get -1 at once.
int DecodeUtf8(std::string_view text, char32_t *character) {
    if (text.empty()) return 0;
    const auto lead = static_cast<uint8_t>(text[0]);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        *character = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= text.size()) return 0;
        const auto next = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80) return -1;
        // Each continuation byte adds six low bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // Two-byte forms need no test here, since a lead of 0xC2 or more already gives at least 0x80.
    // E0 80 80 yields 0, below 0x800, and is refused.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    *character = value;
    return length;
}

size_t FirstNotUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        char32_t character = 0;
        const int length = DecodeUtf8(text.substr(at), &character);
        if (length <= 0) return at;
        at += static_cast<size_t>(length);
    }
    return std::string_view::npos;
}

std::string Utf8ToCp437(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        char32_t c = 0;
        int used = DecodeUtf8(text, &c);
        // Dropping just one byte lets decoding resume at the next possible lead and guarantees
        // progress. A character cut off at the end of the text gives one '?' for each of its
        // remaining bytes.
        if (used <= 0) {
            out += '?';
            text.remove_prefix(1);
            continue;
        }
        int byte = UnicodeToCp437(c);
        out += byte < 0 ? '?' : static_cast<char>(byte);
        text.remove_prefix(static_cast<size_t>(used));
    }
    return out;
}

uint8_t Cp437Upper(uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return static_cast<uint8_t>(byte - 'a' + 'A');
    // Only the first member of a pair is compared, so 0x81 becomes 0x9A while 0x9A stays as it is.
    // So does 0x98, whose capital is not in CP437.
    for (const auto &pair : kCasePairs) {
        if (pair[0] == byte) return pair[1];
    }
    return byte;
}

}  // namespace codepage
