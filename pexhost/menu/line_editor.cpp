// line_editor.cpp - the host's built-in line editor for new messages (see message_editor.h).
//
// Data model: the text as a list of lines, the draft's first. Each line is at most kLineLength
// characters, so that it fits a row behind its number; a word typed past the end of a line goes
// on to the next one (services::InputWrappingLine). A text holds at most kMostLines lines: the
// last one does not wrap, and once it is typed the editor says the text is full and takes
// nothing but "/s" or "/a", so that whatever the caller types on is never taken for anything
// else. Every row the editor writes on is cleared first.
#include <vector>

#include "pexhost/config/ini.h"
#include "pexhost/menu/message_editor.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/services/editors.h"

namespace menu {
namespace {

constexpr size_t kLineLength = 74;
constexpr size_t kMostLines = 1000;
constexpr int kCommandLength = 2;  // "/s", "/a"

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

// The text is full: only "/s" (true) or "/a" (false) is taken; nullopt when the run ends.
std::optional<bool> SaveOrAbort(services::Host &host) {
    Tell(host, "The text is full (" + std::to_string(kMostLines) +
                            " lines, as many as a message may have).\n");
    for (;;) {
        const auto typed = AskLine(host, "/s saves it, /a aborts: ", kCommandLength);
        if (!typed) return std::nullopt;
        if (common::EqualNoCase(*typed, "/s")) return true;
        if (common::EqualNoCase(*typed, "/a")) return false;
    }
}

// The lines as the message's text, each ending in LF.
std::string Joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

}  // namespace

Edited LineEditor(services::Host &host, std::string *text) {
    std::vector<std::string> lines = SplitLines(*text);
    Tell(host, "\nType the text, Enter after each line. A line with only /s saves "
                            "it, /a aborts.\n");
    for (size_t i = 0; i < lines.size(); ++i) {
        Tell(host, Prefix(i + 1) + lines[i] + "\n");
    }
    bool saved = false;
    std::string carry;
    while (!saved && lines.size() < kMostLines) {
        std::string line = carry;
        Tell(host, Prefix(lines.size() + 1) + line);
        const bool last = lines.size() + 1 == kMostLines;
        switch (services::InputWrappingLine(host, &line, kLineLength, !last, &carry)) {
            case services::LineEnd::Gone:
                if (!line.empty()) lines.push_back(line);
                *text = Joined(lines);
                return Edited::Gone;
            case services::LineEnd::Enter:
                if (common::EqualNoCase(line, "/a")) return Edited::Aborted;
                saved = common::EqualNoCase(line, "/s");
                if (!saved) lines.push_back(line);
                break;
            case services::LineEnd::Wrapped:
                lines.push_back(line);
                break;
        }
    }
    if (!saved) {
        const std::optional<bool> save = SaveOrAbort(host);
        *text = Joined(lines);
        if (!save) return Edited::Gone;
        if (!*save) return Edited::Aborted;
    }
    *text = Joined(lines);
    return Edited::Saved;
}

}  // namespace menu
