// choice.cpp - the light-bar choice screen (ORDER.INI at the lister's start, NOMSG.INI when the
// list has nothing to show, SEARCH.INI in the search); see choice.h for the file's lines.
#include "pellix/shared/choice.h"

#include <cstring>

#include "pellix/shared/rules.h"
#include "plugin/keyinput.h"
#include "plugin/row_text.h"

namespace pellix {

namespace {

constexpr int kListerChoices = 3;

// A label is cut at column 80, and on row 24 its line end is left out: either would scroll the
// screen.
void DrawLabel(const ChoiceFile &choice, int index, int attribute) {
    const char *label = choice.labels[index];
    const size_t text = std::strcspn(label, "\n");
    HostSetColor(attribute);
    RowText at = StartRow(choice.column[index], choice.row[index]);
    PrintCut(at, label, text);
    if (label[text] == '\n' && choice.row[index] < kLastRow) HostPrintf("\n");
}

}  // namespace

void ReadChoiceFile(PexFile *file, int choices, ChoiceFile &choice) {
    choice.choices = choices;
    for (int i = 0; i < choices; ++i) {
        ReadTextLine(file, choice.labels[i], kChoiceLabelSize, LineEnd::Keep);
    }
    choice.normal_attribute = ReadNumberLine(file);
    choice.highlight_attribute = ReadNumberLine(file);
    for (int i = 0; i < choices; ++i) {
        choice.column[i] = ReadNumberLine(file);
        choice.row[i] = ReadNumberLine(file);
    }
    const int first = ReadNumberLine(file);
    choice.first_choice = first >= 1 && first <= choices ? first - 1 : 0;
}

int RunChoice(const ChoiceFile &choice) {
    const int last = choice.choices - 1;
    int index = choice.first_choice;
    for (;;) {
        DrawLabel(choice, index, choice.highlight_attribute);
        const int key = ReadKey() & 0xFF;
        DrawLabel(choice, index, choice.normal_attribute);
        switch (key) {
            case KEY_LEFT: case KEY_BACKSPACE: case KEY_UP:
                index = index == 0 ? last : index - 1;
                break;
            case KEY_RIGHT: case KEY_DOWN: case KEY_TAB:
                index = index == last ? 0 : index + 1;
                break;
            case KEY_ENTER: case KEY_LINE_FEED: case ' ': case '5':
                return index;
            default:
                break;
        }
    }
}

int RunChoiceScreen(const char *file_name, const char *screen_name) {
    ChoiceFile choice;
    PexFile *file = OpenResourceOrEnd(file_name);
    ReadChoiceFile(file, kListerChoices, choice);
    PexFclose(file);
    HostMenuFunction(PEX_MENU_SHOW_SCREEN, screen_name);
    return RunChoice(choice);
}

}  // namespace pellix
