// listcycle.cpp - the list cycle and the NOMSG choice screen.
//
// Every list cycle starts over: the first message of the order, a visibility scan that shows
// its progress (0xFE per message passed, and a blank after it when it is private), the area's
// record and read access, the frame, LISTER3.INI and DATE.INI, then page 1 with the light bar on
// row 1. When there is nothing to show the NOMSG screen offers the group and area selectors
// (after which the cycle runs again) or the way out.
#include "pellix/list/listcycle.h"

#include "pellix/shared/choice.h"
#include "pellix/list/commands.h"
#include "pellix/list/frame.h"
#include "pellix/list/pages.h"
#include "pellix/list/rows.h"
#include "pellix/shared/rules.h"
#include "plugin/keyinput.h"

namespace pellix {

namespace {

// NOMSG.INI's choices; the third leaves the lister.
enum NoMessageChoice { kGroupThenArea = 0, kAreaOnly = 1 };

void ResetScreen() {
    HostPrintf("\x1b[0m");
    ClearScreen();
}

// Passes over the messages the caller may not see, from the one in the buffer on.
bool ScanForVisible(ListerState &lister, int area) {
    for (;;) {
        HostPrintf("\xFE");
        if ((lister.message->attributes & PEX_MSG_PRIVATE) != 0) HostPrintf(" ");
        if (MessageVisible(*lister.message)) return true;
        if (HostNextMessage(lister.message, area, lister.direction) == 0) return false;
    }
}

PageOutcome ListCycle(ListerState &lister) {
    const int area = CurrentArea();
    if (HostFirstMessage(lister.message, area, lister.direction, lister.order_start) == 0) {
        ResetScreen();
        return PageOutcome::Empty;
    }
    ResetScreen();
    bool found = ScanForVisible(lister, area);
    if (found) {
        found = HostFirstMessage(lister.message, area, lister.direction, lister.order_start) != 0;
    }
    ResetScreen();
    if (!found) return PageOutcome::Empty;
    if (HostReadMsgArea(area, lister.area) == 0) return PageOutcome::Empty;
    if (HostCheckAccess(lister.area->read_level, lister.area->read_flags) == 0) {
        return PageOutcome::Empty;
    }
    DrawFrame(lister);
    LoadRowSettings(lister);
    return FillFirstPage(lister);
}

// False when the caller leaves the lister.
bool RunNoMessageScreen() {
    switch (RunChoiceScreen("NOMSG.INI", "__NOMSG")) {
        case kGroupThenArea:
            HostMenuFunction(PEX_MENU_RUN_PLUGIN, "wrenpick.pex");
            HostMenuFunction(PEX_MENU_RUN_PLUGIN, "dovepick.pex");
            return true;
        case kAreaOnly:
            HostMenuFunction(PEX_MENU_RUN_PLUGIN, "dovepick.pex");
            return true;
        default:
            return false;
    }
}

}  // namespace

void RunList(ListerState &lister) {
    for (;;) {
        if (ListCycle(lister) == PageOutcome::Empty) {
            if (!RunNoMessageScreen()) return;
            continue;
        }
        if (RunListKeys(lister) == ListNext::Leave) return;
    }
}

}  // namespace pellix
