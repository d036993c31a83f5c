// The key decoder: terminal byte sequences to PC key codes.
#include <gtest/gtest.h>

#include "pexhost/terminal/keys.h"

namespace terminal {
namespace {

// Feeds terminal bytes to a KeyDecoder and compares the PC key codes that come out. DecodeKeys
// appends each finished key and keeps an unfinished sequence or UTF-8 character in the decoder for
// the next call; KeysPending tells whether something is waiting. FlushKeys settles it once the
// input has gone quiet, which is how a lone ESC becomes a key.
struct KeyCase {
    std::string bytes;
    std::vector<int> keys;
    bool flush = false;  // the input goes quiet after the bytes
};

// Writes control and high bytes as hex, so that a failure message doesn't send escape sequences to
// the terminal that shows it.
std::string Describe(const std::string &bytes) {
    std::string out;
    // Unsigned on purpose: as a signed char, 0xC3 would be negative and print as FFFFFFC3.
    for (unsigned char ch : bytes) {
        if (ch < 32 || ch >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

TEST(Keys, Table) {
    // Unknown but complete sequences give no key, while ESC before a character that forms no Alt
    // key gives both. A CR inside a sequence breaks it off and still counts as Enter. UTF-8
    // characters turn into their CP437 byte, or '?' if CP437 has none. Alt keys have a zero low
    // byte, so k and K give the same code.
    const KeyCase rows[] = {
        {"\x1b[A", {PC_KEY_UP}},          {"\x1b[B", {PC_KEY_DOWN}},
        {"\x1b[C", {PC_KEY_RIGHT}},       {"\x1b[D", {PC_KEY_LEFT}},
        {"\x1bOA", {PC_KEY_UP}},          {"\x1bOD", {PC_KEY_LEFT}},
        {"\x1b[1~", {PC_KEY_HOME}},       {"\x1b[4~", {PC_KEY_END}},
        {"\x1b[H", {PC_KEY_HOME}},        {"\x1b[F", {PC_KEY_END}},
        {"\x1bOH", {PC_KEY_HOME}},        {"\x1bOF", {PC_KEY_END}},
        {"\x1b[2~", {PC_KEY_INS}},        {"\x1b[3~", {PC_KEY_DEL}},
        {"\x1b[5~", {PC_KEY_PAGE_UP}},    {"\x1b[6~", {PC_KEY_PAGE_DOWN}},
        {"\x1bOP", {PC_KEY_F1}},          {"\x1b[24~", {PC_KEY_F12}},
        {"\x1bk", {0x2500}},              {"\x1bK", {0x2500}},
        {"\x1bq", {0x1000}},              {"\x1b" "1", {0x7800}},
        {"a", {'a'}},                     {"\r", {PC_KEY_ENTER}},
        {"\n", {10}},                     {"\t", {PC_KEY_TAB}},
        {"\x7f", {PC_KEY_BACKSPACE}},     {"\b", {PC_KEY_BACKSPACE}},
        {"\xc3\xa4", {0x84}},             {"\xe2\x94\x80", {0xC4}},
        {"\xe2\x98\x83", {'?'}},          {"\x1b[15;5~", {}},
        {"\x1b[1;5Ax", {'x'}},            {"\x1b\x1b[A", {PC_KEY_ESC, PC_KEY_UP}},
        {"\x1b", {}},                     {"\x1b", {PC_KEY_ESC}, true},
        {"\x1b[", {}, false},             {"\x1b[", {}, true},
        {"\x1b[1", {}, true},             {"\x1b!", {PC_KEY_ESC, '!'}},
        {"\x1b[\r", {PC_KEY_ENTER}},      {"ab\x1b[Bc", {'a', 'b', PC_KEY_DOWN, 'c'}},
        {"\xc3", {'?'}, true},            {std::string("\0a", 2), {'a'}},
        {"\x94", {'?'}},                  {"\xc2\x85", {}},
    };
    for (const auto &row : rows) {
        KeyDecoder decoder;
        std::vector<int> keys;
        DecodeKeys(decoder, row.bytes, keys);
        if (row.flush) {
            FlushKeys(decoder, keys);
            EXPECT_FALSE(KeysPending(decoder)) << Describe(row.bytes);
        }
        EXPECT_EQ(keys, row.keys) << Describe(row.bytes) << (row.flush ? " then quiet" : "");
    }
}

TEST(Keys, SequenceSplitAcrossReads) {
    KeyDecoder decoder;
    std::vector<int> keys;
    DecodeKeys(decoder, "\x1b", keys);
    DecodeKeys(decoder, "[", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(KeysPending(decoder));
    // One read ends the arrow key and begins a character: C3 waits for the BC of the next read,
    // and the two make 0x81 in CP437.
    DecodeKeys(decoder, "A\xc3", keys);
    DecodeKeys(decoder, "\xbc", keys);
    EXPECT_EQ(keys, (std::vector<int>{PC_KEY_UP, 0x81}));
    EXPECT_FALSE(KeysPending(decoder));
}

TEST(Keys, ALongSequenceFedByteByByteLeavesNothingBehind) {
    KeyDecoder decoder;
    std::vector<int> keys;
    // With one byte per call the decoder has to know at every step that it is still inside the
    // sequence. If it gave up because of the length, digits and semicolons would come out as keys.
    for (char ch : std::string("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16Ax")) {
        DecodeKeys(decoder, std::string(1, ch), keys);
    }
    EXPECT_EQ(keys, std::vector<int>{'x'});
}

TEST(Keys, ASequenceCutOffByTheQuietTimeLeavesNothingBehind) {
    KeyDecoder decoder;
    std::vector<int> keys;
    DecodeKeys(decoder, "\x1b[1;", keys);
    FlushKeys(decoder, keys);
    // The flush gave up the sequence, yet its tail "5A" still has to be swallowed when it arrives
    // late. The y after the final letter is a key again.
    DecodeKeys(decoder, "5Ay", keys);
    EXPECT_EQ(keys, std::vector<int>{'y'}) << "the rest of it is no key";
}

TEST(Keys, CharsetAndAltKeysOfTheDecoder) {
    // With utf8 off each high byte is a key by itself; the same 0x94 gives '?' in the table above.
    KeyDecoder cp437{.utf8 = false};
    std::vector<int> keys;
    DecodeKeys(cp437, "\x94\xc4", keys);
    EXPECT_EQ(keys, (std::vector<int>{0x94, 0xC4})) << "a CP437 terminal's bytes as they are";

    KeyDecoder no_alt{.alt_keys = false};
    // DecodeKeys appends, so the keys of the first decoder have to go.
    keys.clear();
    // With alt_keys off ESC k is two keys, but ESC [ A must still be read as one arrow.
    DecodeKeys(no_alt, "\x1bk\x1b[A", keys);
    EXPECT_EQ(keys, (std::vector<int>{PC_KEY_ESC, 'k', PC_KEY_UP}));
}

TEST(Keys, NamedKeysHaveTheirSequence) {
    // A round trip: the sequence written for a key must decode to that same key, so both tables
    // have to change together.
    for (int key : {PC_KEY_UP, PC_KEY_DOWN, PC_KEY_LEFT, PC_KEY_RIGHT, PC_KEY_HOME, PC_KEY_END,
                    PC_KEY_INS, PC_KEY_DEL}) {
        KeyDecoder decoder;
        std::vector<int> keys;
        DecodeKeys(decoder, SequenceForKey(key), keys);
        EXPECT_EQ(keys, std::vector<int>{key});
    }
    EXPECT_EQ(SequenceForKey(PC_KEY_UP), "\x1b[A");
}

}  // namespace
}  // namespace terminal
