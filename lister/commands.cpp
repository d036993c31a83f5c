// commands.cpp - the list's key table and the handlers of its commands.
//
// One key at a time decides what happens; keys not in the table do nothing. Bar moves and page
// turns keep the list waiting (the page fill decides anew whether the page is full or the last
// one); reading a message comes back to the same page and light-bar row; the host functions and
// plug-ins run through the host's menu functions and end in the list cycle (page 1, light bar on
// row 1); the quit keys leave the lister.
#include "lister/commands.h"

#include <cstdio>

#include "lister/frame.h"
#include "lister/pages.h"
#include "lister/rules.h"
#include "reader/reader.h"
#include "support/keyinput.h"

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

ListNext ReadMessage(ListerState &lister) {
    ClearScreen();
    ShowMessage(lister.page_keys[lister.bar], static_cast<int16_t>(CurrentArea()),
                kReaderListMode);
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
    HostMenuFunction(27, data);
    return ListNext::ListCycle;
}

ListNext Leave(ListerState &) { return ListNext::Leave; }

// Esc leaves only from the local keyboard.
ListNext LeaveIfLocal(ListerState &) {
    return LastKeyLocal != 0 ? ListNext::Leave : ListNext::Wait;
}

struct HostCall {
    int function; // 0: none
    const char *data;
};

struct KeyCommand {
    const char *keys;                  // the key codes that run the command
    ListNext (*handler)(ListerState &); // nullptr: the host calls, then the list cycle
    HostCall calls[2];
};

// The tag list keys (blank, "m", "r", "l", "p" and their capitals) are not in this table yet;
// they join it, as handlers, with the tag list, export and print commands.
constexpr KeyCommand kKeyTable[] = {
    {"\xFD", BarDown, {}},
    {"\xFC", BarUp, {}},
    {"\xFE>3", PageForward, {}},
    {"\xFF<9", PageBack, {}},
    {"\r5", ReadMessage, {}},
    {"'\x7F" "eE", DeleteMessage, {}},
    {"\x16iI0", NewMessage, {}},
    {"uU", nullptr, {{60, "__UPLMSG"}, {}}},
    {"sS", nullptr, {{60, "__SEARCH"}, {}}},
    {"@;", nullptr, {{60, "__RUNQWK"}, {}}},
    {"?", nullptr, {{5, "__MLHELP"}, {}}},
    {"xX", nullptr, {{60, "wrenpick"}, {60, "dovepick"}}},
    {"yY", nullptr, {{60, "dovepick"}, {}}},
    {"-qQ\x06" "1/!*.", Leave, {}},
    {"\x1b", LeaveIfLocal, {}},
};

const KeyCommand *FindCommand(int key) {
    for (const KeyCommand &command : kKeyTable) {
        for (const char *k = command.keys; *k != '\0'; ++k) {
            if (static_cast<unsigned char>(*k) == key) return &command;
        }
    }
    return nullptr;
}

ListNext RunCommand(ListerState &lister, const KeyCommand &command) {
    if (command.handler != nullptr) return command.handler(lister);
    for (const HostCall &call : command.calls) {
        if (call.function != 0) HostMenuFunction(call.function, call.data);
    }
    return ListNext::ListCycle;
}

}  // namespace

ListNext RunListKeys(ListerState &lister) {
    for (;;) {
        const KeyCommand *command = FindCommand(ReadKey() & 0xFF);
        if (command == nullptr) continue;
        const ListNext next = RunCommand(lister, *command);
        if (next != ListNext::Wait) return next;
    }
}

}  // namespace pellix
