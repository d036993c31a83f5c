// demo_files.cpp - reading the demo system's files (see demo_files.h).
#include "demo_files.h"

#include <fstream>
#include <iterator>

namespace demo {

std::filesystem::path DemoPath(const std::string &relative) {
    // An empty name gives the folder itself with a trailing separator; an absolute one would
    // replace the folder.
    return std::filesystem::path(PEX_DEMO_DIR) / relative;
}

std::optional<std::string> ReadBytes(const std::string &relative) {
    // Binary mode keeps CR bytes on every platform, so SplitLines can report them.
    std::ifstream in(DemoPath(relative), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

TextLines SplitLines(const std::string &bytes) {
    TextLines out;
    out.has_cr = bytes.find('\r') != std::string::npos;
    out.ends_with_line_end = !bytes.empty() && bytes.back() == '\n';
    size_t start = 0;
    // "a\nb" and "a\nb\n" both give "a", "b"; only ends_with_line_end tells them apart. Empty
    // input gives no lines, "\n" one empty line.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        out.lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string PellixFile(const std::string &name) { return "D/PB/PEX/PELLIX/" + name; }

std::string WithoutMarkers(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != '^' && c != '~' && c != '\xF8') out += c;
    return out;
}

std::optional<int> PlainNumber(const std::string &line) {
    // Five digits at most keep the value within 99999, so the sum below cannot overflow. Signs,
    // blanks and a trailing CR are refused, but leading zeros pass: "007" gives 7.
    if (line.empty() || line.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : line) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace demo
