// ranges.cpp - article numbers and ranges (see ranges.h).
#include "pexhost/nntp/ranges.h"

#include <algorithm>

namespace nntp {

// Turns the text of a command's argument into article numbers. ParseRange splits at the first dash
// and hands each side to ParseNumber, which takes digits only and clamps what 32 bits cannot hold.
bool ParseNumber(std::string_view text, uint32_t *number) {
    if (text.empty() || text.size() > 16 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        // Clamped after every digit, so the product stays far below what 64 bits hold:
        // "4294967296" gives 4294967295.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
    }
    *number = static_cast<uint32_t>(value);
    return true;
}

bool ParseRange(std::string_view text, Range *range) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!ParseNumber(text, &range->low)) return false;
        range->high = range->low;
        return true;
    }
    if (!ParseNumber(text.substr(0, dash), &range->low)) return false;
    const std::string_view end = text.substr(dash + 1);
    if (end.empty()) {
        range->high = UINT32_MAX;
        return true;
    }
    return ParseNumber(end, &range->high);
}

}  // namespace nntp
