// system.cpp - the texts of a system's small values: access flags and FidoNet addresses.
//
// Flags: bit i (0..25) is the letter 'A' + i, bit 26 + i (0..5) is the digit '1' + i.
#include "pexhost/config/system.h"

#include <charconv>

namespace config {
namespace {

int FlagBit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '1' && c <= '6') return 26 + (c - '1');
    return -1;
}

// Reads a decimal number of at most 65535 from the front of text; advances past it.
bool TakeNumber(std::string_view *text, uint16_t *out) {
    unsigned value = 0;
    const char *begin = text->data();
    const char *end = begin + text->size();
    auto [next, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || next == begin || value > 65535) return false;
    *out = static_cast<uint16_t>(value);
    text->remove_prefix(static_cast<size_t>(next - begin));
    return true;
}

bool TakeChar(std::string_view *text, char c) {
    if (text->empty() || text->front() != c) return false;
    text->remove_prefix(1);
    return true;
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

bool ParseAddress(const std::string &text, FidoAddress *address) {
    std::string_view rest = text;
    FidoAddress a;
    if (!TakeNumber(&rest, &a.zone) || a.zone == 0 || !TakeChar(&rest, ':') ||
        !TakeNumber(&rest, &a.net) || !TakeChar(&rest, '/') || !TakeNumber(&rest, &a.node))
        return false;
    if (TakeChar(&rest, '.') && !TakeNumber(&rest, &a.point)) return false;
    if (!rest.empty()) return false;
    if (address) *address = a;
    return true;
}

}  // namespace config
