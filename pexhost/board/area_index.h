// area_index.h - the area index: the caller's areas by group on one 80 x 24 screen, with total,
// new and personal counts and the date of the last post; choosing an area makes it the caller's
// current area.
//
// Screen (CP437 box drawing):
//   row 1       frame top with the board's name and "Message areas"
//   row 2       column titles; row 3 a rule
//   rows 4-20   17 list rows: group headings (repeated, "continued", atop a page that starts
//               inside a group) and areas; the light bar is on an area
//   row 21      frame bottom with the page ("Page 1 of 2")
//   row 22      what waits for the caller: "N new messages addressed to you in M areas"
//   row 23      the keys; row 24 the area number being typed, or a short answer
// Keys: Up/Down move the bar (over page ends), PgUp/PgDn (and Left/Right) turn pages, Home/End
// go to the first/last area, N to the next area with new messages, Enter chooses the area
// under the bar, digits and Enter choose an area by its number, Q or Esc leave.
//
// The screen is drawn as bytes by pure functions on an IndexScreen (so the benchmark measures
// gathering and drawing without a terminal); ChooseArea is the interactive entry for a caller.
#pragma once

#include <string>
#include <vector>

#include "pexhost/mail/area_list.h"
#include "pexhost/services/host.h"
#include "pexhost/terminal/output.h"

namespace board {

inline constexpr int kListRows = 17;

struct IndexRow {
    const mail::AreaGroup *group = nullptr;
    const mail::AreaLine *line = nullptr;  // null: the group's heading
    bool continued = false;          // a heading repeated atop a page
};

// What the area chosen is for: the keys' row says what Enter does.
enum class IndexFor { Reading, Writing };

struct IndexScreen {
    IndexFor purpose = IndexFor::Reading;
    std::string board_name;
    std::string caller;
    mail::AreaList list;
    std::vector<std::vector<IndexRow>> pages;  // at most kListRows rows each
    int page = 0;
    int bar = 0;  // the row of the light bar on the page (an area row)
};

// The index of the caller's areas, the bar on `current_area` when it is listed, else on the
// first area.
IndexScreen BuildIndex(const config::System &system, const PexUserRecord &user,
                       int current_area);

// The whole screen, from a cleared one.
std::string DrawIndex(terminal::OutputState &state, const IndexScreen &screen);

// Shows the index and takes the caller's keys until an area is chosen (its number; the caller's
// current area and group are set) or the caller leaves (0).
int ChooseArea(services::Host &host, IndexFor purpose = IndexFor::Reading);

}  // namespace board
