// prompts.cpp - the menu functions' questions over the host's editors.
#include "pexhost/menu/prompts.h"

#include "pexhost/services/editors.h"

namespace menu {
namespace {

bool Ending(const services::Host &host) { return host.session->end_requested; }

constexpr int kTitleAttribute = 0x1F;  // bright white on blue
constexpr size_t kWidth = 80;
constexpr char kRule = '\xC4';  // CP437 ─

// `text` with every row it writes on cleared first: an erase to the end of the row where it
// starts and after each line feed.
std::string ClearingRows(std::string_view text) {
    constexpr std::string_view kEraseRow = "\x1b[K";
    std::string out(kEraseRow);
    for (const char c : text) {
        out += c;
        if (c == '\n') out += kEraseRow;
    }
    return out;
}

}  // namespace

void Tell(services::Host &host, std::string_view text) {
    terminal::OutputState &state = host.session->output;
    std::string out;
    terminal::SetColor(state, terminal::kDefaultAttribute, out);
    terminal::PrintText(state, ClearingRows(terminal::WrapWords(text)), out);
    session::Send(*host.session, out);
}

std::optional<std::string> AskLine(services::Host &host, std::string_view prompt, int max) {
    Tell(host, prompt);
    std::string line;
    services::InputLine(host, max, PEX_INPUT_ANY, services::Echo::Shown, &line);
    // Checked after the input, since an interrupted line could otherwise pass for Enter and be
    // taken as the default addressee.
    if (Ending(host)) return std::nullopt;
    return line;
}

std::optional<bool> AskYesNo(services::Host &host, std::string_view question, bool yes) {
    Tell(host, question);
    const bool answer = services::AskYesNo(host, yes);
    // Without this check the answer of an interrupted question would count as the caller's own
    // choice.
    if (Ending(host)) return std::nullopt;
    return answer;
}

void WaitEnter(services::Host &host) { services::WaitEnter(host); }

std::string ScreenFrame(terminal::OutputState &state, const std::string &board,
                        const std::string &title) {
    std::string out;
    terminal::SetColor(state, terminal::kDefaultAttribute, out);
    out += "\x1b[2J\x1b[H";
    terminal::SetColor(state, kTitleAttribute, out);
    // The row stops short of column 80, so that nothing wraps or scrolls.
    std::string row = " " + board + " \xFA " + title;
    row.resize(kWidth - 1, ' ');
    terminal::PrintText(state, row, out);
    terminal::SetColor(state, terminal::kDefaultAttribute, out);
    terminal::PrintText(state, "\n" + std::string(kWidth - 1, kRule) + "\n\n", out);
    return out;
}

}  // namespace menu
