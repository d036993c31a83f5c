// system.cpp - the text of a system's access flags, its areas by number, newsgroup names; what
// a remote terminal's 0x7F is.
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

bool Delete7f(Key7f setting, bool cp437_terminal) {
    switch (setting) {
        case Key7f::Delete: return true;
        case Key7f::Backspace: return false;
        case Key7f::ByTerminal: break;
    }
    return cp437_terminal;
}

namespace {

bool NewsgroupByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
}

}  // namespace

bool IsNewsgroupName(std::string_view name) {
    if (name.empty() || name.size() > kLongestNewsgroup) return false;
    if (name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c == '.' || NewsgroupByte(c); });
}

std::string DefaultNewsgroup(const Area &area) {
    const std::string &source = area.echo_tag.empty() ? area.name : area.echo_tag;
    std::string name;
    bool part_ended = false;  // a blank or dot came since the last byte kept
    for (char c : source) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower == ' ' || lower == '.' || lower == '\t') {
            part_ended = true;
            continue;
        }
        // Room is left for the ".N" that tells two areas of one name apart.
        if (!NewsgroupByte(lower) || name.size() + 2 > kLongestNewsgroup - 8) continue;
        if (part_ended && !name.empty()) name += '.';
        part_ended = false;
        name += lower;
    }
    return name.empty() ? "area." + std::to_string(area.number) : name;
}

}  // namespace config
