// ranges.h - article numbers and ranges as commands give them: "N", "N-" (N and every one
// after it), "N-M"; numbers of 1 to 16 digits. A range whose end comes before its start is
// empty.
#pragma once

#include <cstdint>
#include <string_view>

namespace nntp {

struct Range {
    uint32_t low = 0;
    uint32_t high = 0;
};

// An article number; false when the text is none (numbers past the highest a JAM base can
// hold count as the highest).
bool ParseNumber(std::string_view text, uint32_t *number);
bool ParseRange(std::string_view text, Range *range);

}  // namespace nntp
