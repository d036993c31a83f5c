// startup.cpp - the entry of the mail lister: its start-up in order, the order choice and the
// normal way out.
//
// Start-up: key input module, area argument, host function 23 (unless the user's flag bit of
// value 2 is set), banner, the three buffers, the log line, the node activity file, the emptied
// tag list, then the order choice over the host screen "__ORDER"; with PEX_LISTER_SEARCH_FIRST
// after the area, the search then runs before the list (the caller's menu's search, whose hits
// must be made after the tag list was emptied to be read here). The normal way out releases the
// buffers and gives the host the lister's finish notice; the other ways out (a missing file, the
// tag list not writable, an allocation that fails, no key or no carrier) end the plug-in where
// they happen.
#include <cstdio>
#include <cstdlib>

#include "pellix/shared/choice.h"
#include "pellix/list/listcycle.h"
#include "pellix/shared/rules.h"
#include "pellix/list/state.h"
#include "plugin/keyinput.h"

PEX_PLUGIN("pellix");

namespace pellix {

namespace {

constexpr uint32_t kSkipFunction23Flag = 2;
// ORDER.INI's choices; the third leaves the lister.
enum OrderChoice { kAscending = 0, kDescending = 1 };

// The second argument asks for the search before the list.
bool SearchFirst(int argc, char **argv) {
    return argc >= 3 && HostCompareText(argv[2], PEX_LISTER_SEARCH_FIRST) == 0;
}

void TakeAreaArgument(int argc, char **argv) {
    PexUserRecord *user = PexUser();
    if (argc >= 2) user->current_area = static_cast<uint16_t>(std::atoi(argv[1]));
    if (user->current_area == 0) user->current_area = 1;
}

// The year of the build, from the compiler's "Mmm dd yyyy".
const char *BuildYear() { return __DATE__ + 7; }

void PrintBanner() {
    HostPrintf("\x1b[0m\nBramlock \xFAGlintwork\xFA Postwalk %s\n"
               "Copyright (c) %s Bramlock, built %s\n\nReading configuration files...",
               kVersion, BuildYear(), __DATE__);
}

bool AllocateBuffers(ListerState &lister) {
    lister.message = static_cast<PexMessageRecord *>(PexCalloc(1, sizeof(PexMessageRecord)));
    if (lister.message == nullptr) return false;
    lister.area = static_cast<PexAreaRecord *>(PexCalloc(1, sizeof(PexAreaRecord)));
    if (lister.area == nullptr) return false;
    lister.page_keys = static_cast<int32_t *>(PexCalloc(kPageKeyEntries, sizeof(int32_t)));
    return lister.page_keys != nullptr;
}

void ReleaseBuffers(ListerState &lister) {
    PexFree(lister.area);
    PexFree(lister.message);
    PexFree(lister.page_keys);
}

// Not being able to write the node activity file is no reason to stop.
void WriteNodeActivity() {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%sUSERDOES.%d", PexSystemDir(), PexNodeNumber());
    PexFile *file = PexFopen(path, "wt");
    if (file == nullptr) return;
    PexFprintf(file, "Bramlock Pellix %s", kVersion);
    PexFclose(file);
}

void EmptyTagList() {
    char path[kPathSize];
    TagListPath(path, sizeof path);
    PexFile *file = PexFopen(path, "wt");
    if (file == nullptr) {
        HostPrintf("No access to %s.", path);
        HostWaitEnter();
        PexEnd();
    }
    PexFclose(file);
}

// False when the caller leaves.
bool ChooseOrder(ListerState &lister) {
    switch (RunChoiceScreen("ORDER.INI", "__ORDER")) {
        case kAscending:
            lister.direction = 1;
            lister.order_start = 0;
            return true;
        case kDescending:
            lister.direction = -1;
            lister.order_start = kDescendingOrderStart;
            return true;
        default:
            return false;
    }
}

}  // namespace

}  // namespace pellix

int PexMain(int argc, char **argv) {
    using namespace pellix;
    KeyInputStart();
    TakeAreaArgument(argc, argv);
    if ((PexUser()->flag_word & kSkipFunction23Flag) == 0) HostMenuFunction(PEX_MENU_HOST_DEFINED, "*");
    PrintBanner();
    ListerState lister{};
    if (!AllocateBuffers(lister)) PexEnd();
    HostLog(0, "Bramlock Pellix %s", kVersion);
    WriteNodeActivity();
    EmptyTagList();
    if (ChooseOrder(lister)) {
        if (SearchFirst(argc, argv)) HostMenuFunction(PEX_MENU_RUN_PLUGIN, PEX_SEARCH_PLUGIN);
        RunList(lister);
    }
    ReleaseBuffers(lister);
    HostFinishNotice();
    return 0;
}
