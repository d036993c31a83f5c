// ini.cpp - the INI text reader: lines into sections and entries (rules in ini.h).
#include "pexhost/config/ini.h"

#include <algorithm>
#include <cstring>

namespace config {
namespace {

using common::Trim;

// Calls each(line_number, line) for every line, without its line end, up to a Ctrl-Z.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
    // Left in place, the mark would stand before a first "[" and make that line Bad.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte order mark
    size_t end = text.find('\x1A');
    if (end != std::string_view::npos) text = text.substr(0, end);
    int number = 0;
    // A line end at the very end starts no further line: "a\nb\n" gives two calls, as "a\nb" does.
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!each(++number, line)) return;
    }
}

}  // namespace

// The name and value returned are views into raw, so they last only as long as its bytes do.
IniLine ClassifyIniLine(std::string_view raw) {
    using Kind = IniLine::Kind;
    std::string_view s = Trim(raw);
    if (s.empty() || s.front() == ';' || s.front() == '#') return {};
    if (s.front() == '[') {
        // Also catches a lone "[", so the substr below has both brackets to remove. "[a] ; note"
        // is Bad too, since a comment is known only at the start of a line.
        if (s.back() != ']') return {Kind::Bad, {}, {}};
        return {Kind::Section, Trim(s.substr(1, s.size() - 2)), {}};
    }
    // Only the first '=' divides: "a = b = c" has the key "a" and the value "b = c". As s is
    // trimmed, eq == 0 means an empty key.
    size_t eq = s.find('=');
    if (eq == std::string_view::npos || eq == 0) return {Kind::Bad, {}, {}};
    std::string_view key = Trim(s.substr(0, eq));
    std::string_view value = Trim(s.substr(eq + 1));
    // The size test keeps a single quote character from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return {Kind::Entry, key, value};
}

IniText ParseIni(std::string_view text) {
    IniText ini;
    // Added before any line is read, so back() below has a section even for entries above the
    // first header.
    ini.sections.emplace_back();
    ForEachLine(text, [&](int number, std::string_view raw) {
        IniLine line = ClassifyIniLine(raw);
        switch (line.kind) {
            case IniLine::Kind::Empty:
                break;
            case IniLine::Kind::Section:
                ini.sections.push_back({number, std::string(line.name), {}});
                break;
            case IniLine::Kind::Entry:
                ini.sections.back().entries.push_back(
                    {number, std::string(line.name), std::string(line.value)});
                break;
            case IniLine::Kind::Bad:
                // Reading goes on after a bad line, so one pass lists all of them.
                ini.problems.push_back({number, "expected '[section]' or 'key = value'"});
                break;
        }
        return true;
    });
    return ini;
}

std::optional<std::string> FindIniValue(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    ForEachLine(text, [&](int, std::string_view raw) {
        IniLine line = ClassifyIniLine(raw);
        if (line.kind == IniLine::Kind::Entry && common::EqualNoCase(line.name, key)) {
            found = std::string(line.value);
            return false;
        }
        return true;
    });
    return found;
}

bool CopyIniValue(std::string_view text, std::string_view key, char *buffer, int size) {
    std::optional<std::string> value = FindIniValue(text, key);
    if (size <= 0 || buffer == nullptr) return value.has_value();
    // With size 4, "abcdef" gives n = 3 and the buffer holds "abc" and the terminator. The result
    // is still true, so a cut value is not reported.
    size_t n = value ? std::min(value->size(), static_cast<size_t>(size) - 1) : 0;
    if (n > 0) std::memcpy(buffer, value->data(), n);
    buffer[n] = '\0';
    return value.has_value();
}

}  // namespace config
