// choice.h - the light-bar choice screen of two or three labels: ORDER.INI and NOMSG.INI of the
// lister, SEARCH.INI of the search.
//
// Such a file has the labels (80-byte lines, printed with their line end), the attribute of a
// label that is not highlighted, that of the highlighted one, the column and row of each label,
// and the choice highlighted first (1 to the number of labels; any other value counts as 1). A
// label is cut at column 80, and on row 24 its line end is left out: either would scroll the
// screen.
#pragma once

#include "plugin/host.h"

namespace pellix {

inline constexpr int kMaxChoices = 3;
inline constexpr int kChoiceLabelSize = 80;

struct ChoiceFile {
    int choices; // 2 or 3
    char labels[kMaxChoices][kChoiceLabelSize];
    int normal_attribute;
    int highlight_attribute;
    int column[kMaxChoices];
    int row[kMaxChoices];
    int first_choice; // 0 to choices - 1
};

// Reads a choice file of that many labels from an open file (which stays open).
void ReadChoiceFile(PexFile *file, int choices, ChoiceFile &choice);
// Lets the caller move the highlight over the labels until Enter, line feed, blank or "5"
// chooses. Returns the choice, 0 to choices - 1.
int RunChoice(const ChoiceFile &choice);
// The lister's three-choice screen: reads the file (one that cannot be opened ends the plug-in),
// shows the host text screen, then runs the choice.
int RunChoiceScreen(const char *file_name, const char *screen_name);

}  // namespace pellix
