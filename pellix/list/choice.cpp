// choice.cpp - the three-choice light-bar screen (ORDER.INI at start-up, NOMSG.INI when the
// list has nothing to show).
//
// The file has 12 lines: three labels (80-byte lines, printed with their line end), the
// attribute of a label that is not highlighted, that of the highlighted one, the column and row
// of each label, and the choice highlighted first (1 to 3; any other value counts as 1). A label
// is cut at column 80, and on row 24 its line end is left out: either would scroll the screen.
#include "pellix/list/choice.h"

#include <cstring>

#include "pellix/shared/rules.h"
#include "plugin/keyinput.h"
#include "plugin/row_text.h"

namespace pellix {

namespace {

constexpr int kChoices = 3;
constexpr int kLabelSize = 80;

struct ChoiceFile {
    char labels[kChoices][kLabelSize];
    int normal_attribute;
    int highlight_attribute;
    int column[kChoices];
    int row[kChoices];
    int first_choice; // 0 to 2
};

void ReadChoiceFile(const char *file_name, ChoiceFile &choice) {
    PexFile *file = OpenResourceOrEnd(file_name);
    for (auto &label : choice.labels) ReadTextLine(file, label, kLabelSize, LineEnd::Keep);
    choice.normal_attribute = ReadNumberLine(file);
    choice.highlight_attribute = ReadNumberLine(file);
    for (int i = 0; i < kChoices; ++i) {
        choice.column[i] = ReadNumberLine(file);
        choice.row[i] = ReadNumberLine(file);
    }
    const int first = ReadNumberLine(file);
    choice.first_choice = first >= 1 && first <= kChoices ? first - 1 : 0;
    PexFclose(file);
}

void DrawLabel(const ChoiceFile &choice, int index, int attribute) {
    const char *label = choice.labels[index];
    const size_t text = std::strcspn(label, "\n");
    HostSetColor(attribute);
    RowText at = StartRow(choice.column[index], choice.row[index]);
    PrintCut(at, label, text);
    if (label[text] == '\n' && choice.row[index] < kLastRow) HostPrintf("\n");
}

}  // namespace

int RunChoiceScreen(const char *file_name, const char *screen_name) {
    ChoiceFile choice;
    ReadChoiceFile(file_name, choice);
    HostMenuFunction(PEX_MENU_SHOW_SCREEN, screen_name);
    int index = choice.first_choice;
    for (;;) {
        DrawLabel(choice, index, choice.highlight_attribute);
        const int key = ReadKey() & 0xFF;
        DrawLabel(choice, index, choice.normal_attribute);
        switch (key) {
            case KEY_LEFT: case KEY_BACKSPACE: case KEY_UP:
                index = index == 0 ? kChoices - 1 : index - 1;
                break;
            case KEY_RIGHT: case KEY_DOWN: case KEY_TAB:
                index = index == kChoices - 1 ? 0 : index + 1;
                break;
            case KEY_ENTER: case KEY_LINE_FEED: case ' ': case '5':
                return index;
            default:
                break;
        }
    }
}

}  // namespace pellix
