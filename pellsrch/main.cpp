// main.cpp - the entry of the message search: start-up, the area and its checks, the choice,
// the search text, the search and its result, in this order.
//
// The area is the caller's current one, or the eleventh argument (argv[10]) when the argument
// count, the plug-in's name included, is above 10.
// Area 0 shows an error text and ends at once; an area whose record cannot be read, or that the
// caller may not read, ends with a log line and nothing on the screen. An empty search text
// ends at once. Every other end after a file that cannot be opened comes from where it happens
// (screens.h). The hits go to the node's tag list; nothing else is handed back.
#include <cstdlib>

#include "pellsrch/scan.h"
#include "pellsrch/screens.h"
#include "pellsrch/state.h"
#include "plugin/keyinput.h"

PEX_PLUGIN("pellsrch");

namespace pellsrch {

namespace {

constexpr int kAreaArgument = 10;

int TakeArea(int argc, char **argv) {
    if (argc > kAreaArgument) return std::atoi(argv[kAreaArgument]);
    return PexUser()->current_area;
}

bool AllocateRecords(SearchState &search) {
    search.message = static_cast<PexMessageRecord *>(PexCalloc(1, sizeof(PexMessageRecord)));
    if (search.message == nullptr) return false;
    search.area_record = static_cast<PexAreaRecord *>(PexCalloc(1, sizeof(PexAreaRecord)));
    return search.area_record != nullptr;
}

void ReleaseRecords(SearchState &search) {
    PexFree(search.area_record);
    PexFree(search.message);
}

// The area exists and the caller may read it; otherwise the sysop's log says why.
bool AreaReadable(SearchState &search) {
    if (HostReadMsgArea(search.area, search.area_record) == 0) {
        HostLog(0, "Pellix Search: Unable to access area %d", search.area);
        return false;
    }
    if (HostCheckAccess(search.area_record->read_level, search.area_record->read_flags) == 0) {
        HostLog(0, "Pellix Search: No read access to area %d", search.area);
        return false;
    }
    return true;
}

void Search(SearchState &search) {
    ShowSearchStarts(search);
    search.text = static_cast<char *>(PexMalloc(kTextBufferSize));
    if (search.text == nullptr) PexEnd();
    PrepareSearchText(search.search_text, &search.search);
    SearchArea(search);
    PexFree(search.text);
    search.text = nullptr;
    ShowResult(search);
}

}  // namespace

}  // namespace pellsrch

int PexMain(int argc, char **argv) {
    using namespace pellsrch;
    KeyInputStart();
    SearchState search{};
    search.area = TakeArea(argc, argv);
    if (search.area == 0) {
        ShowAreaError();
        return 0;
    }
    if (!AllocateRecords(search)) PexEnd();
    if (AreaReadable(search)) {
        search.text_and_header = ChooseTextAndHeader();
        TypeSearchText(search);
        if (search.search_text[0] != '\0') Search(search);
    }
    ReleaseRecords(search);
    return 0;
}
