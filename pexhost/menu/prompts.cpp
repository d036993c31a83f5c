// prompts.cpp - the menu functions' questions over the host's editors.
#include "pexhost/menu/prompts.h"

#include "pexhost/services/editors.h"

namespace menu {
namespace {

bool Ending(const services::Host &host) { return host.session->end_requested; }

constexpr int kTitleAttribute = 0x1F;  // bright white on blue
constexpr int kTextAttribute = 0x07;
constexpr size_t kWidth = 80;
constexpr char kRule = '\xC4';  // CP437 ─

}  // namespace

void Tell(services::Host &host, std::string_view text) { services::SendText(host, text); }

std::string ClearingRows(std::string_view text) {
    constexpr std::string_view kEraseRow = "\x1b[K";
    std::string out(kEraseRow);
    for (const char c : text) {
        out += c;
        if (c == '\n') out += kEraseRow;
    }
    return out;
}

std::string Wrapped(std::string_view text, size_t width) {
    std::string out;
    size_t line_start = 0;  // in out
    size_t last_blank = std::string::npos;
    for (const char c : text) {
        out += c;
        if (c == '\n') {
            line_start = out.size();
            last_blank = std::string::npos;
            continue;
        }
        if (c == ' ') last_blank = out.size() - 1;
        if (out.size() - line_start > width && last_blank != std::string::npos) {
            out[last_blank] = '\n';
            line_start = last_blank + 1;
            last_blank = std::string::npos;
        }
    }
    return out;
}

std::optional<std::string> AskLine(services::Host &host, std::string_view prompt, int max) {
    Tell(host, prompt);
    std::string line;
    services::InputLine(host, max, PEX_INPUT_ANY, services::Echo::Shown, &line);
    if (Ending(host)) return std::nullopt;
    return line;
}

std::optional<bool> AskYesNo(services::Host &host, std::string_view question, bool yes) {
    Tell(host, question);
    const bool answer = services::AskYesNo(host, yes);
    if (Ending(host)) return std::nullopt;
    return answer;
}

void WaitEnter(services::Host &host) { services::WaitEnter(host); }

std::string ScreenFrame(terminal::OutputState &state, const std::string &board,
                        const std::string &title) {
    std::string out;
    terminal::SetColor(state, kTextAttribute, out);
    out += "\x1b[2J\x1b[H";
    terminal::SetColor(state, kTitleAttribute, out);
    // The row stops short of column 80, so that nothing wraps or scrolls.
    std::string row = " " + board + " \xFA " + title;
    row.resize(kWidth - 1, ' ');
    terminal::PrintText(state, row, out);
    terminal::SetColor(state, kTextAttribute, out);
    terminal::PrintText(state, "\n" + std::string(kWidth - 1, kRule) + "\n\n", out);
    return out;
}

}  // namespace menu
