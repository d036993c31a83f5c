// jam_crc.cpp - JAM's CRC-32 of names and ids (UserCRC, MsgIdCRC, ReplyCRC).
//
// Reflected CRC-32 with polynomial EDB88320, start value FFFFFFFF and no final XOR, over the
// bytes with A-Z folded to lower case (only ASCII letters: that is what tossers fold).
#include <array>

#include "pexhost/msgbase/jam_format.h"

namespace jam {

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

} // namespace

uint32_t Crc(std::string_view text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : text) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(ch + ('a' - 'A'));
        crc = (crc >> 8) ^ kTable[(crc ^ ch) & 0xFF];
    }
    return crc;
}

} // namespace jam
