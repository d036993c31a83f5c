// screens.cpp - the search's screens and texts (see screens.h).
//
// The colour bytes 3, 6 and 7 inside a text select the system's colours for them (the host's
// text output); they are written here by value. SEARCH.INI has the choice screen's 9 lines (two
// labels), FIND.INI three number lines (row, column, attribute of the input), FOUND.INI two
// 80-byte text lines kept with their line ends (after the hit count; when nothing was found).
#include "pellsrch/screens.h"

#include "pellix/shared/choice.h"
#include "pellix/shared/rules.h"
#include "plugin/keyinput.h"

namespace pellsrch {

namespace {

constexpr int kSearchChoices = 2;
constexpr int kTextAndHeaderChoice = 1;
constexpr int kFoundLineSize = 80;

PexFile *OpenSearchFile(const char *file_name) {
    char path[pellix::kPathSize];
    pellix::PellixPath(path, sizeof path, file_name);
    return OpenOrEnd(path, "rt");
}

}  // namespace

PexFile *OpenOrEnd(const char *path, const char *mode) {
    PexFile *file = PexFopen(path, mode);
    if (file != nullptr) return file;
    HostPrintf("No access to %s.", path);
    HostWaitEnter();
    PexEnd();
}

bool ChooseTextAndHeader() {
    HostMenuFunction(PEX_MENU_SHOW_SCREEN, "__SEARCH");
    pellix::ChoiceFile choice;
    PexFile *file = OpenSearchFile("SEARCH.INI");
    pellix::ReadChoiceFile(file, kSearchChoices, choice);
    PexFclose(file);
    return pellix::RunChoice(choice) == kTextAndHeaderChoice;
}

void TypeSearchText(SearchState &search) {
    PexFile *file = OpenSearchFile("FIND.INI");
    HostMenuFunction(PEX_MENU_SHOW_SCREEN, "__FIND");
    const int row = pellix::ReadNumberLine(file);
    const int column = pellix::ReadNumberLine(file);
    HostGotoXY(column, row);
    HostSetColor(pellix::ReadNumberLine(file));
    PexFclose(file);
    search.search_text[0] = '\0';
    HostInputLine(search.search_text, kSearchTextMax, PEX_INPUT_UPPER);
}

void ShowSearchStarts(const SearchState &search) {
    ClearScreen();
    HostPrintf("\x07'\x03%s\x07' ... \x06 ", search.search_text);
}

void ShowResult(const SearchState &search) {
    char found[kFoundLineSize];
    char nothing[kFoundLineSize];
    PexFile *file = OpenSearchFile("FOUND.INI");
    pellix::ReadTextLine(file, found, kFoundLineSize, pellix::LineEnd::Keep);
    pellix::ReadTextLine(file, nothing, kFoundLineSize, pellix::LineEnd::Keep);
    PexFclose(file);
    if (search.hits > 0) {
        HostPrintf("\n\n\x03%lu \x07%s", static_cast<unsigned long>(search.hits), found);
    } else {
        HostPrintf("\n\n\x06%s", nothing);
    }
    HostWaitKeys("\n\r");
}

void ShowAreaError() { HostPrintf("\n\n\x06" "Error accessing message area!"); }

}  // namespace pellsrch
