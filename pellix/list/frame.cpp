// frame.cpp - the list frame from LISTER.INI and LISTER2.INI, read afresh at every drawing.
//
// LISTER.INI: lines 1 to 3 header and footer texts (120-byte lines, line ends removed, cut at
// column 80), line 4 the ANSI background of rows 1, 23 and 24, lines 5 to 7 the attributes that
// the marker characters "^", 0xF8 and "~" switch on inside those texts (the markers take no
// column).
// LISTER2.INI: lines 1 to 5 column titles, line 6 the area label, line 7 the fill character,
// line 8 the frame attribute, lines 9 to 13 the title attributes, 14 the label's, 15 the area
// name's.
#include "pellix/list/frame.h"

#include <cstring>

#include "pellix/shared/rules.h"
#include "plugin/keyinput.h"
#include "plugin/row_text.h"

namespace pellix {

namespace {

constexpr int kFrameTextSize = 120;
constexpr int kScreenColumns = 80;
// The area box is "[ label name ]" and ends in column 79; label and name share what is left.
constexpr int kBoxExtra = 5;
constexpr int kBoxRoom = kScreenColumns - 1 - kBoxExtra;

struct HeaderFile {
    char texts[3][kFrameTextSize]; // header, footer row 23, footer row 24
    int background;
    int marker_attributes[3]; // "^", 0xF8, "~"
};

struct TitleFile {
    char titles[5][kFrameTextSize];
    char area_label[kFrameTextSize];
    int fill_character;
    int frame_attribute;
    int title_attributes[5];
    int label_attribute;
    int name_attribute;
};

constexpr int kTitleColumns[5] = {1, 7, 26, 47, 74};

void ReadHeaderFile(HeaderFile &file_data) {
    std::memset(&file_data, 0, sizeof file_data);
    PexFile *file = OpenResourceOrEnd("LISTER.INI");
    for (auto &text : file_data.texts) ReadTextLine(file, text, kFrameTextSize, LineEnd::Remove);
    file_data.background = ReadNumberLine(file);
    for (int &attribute : file_data.marker_attributes) attribute = ReadNumberLine(file);
    PexFclose(file);
}

void ReadTitleFile(TitleFile &file_data) {
    std::memset(&file_data, 0, sizeof file_data);
    PexFile *file = OpenResourceOrEnd("LISTER2.INI");
    for (auto &title : file_data.titles) ReadTextLine(file, title, kFrameTextSize, LineEnd::Remove);
    ReadTextLine(file, file_data.area_label, kFrameTextSize, LineEnd::Remove);
    file_data.fill_character = ReadNumberLine(file);
    file_data.frame_attribute = ReadNumberLine(file);
    for (int &attribute : file_data.title_attributes) attribute = ReadNumberLine(file);
    file_data.label_attribute = ReadNumberLine(file);
    file_data.name_attribute = ReadNumberLine(file);
    PexFclose(file);
}

// Prints a header or footer text from column 1 of a row; the marker characters switch
// attributes, zero bytes (where line ends were) are passed over, and what would pass column 80
// is cut (on row 24 it would scroll the screen).
void PrintMarkedText(const HeaderFile &file_data, const char *text, int row) {
    RowText at = StartRow(1, row);
    int i = 0;
    while (i < kFrameTextSize) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '^' || ch == 0xF8 || ch == '~') {
            const int which = ch == '^' ? 0 : ch == 0xF8 ? 1 : 2;
            HostSetColor(file_data.marker_attributes[which]);
            ++i;
            continue;
        }
        if (ch == 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < kFrameTextSize && text[end] != '\0' && text[end] != '^' && text[end] != '~' &&
               static_cast<unsigned char>(text[end]) != 0xF8) {
            ++end;
        }
        PrintCut(at, text + i, static_cast<size_t>(end - i));
        i = end;
    }
}

void PrintFillRow(int row, const TitleFile &file_data) {
    char line[kScreenColumns + 1];
    std::memset(line, file_data.fill_character & 0xFF, kScreenColumns);
    line[kScreenColumns] = '\0';
    HostGotoXY(1, row);
    HostSetColor(file_data.frame_attribute);
    HostPrintf("%s", line);
}

void DrawHeaderAndFooters() {
    HeaderFile file_data;
    ReadHeaderFile(file_data);
    HostPrintf("\x1b[4%dm", file_data.background);
    HostClearEol();
    HostGotoXY(1, 23);
    HostClearEol();
    HostGotoXY(1, 24);
    HostClearEol();
    PrintMarkedText(file_data, file_data.texts[0], 1);
    PrintMarkedText(file_data, file_data.texts[1], 23);
    PrintMarkedText(file_data, file_data.texts[2], 24);
}

// The area box at the right end of row 2. Label and name longer than the row allows are cut,
// the name first, so that the box always starts at column 1 or later and ends in column 79.
void DrawAreaBox(const TitleFile &file_data, const PexAreaRecord &area) {
    const int label_length =
        static_cast<int>(strnlen(file_data.area_label, sizeof file_data.area_label));
    const int name_length = static_cast<int>(strnlen(area.name, sizeof area.name));
    const int label_shown = label_length < kBoxRoom ? label_length : kBoxRoom;
    const int name_room = kBoxRoom - label_shown;
    const int name_shown = name_length < name_room ? name_length : name_room;
    HostGotoXY(kScreenColumns - (label_shown + name_shown + kBoxExtra), 2);
    HostSetColor(file_data.frame_attribute);
    HostPrintf("[");
    HostSetColor(file_data.label_attribute);
    HostPrintf(" %.*s ", label_shown, file_data.area_label);
    HostSetColor(file_data.name_attribute);
    HostPrintf("%.*s", name_shown, area.name);
    HostSetColor(file_data.frame_attribute);
    HostPrintf(" ]");
}

void DrawTitles(ListerState &lister) {
    TitleFile file_data;
    ReadTitleFile(file_data);
    // A failed read leaves the name of the last area read in the box.
    HostReadMsgArea(CurrentArea(), lister.area);
    PrintFillRow(2, file_data);
    DrawAreaBox(file_data, *lister.area);
    for (int i = 0; i < 5; ++i) {
        HostGotoXY(kTitleColumns[i], 3);
        HostSetColor(file_data.title_attributes[i]);
        HostPrintf("%s", file_data.titles[i]);
    }
    PrintFillRow(4, file_data);
    PrintFillRow(22, file_data);
}

}  // namespace

void DrawFrame(ListerState &lister) {
    HostPrintf("\x1b[0m");
    ClearScreen();
    HostGotoXY(1, 1);
    DrawHeaderAndFooters();
    DrawTitles(lister);
}

}  // namespace pellix
