// prompts.cpp - the menu functions' questions over the host's editor slots.
#include "pexhost/menu/prompts.h"

#include <vector>

#include "abi/pex_slots.h"

namespace menu {
namespace {

template <typename Function>
Function Slot(services::Host &host, int number) {
    return reinterpret_cast<Function>(host.table.slot[number]);
}

bool Ending(const services::Host &host) { return host.session->end_requested; }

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

std::optional<std::string> AskLine(services::Host &host, std::string_view prompt, int max) {
    Tell(host, prompt);
    std::vector<char> buffer(static_cast<size_t>(max) + 1, '\0');
    Slot<PexFnInputLine>(host, PEX_SLOT_INPUT_LINE)(buffer.data(), max, PEX_INPUT_ANY);
    if (Ending(host)) return std::nullopt;
    return std::string(buffer.data());
}

std::optional<bool> AskYesNo(services::Host &host, std::string_view question, bool yes) {
    Tell(host, question);
    const int answer = Slot<PexFnAskYesNo>(host, PEX_SLOT_ASK_YES_NO)(yes ? 1 : 0);
    if (Ending(host)) return std::nullopt;
    return answer == 1;
}

void WaitEnter(services::Host &host) { Slot<PexFnWaitEnter>(host, PEX_SLOT_WAIT_ENTER)(); }

}  // namespace menu
