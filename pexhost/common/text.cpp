// text.cpp - blanks trimmed, ASCII letter case, words (see text.h).
#include "pexhost/common/text.h"

#include <algorithm>

namespace common {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view Trim(std::string_view text, std::string_view blanks) {
    const size_t begin = text.find_first_not_of(blanks);
    // Needed before the subtraction below: a text of blanks only has no first byte to count from.
    if (begin == std::string_view::npos) return {};
    // The view points into the caller's text and lives no longer than it.
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) c = LowerAscii(c);
    return lower;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // With equal sizes the loop can index both texts by i.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(kBlanks, at);
        if (start == std::string_view::npos) break;
        // The last word has no blank after it; min turns npos into the text's size. For "ab c" the
        // words are [0,2) and [3,4).
        const size_t end = std::min(text.find_first_of(kBlanks, start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

}  // namespace common
