// area_choice.cpp - the areas the caller's packets hold, chosen on a screen of the offline
// mail: every area he may read, a page of kRows at a time, each marked when his packets hold
// it. He types an area's number to take it in or leave it out, "+" for all, "-" for none, "N"
// and "P" for the next and the page before, Enter when he is done; each change is kept in the
// user store at once (qwk/packet.h, KeepChoice).
#include <algorithm>

#include "pexhost/actions/actions.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/qwk/packet.h"

namespace actions {
namespace {

constexpr size_t kRows = 15;
constexpr int kLongestAnswer = 5;

// One page of the areas with their marks, and the question below them.
void Draw(services::Host &host, const std::vector<qwk::OfferedArea> &areas, size_t page) {
    terminal::OutputState &state = host.session->output;
    std::string out = menu::ScreenFrame(state, host.system->name, "Areas of your packets");
    const size_t pages = std::max<size_t>(1, (areas.size() + kRows - 1) / kRows);
    std::string text = "  Page " + std::to_string(page + 1) + " of " + std::to_string(pages) +
                       "; [\xFB] marks an area your packets hold.\n\n";
    for (size_t i = page * kRows; i < std::min(areas.size(), (page + 1) * kRows); ++i) {
        const qwk::OfferedArea &offered = areas[i];
        std::string number = std::to_string(offered.area->number);
        number.insert(0, number.size() < 5 ? 5 - number.size() : 0, ' ');
        std::string row = "  [" + std::string(offered.packed ? "\xFB" : " ") + "] " + number +
                          "  " + offered.area->name + (offered.writable ? "" : " (read only)");
        row.resize(std::min<size_t>(row.size(), 79));
        text += row + "\n";
    }
    terminal::PrintText(state, text, out);
    session::Send(*host.session, out);
}

// The caller's answer applied; false when he is done.
bool Apply(services::Host &host, config::UserDb &db, std::vector<qwk::OfferedArea> *areas,
           size_t *page, const std::string &answer) {
    const size_t pages = std::max<size_t>(1, (areas->size() + kRows - 1) / kRows);
    std::string error;
    if (answer.empty()) return false;
    if (answer == "n" || answer == "N") {
        *page = (*page + 1) % pages;
        return true;
    }
    if (answer == "p" || answer == "P") {
        *page = (*page + pages - 1) % pages;
        return true;
    }
    std::vector<qwk::OfferedArea *> changed;
    bool packed = true;
    if (answer == "+" || answer == "-") {
        packed = answer == "+";
        for (qwk::OfferedArea &offered : *areas) changed.push_back(&offered);
    } else {
        const bool digits = std::all_of(answer.begin(), answer.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        const int number = digits ? std::stoi(answer) : 0;
        for (qwk::OfferedArea &offered : *areas) {
            if (offered.area->number == number) {
                changed.push_back(&offered);
                packed = !offered.packed;
            }
        }
        if (changed.empty()) {
            menu::Tell(host, "\n  There is no area " + answer + " among yours.");
            menu::WaitEnter(host);
            return true;
        }
    }
    for (qwk::OfferedArea *offered : changed) {
        if (!qwk::KeepChoice(host.user, db, offered->area->number, packed, &error)) {
            menu::Tell(host, "\n  Your choice cannot be kept now.");
            services::LogLine(host, 0, "Offline mail areas not kept: " + error);
            menu::WaitEnter(host);
            return false;
        }
        offered->packed = packed;
    }
    return true;
}

}  // namespace

void ChooseAreas(services::Host &host, config::UserDb &db) {
    std::vector<qwk::OfferedArea> areas;
    std::string error;
    if (!qwk::CallersAreas(*host.system, host.user, db, &areas, &error)) {
        services::LogLine(host, 0, "Offline mail areas: " + error);
        return;
    }
    size_t page = 0;
    while (!host.session->end_requested) {
        Draw(host, areas, page);
        const std::optional<std::string> answer = menu::AskLine(
            host, "\n  Area number: in or out; + all, - none, N/P page, Enter when done: ",
            kLongestAnswer);
        if (!answer || !Apply(host, db, &areas, &page, *answer)) return;
    }
}

}  // namespace actions
