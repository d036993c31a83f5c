// system.cpp - the text of a system's access flags, its areas by number.
//
// Flags: bit i (0..25) is the letter 'A' + i, bit 26 + i (0..5) is the digit '1' + i.
#include "pexhost/config/system.h"

#include <algorithm>

namespace config {
namespace {

int FlagBit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '1' && c <= '6') return 26 + (c - '1');
    return -1;
}

}  // namespace

uint32_t ParseFlags(const std::string &text, bool *ok) {
    uint32_t flags = 0;
    for (char c : text) {
        int bit = FlagBit(c);
        if (bit < 0) {
            if (ok) *ok = false;
            return 0;
        }
        flags |= 1u << bit;
    }
    if (ok) *ok = true;
    return flags;
}

std::string FormatFlags(uint32_t flags) {
    std::string text;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(flags & (1u << bit))) continue;
        text += bit < 26 ? static_cast<char>('A' + bit) : static_cast<char>('1' + bit - 26);
    }
    return text;
}

const Area *FindArea(const System &system, int number) {
    const auto found =
        std::lower_bound(system.areas.begin(), system.areas.end(), number,
                         [](const Area &area, int n) { return area.number < n; });
    if (found == system.areas.end() || found->number != number) return nullptr;
    return &*found;
}

}  // namespace config
