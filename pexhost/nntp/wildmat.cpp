// wildmat.cpp - group patterns (see wildmat.h).
#include "pexhost/nntp/wildmat.h"

namespace nntp {
namespace {

// The length of the UTF-8 character at text[0] (a byte that starts none counts alone).
size_t CharacterLength(std::string_view text) {
    const auto byte = static_cast<unsigned char>(text[0]);
    size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return length <= text.size() ? length : 1;
}

// One pattern against the whole name; "*" by backtracking to the last star only, which is
// linear enough for names of at most a few dozen characters.
bool PatternMatches(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t star = std::string_view::npos, star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_name = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharacterLength(name.substr(n));
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star;
            n = star_name += CharacterLength(name.substr(star_name));
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool WildmatMatches(std::string_view wildmat, std::string_view name) {
    bool matches = false;
    size_t start = 0;
    while (start <= wildmat.size()) {
        const size_t comma = wildmat.find(',', start);
        std::string_view pattern =
            wildmat.substr(start, comma == std::string_view::npos ? wildmat.npos : comma - start);
        const bool negated = !pattern.empty() && pattern.front() == '!';
        if (negated) pattern.remove_prefix(1);
        if (PatternMatches(pattern, name)) matches = !negated;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return matches;
}

}  // namespace nntp
