// The CP437 table and its UTF-8 coding: known characters, the round trip, letter case.
#include <gtest/gtest.h>

#include "pexhost/codepage/cp437.h"

namespace codepage {
namespace {

struct Glyph {
    uint8_t byte;
    const char *utf8;
};

TEST(Cp437, KnownCharactersAsUtf8) {
    // The escape byte 0x1B passes through as the control character it is, while 0x7F becomes a
    // graphic character, as do the bytes from 0x80 up.
    const Glyph rows[] = {
        {'A', "A"},        {0x1B, "\x1b"},         {0x7F, "\u2302"}, {0x80, "\u00c7"},
        {0x84, "\u00e4"},  {0x9E, "\u20a7"},       {0xB3, "\u2502"}, {0xC4, "\u2500"},
        {0xC9, "\u2554"},  {0xDB, "\u2588"},       {0xE1, "\u00df"}, {0xFE, "\u25a0"},
        {0xFF, "\u00a0"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(row.byte))), row.utf8)
            << "byte " << int(row.byte);
    }
}

TEST(Cp437, EveryHighByteComesBackFromUnicode) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int byte = 0x7F; byte <= 0xFF; ++byte) {
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(byte))), byte);
    }
}

TEST(Cp437, Utf8TextToCp437) {
    // The snowman has no CP437 byte and becomes a question mark. The literal is split because the
    // "e" would otherwise be read as a further digit of the hex escape.
    EXPECT_EQ(Utf8ToCp437("Gr\u00fc\u00dfe \u2603!"), "Gr\x81\xe1" "e ?!");
    EXPECT_EQ(Utf8ToCp437("\xff" "a"), "?a");  // an invalid byte
}

TEST(Cp437, DecodeUtf8NeedsWholeCharacters) {
    // The result is the length of the character, 0 when the bytes end too early, or -1 when they
    // can never become valid.
    char32_t c = 0;
    EXPECT_EQ(DecodeUtf8("\xe2\x94", &c), 0);
    EXPECT_EQ(DecodeUtf8("\xe2\x94\x80", &c), 3);
    EXPECT_EQ(c, U'\u2500');
    EXPECT_EQ(DecodeUtf8("\xc0\x80", &c), -1);      // overlong
    EXPECT_EQ(DecodeUtf8("\xed\xa0\x80", &c), -1);  // a surrogate
}

TEST(Cp437, UpperCase) {
    const uint8_t rows[][2] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {0x84, 0x8E},
                               {0x94, 0x99}, {0x81, 0x9A}, {0x87, 0x80}, {0xA4, 0xA5},
                               {0x8E, 0x8E}, {0xE1, 0xE1}};
    for (const auto &row : rows) EXPECT_EQ(Cp437Upper(row[0]), row[1]) << int(row[0]);
}

}  // namespace
}  // namespace codepage
