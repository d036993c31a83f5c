// keys.cpp - the table of key sequences and the decoder that walks it.
#include "pexhost/terminal/keys.h"

#include <array>
#include <cstdint>

#include "pexhost/codepage/cp437.h"

namespace terminal {
namespace {

struct KeySequence {
    std::string_view bytes;
    int code;
};

// Every escape sequence the decoder knows; the first row of a code is what SequenceForKey sends.
constexpr std::array<KeySequence, 44> kSequences = {{
    {"\x1b[A", PC_KEY_UP},       {"\x1b[B", PC_KEY_DOWN},     {"\x1b[C", PC_KEY_RIGHT},
    {"\x1b[D", PC_KEY_LEFT},     {"\x1bOA", PC_KEY_UP},       {"\x1bOB", PC_KEY_DOWN},
    {"\x1bOC", PC_KEY_RIGHT},    {"\x1bOD", PC_KEY_LEFT},     {"\x1b[H", PC_KEY_HOME},
    {"\x1b[F", PC_KEY_END},      {"\x1bOH", PC_KEY_HOME},     {"\x1bOF", PC_KEY_END},
    {"\x1b[1~", PC_KEY_HOME},    {"\x1b[4~", PC_KEY_END},     {"\x1b[7~", PC_KEY_HOME},
    {"\x1b[8~", PC_KEY_END},     {"\x1b[2~", PC_KEY_INS},     {"\x1b[3~", PC_KEY_DEL},
    {"\x1b[5~", PC_KEY_PAGE_UP}, {"\x1b[6~", PC_KEY_PAGE_DOWN}, {"\x1b[Z", PC_KEY_SHIFT_TAB},
    {"\x1bOP", PC_KEY_F1},       {"\x1bOQ", PC_KEY_F2},       {"\x1bOR", PC_KEY_F3},
    {"\x1bOS", PC_KEY_F4},       {"\x1b[11~", PC_KEY_F1},     {"\x1b[12~", PC_KEY_F2},
    {"\x1b[13~", PC_KEY_F3},     {"\x1b[14~", PC_KEY_F4},     {"\x1b[15~", PC_KEY_F5},
    {"\x1b[17~", PC_KEY_F6},     {"\x1b[18~", PC_KEY_F7},     {"\x1b[19~", PC_KEY_F8},
    {"\x1b[20~", PC_KEY_F9},     {"\x1b[21~", PC_KEY_F10},    {"\x1b[23~", PC_KEY_F11},
    {"\x1b[24~", PC_KEY_F12},    {"\x1b[1;2P", PC_KEY_SHIFT_F1}, {"\x1b[1;2Q", PC_KEY_SHIFT_F2},
    {"\x1b[1;2R", PC_KEY_SHIFT_F3}, {"\x1b[1;2S", PC_KEY_SHIFT_F4}, {"\x1b[E", PC_KEY_CENTER},
    {"\x1bOE", PC_KEY_CENTER},   {"\x1bOM", PC_KEY_ENTER},
}};

// Scan codes of the letters A..Z, in alphabetical order.
constexpr std::array<uint8_t, 26> kLetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr char kEsc = '\x1b';
constexpr size_t kLongestSequence = 16;

int LookUp(std::string_view sequence) {
    for (const auto &row : kSequences) {
        if (row.bytes == sequence) return row.code;
    }
    return 0;
}

// A key from a byte that is not part of an escape sequence; 0 for a byte that is no key.
int ByteKey(const KeyDecoder &decoder, uint8_t byte) {
    if (byte == 0x7F) return decoder.delete_7f ? PC_KEY_DEL : PC_KEY_BACKSPACE;
    return byte;
}

// A character from the terminal, as the CP437 key it stands for; C1 controls are no key.
void CharacterKey(char32_t character, std::vector<int> &keys) {
    if (character >= 0x80 && character < 0xA0) return;
    const int byte = codepage::UnicodeToCp437(character);
    keys.push_back(byte >= 0x80 ? byte : kReplacementKey);
}

// Decodes the key at the start of `pending`. Returns the bytes it used, 0 when more bytes are
// needed. When flushing, nothing more will come: an incomplete key is settled now.
size_t DecodeOne(KeyDecoder &decoder, std::string_view pending, bool flushing,
                 std::vector<int> &keys) {
    const auto first = static_cast<uint8_t>(pending[0]);
    if (first == static_cast<uint8_t>(kEsc)) {
        if (pending.size() == 1) {
            if (!flushing) return 0;
            keys.push_back(PC_KEY_ESC);
            return 1;
        }
        const char second = pending[1];
        if (second == '[' || second == 'O') {
            size_t end = 2;
            if (second == '[') {
                while (end < pending.size() && pending[end] >= 0x20 && pending[end] <= 0x3F) ++end;
            }
            if (end >= pending.size()) {
                if (!flushing && end <= kLongestSequence) return 0;
                // Cut off by the quiet time, or longer than any key: what is left of it is
                // dropped as it comes, so that none of its bytes becomes a key.
                decoder.swallowing = true;
                return pending.size();
            }
            const auto final = static_cast<uint8_t>(pending[end]);
            if (final < 0x40 || final > 0x7E) return end;  // broken off by a control byte
            if (int code = LookUp(pending.substr(0, end + 1)); code != 0) keys.push_back(code);
            return end + 1;
        }
        if (second == kEsc) {
            keys.push_back(PC_KEY_ESC);
            return 1;
        }
        if (int code = AltKeyCode(second); code != 0 && decoder.alt_keys) {
            keys.push_back(code);
            return 2;
        }
        keys.push_back(PC_KEY_ESC);
        return 1;
    }
    if (first >= 0x80) {
        if (!decoder.utf8) {
            keys.push_back(first);
            return 1;
        }
        char32_t character = 0;
        const int used = codepage::DecodeUtf8(pending, &character);
        if (used == 0 && !flushing) return 0;
        if (used <= 0) {
            keys.push_back(kReplacementKey);
            return used == 0 ? pending.size() : 1;
        }
        CharacterKey(character, keys);
        return static_cast<size_t>(used);
    }
    if (int key = ByteKey(decoder, first); key != 0) keys.push_back(key);
    return 1;
}

// Drops the bytes of an over-long sequence up to its final byte; a byte that cannot be part of
// it (a control byte) ends it too and is decoded again. Returns the bytes dropped.
size_t Swallow(KeyDecoder &decoder, std::string_view pending) {
    for (size_t used = 0; used < pending.size(); ++used) {
        const auto byte = static_cast<uint8_t>(pending[used]);
        if (byte < 0x20 || byte > 0x7E) {
            decoder.swallowing = false;
            return used;
        }
        if (byte >= 0x40) {
            decoder.swallowing = false;
            return used + 1;
        }
    }
    return pending.size();
}

void Decode(KeyDecoder &decoder, bool flushing, std::vector<int> &keys) {
    size_t used = 0;
    while (used < decoder.pending.size()) {
        const std::string_view rest = std::string_view(decoder.pending).substr(used);
        if (decoder.swallowing) {
            used += Swallow(decoder, rest);
            continue;
        }
        const size_t step = DecodeOne(decoder, rest, flushing, keys);
        if (step == 0) break;
        used += step;
    }
    decoder.pending.erase(0, used);
}

}  // namespace

int AltKeyCode(char ch) {
    if (ch >= 'a' && ch <= 'z') return kLetterScanCodes[static_cast<size_t>(ch - 'a')] << 8;
    if (ch >= 'A' && ch <= 'Z') return kLetterScanCodes[static_cast<size_t>(ch - 'A')] << 8;
    if (ch >= '1' && ch <= '9') return (0x78 + (ch - '1')) << 8;
    if (ch == '0') return 0x81 << 8;
    return 0;
}

void DecodeKeys(KeyDecoder &decoder, std::string_view bytes, std::vector<int> &keys) {
    decoder.pending.append(bytes);
    Decode(decoder, false, keys);
}

void FlushKeys(KeyDecoder &decoder, std::vector<int> &keys) { Decode(decoder, true, keys); }

std::string_view SequenceForKey(int pc_key) {
    for (const auto &row : kSequences) {
        if (row.code == pc_key) return row.bytes;
    }
    return {};
}

}  // namespace terminal
