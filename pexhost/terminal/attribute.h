// attribute.h - PC text attributes and the ANSI SGR sequences that express them.
//
// A PC attribute is foreground (0-15, 8 = intensity) + 16 x background (0-7) + 128 x blink.
// PC colour numbers run blue-first (1 blue, 4 red); ANSI colour numbers run red-first, so both
// directions go through one swap table. kUnknownAttribute stands for "the terminal's attribute
// is not known", after an SGR this layer cannot follow.
#pragma once

#include <string>
#include <string_view>

namespace terminal {

inline constexpr int kUnknownAttribute = -1;
inline constexpr int kDefaultAttribute = 7;

// The ANSI colour number of a PC colour number 0-7 (and back: the table is its own inverse).
int PcToAnsiColor(int pc_color);

// The one SGR that sets the whole attribute: ESC [ 0 ; [1 ;] [5 ;] 3f ; 4b m.
std::string SgrForAttribute(int attribute);

// The attribute after an SGR with these parameters ("1;33", "" = "0") was applied to `current`.
// An unknown parameter makes the result unknown; a reset makes it known again.
int ApplySgr(int current, std::string_view parameters);

}  // namespace terminal
