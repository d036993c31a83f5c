// line_editor.cpp - the host's built-in line editor for new messages (see message_editor.h).
//
// Data model: the text as a list of lines, the draft's first. Each typed line is at most
// kLineLength characters, so that it fits a row behind its number; a text holds at most
// kMostLines lines, after which the editor stops taking lines and goes on as if "/s" was typed.
#include <vector>

#include "pexhost/config/ini.h"
#include "pexhost/menu/message_editor.h"
#include "pexhost/menu/prompts.h"

namespace menu {
namespace {

constexpr int kLineLength = 74;
constexpr size_t kMostLines = 1000;

std::string Prefix(size_t number) {
    const std::string digits = std::to_string(number);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits + ": ";
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

}  // namespace

Edited LineEditor(services::Host &host, std::string *text) {
    std::vector<std::string> lines = SplitLines(*text);
    Tell(host, "\nType the text, Enter after each line. A line with only /s saves it, /a "
               "aborts.\n");
    for (size_t i = 0; i < lines.size(); ++i) Tell(host, Prefix(i + 1) + lines[i] + "\n");
    while (lines.size() < kMostLines) {
        const std::optional<std::string> line = AskLine(host, Prefix(lines.size() + 1),
                                                        kLineLength);
        if (!line || config::EqualNoCase(*line, "/a")) return Edited::Aborted;
        if (config::EqualNoCase(*line, "/s")) break;
        lines.push_back(*line);
    }
    if (lines.size() >= kMostLines) {
        Tell(host, "The text is full (" + std::to_string(kMostLines) + " lines).\n");
    }
    text->clear();
    for (const std::string &line : lines) *text += line + "\n";
    return Edited::Saved;
}

}  // namespace menu
