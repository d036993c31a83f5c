// commands.cpp - the list's key table and the handlers of its commands.
//
// One key at a time decides what happens; keys not in the table do nothing. Bar moves and page
// turns keep the list waiting (the page fill decides anew whether the page is full or the last
// one); reading a message comes back to the same page and light-bar row, or to the list cycle
// when a reply took the caller into another area; the host functions and plug-ins run through
// the host's menu functions and end in the list cycle (page 1, light bar on row 1); the quit
// keys leave the lister.
#include "pellix/list/commands.h"

#include <cstdio>

#include "pellix/list/frame.h"
#include "pellix/list/pages.h"
#include "pellix/list/tag_commands.h"
#include "pellix/shared/rules.h"
#include "pellix/reader/reader.h"
#include "plugin/keyinput.h"

namespace pellix {

namespace {

ListNext AfterPage(PageOutcome outcome) {
    return outcome == PageOutcome::Empty ? ListNext::ListCycle : ListNext::Wait;
}

ListNext BarDown(ListerState &lister) {
    if (lister.bar < LastRow(lister)) {
        MoveBar(lister, lister.bar + 1);
        return ListNext::Wait;
    }
    if (lister.state == PageState::Last) return ListNext::Wait;
    lister.bar = 1;
    return AfterPage(NextPage(lister));
}

ListNext BarUp(ListerState &lister) {
    if (lister.bar > 1) {
        MoveBar(lister, lister.bar - 1);
        return ListNext::Wait;
    }
    if (lister.page == 1) return ListNext::Wait;
    lister.bar = kRowsPerPage;
    return AfterPage(RebuildPageBefore(lister));
}

ListNext PageForward(ListerState &lister) {
    if (lister.state == PageState::Last) {
        MoveBar(lister, LastRow(lister));
        return ListNext::Wait;
    }
    return AfterPage(NextPage(lister));
}

ListNext PageBack(ListerState &lister) {
    if (lister.page == 1) {
        MoveBar(lister, 1);
        return ListNext::Wait;
    }
    return AfterPage(RebuildPageBefore(lister));
}

// After a reply into another area ("n" in the reader) the caller is in that area: the list
// starts anew there instead of rebuilding a page of the area he left.
ListNext ReadMessage(ListerState &lister) {
    ClearScreen();
    const int area = CurrentArea();
    ShowMessage(lister.page_keys[lister.bar], static_cast<int16_t>(area), kReaderListMode);
    if (CurrentArea() != area) return ListNext::ListCycle;
    DrawFrame(lister);
    return AfterPage(RebuildPage(lister));
}

// The sysop, the sender and the addressee (by the caller's name) may delete a message. Nothing
// is deleted when the light-bar row's message cannot be read again: the buffer would then hold
// another message.
ListNext DeleteMessage(ListerState &lister) {
    if (HostReadMessage(lister.message, lister.page_keys[lister.bar], CurrentArea()) != 0) {
        const char *caller = PexUser()->name;
        if (CallerIsSysop() || HostCompareText(caller, lister.message->from) == 0 ||
            HostCompareText(caller, lister.message->to) == 0) {
            HostDeleteMessage(lister.message);
        }
    }
    return AfterPage(RebuildPage(lister));
}

ListNext NewMessage(ListerState &) {
    char data[16];
    std::snprintf(data, sizeof data, "%d", CurrentArea());
    HostMenuFunction(PEX_MENU_POST_MESSAGE, data);
    return ListNext::ListCycle;
}

ListNext UploadMessages(ListerState &) {
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, PEX_RUN_UPLOAD_MESSAGE);
    return ListNext::ListCycle;
}

ListNext SearchMessages(ListerState &) {
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, PEX_SEARCH_PLUGIN);
    return ListNext::ListCycle;
}

ListNext RunQwk(ListerState &) {
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, PEX_RUN_OFFLINE_MAIL);
    return ListNext::ListCycle;
}

ListNext ShowHelp(ListerState &) {
    HostMenuFunction(PEX_MENU_SHOW_SCREEN, "__MLHELP");
    return ListNext::ListCycle;
}

ListNext ChooseGroupAndArea(ListerState &) {
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, "wrenpick");
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, "dovepick");
    return ListNext::ListCycle;
}

ListNext ChooseArea(ListerState &) {
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, "dovepick");
    return ListNext::ListCycle;
}

ListNext Leave(ListerState &) { return ListNext::Leave; }

// Esc leaves only from the local keyboard.
ListNext LeaveIfLocal(ListerState &) {
    return LastKeyLocal != 0 ? ListNext::Leave : ListNext::Wait;
}

struct KeyBinding {
    int key;
    ListNext (*command)(ListerState &);
};

constexpr KeyBinding kKeyTable[] = {
    {KEY_DOWN, BarDown},
    {KEY_UP, BarUp},
    {KEY_RIGHT, PageForward},
    {'>', PageForward},
    {'3', PageForward},
    {KEY_LEFT, PageBack},
    {'<', PageBack},
    {'9', PageBack},
    {KEY_ENTER, ReadMessage},
    {'5', ReadMessage},
    {'\'', DeleteMessage},
    {KEY_DEL, DeleteMessage},
    {'e', DeleteMessage},
    {'E', DeleteMessage},
    {KEY_INS, NewMessage},
    {'i', NewMessage},
    {'I', NewMessage},
    {'0', NewMessage},
    {' ', TagBarRow},
    {'m', WalkTags},
    {'M', WalkTags},
    {'r', ResetTags},
    {'R', ResetTags},
    {'l', ExportTags},
    {'L', ExportTags},
    {'p', PrintTags},
    {'P', PrintTags},
    {'u', UploadMessages},
    {'U', UploadMessages},
    {'s', SearchMessages},
    {'S', SearchMessages},
    {'@', RunQwk},
    {';', RunQwk},
    {'?', ShowHelp},
    {'x', ChooseGroupAndArea},
    {'X', ChooseGroupAndArea},
    {'y', ChooseArea},
    {'Y', ChooseArea},
    {'-', Leave},
    {'q', Leave},
    {'Q', Leave},
    {KEY_END, Leave},
    {'1', Leave},
    {'/', Leave},
    {'!', Leave},
    {'*', Leave},
    {'.', Leave},
    {KEY_ESC, LeaveIfLocal},
};

}  // namespace

ListNext RunListKeys(ListerState &lister) {
    for (;;) {
        const int key = ReadKey() & 0xFF;
        for (const KeyBinding &binding : kKeyTable) {
            if (binding.key != key) continue;
            const ListNext next = binding.command(lister);
            if (next != ListNext::Wait) return next;
            break;
        }
    }
}

}  // namespace pellix
