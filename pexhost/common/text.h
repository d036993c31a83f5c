// text.h - the small text helpers every layer uses: blanks trimmed, ASCII letter case, words.
//
// ASCII only: names and texts in CP437 compare their letters through the code page's own
// letter case (codepage/cp437.h); these are for keys, words and names of the system's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

inline constexpr std::string_view kBlanks = " \t";

// The text without the bytes of `blanks` at its start and end.
std::string_view Trim(std::string_view text, std::string_view blanks = kBlanks);

// The text with A..Z as a..z, every other byte as it is.
std::string AsciiLower(std::string_view text);

// Equal texts, ignoring the letter case of A..Z.
bool EqualNoCase(std::string_view a, std::string_view b);

// The words of a text split at blanks and tabs (none for an empty or blank text).
std::vector<std::string_view> Words(std::string_view text);

}  // namespace common
