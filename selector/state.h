// state.h - the selector's run state: its colours and texts, the list and the list view.
//
// Config: the eight colours and the texts of the selector's INI file, each text in a buffer of
// the size it is read with. List: two parallel tables allocated through the host at start, the
// entry names (kNameSize bytes each) and the entry numbers (the 1-based record position in the
// host's file; 0 for the all-groups entry of the group selector). The tables hold the listed
// entries in file order, then the group selector's all-groups entry, then one end marker that is
// never shown. View: the entry under the light bar and the page shown; page p shows entries
// 20p to 20p + 19 on screen rows 3 to 22.
#pragma once

#include <cstdint>

namespace selector {

inline constexpr int kNameSize = 82;
inline constexpr int kRowsPerPage = 20;
inline constexpr int kFirstListRow = 3;
inline constexpr int kSeparatorRow = 23;
inline constexpr int kKeyHelpRow = 24;
inline constexpr int kScreenColumns = 80;

// Value buffer sizes of the INI texts.
inline constexpr int kHeaderSize = 80;
inline constexpr int kSpaceSize = 10;
inline constexpr int kSelGroupSize = 40;
inline constexpr int kCursorsSize = 50;
inline constexpr int kScrollItSize = 50;
inline constexpr int kEnterSize = 10;
inline constexpr int kChooseItSize = 30;
inline constexpr int kAbortSize = 10;
inline constexpr int kAllGroupSize = 20;

struct SelectorConfig {
    int header_colour;  // HEADERC: row 1
    int sepline_colour; // SEPLINE: rows 2 and 23, the label's corners
    int number_colour;  // NUMBER: number column; rows are cleared in it
    int name_colour;    // NAME: name column
    int numberb_colour; // NUMBERB: light-bar row from column 1, its number
    int namebar_colour; // NAMEBAR: light-bar row, its name
    int botkeys_colour; // BOTKEYS: row 24's background, key names, the number prompt
    int keydesc_colour; // KEYDESC: key descriptions, the abort help's brackets
    char header[kHeaderSize];
    char space[kSpaceSize];
    char selgroup[kSelGroupSize];
    char cursors[kCursorsSize];
    char scrollit[kScrollItSize];
    char enter[kEnterSize];
    char chooseit[kChooseItSize];
    char abort_text[kAbortSize];
    char allgroup[kAllGroupSize]; // group selector only
};

struct SelectorList {
    char *names;       // entry i at names + i * kNameSize
    uint16_t *numbers; // entry i's number
    int listed;        // entries taken from the host's file
    int shown;         // listed entries and the all-groups entry: what the pages show
};

struct ListView {
    int bar;  // index of the entry under the light bar
    int page; // from 0
};

struct SelectorState {
    SelectorConfig config;
    SelectorList list;
    ListView view;
};

inline char *EntryName(const SelectorList &list, int index) {
    return list.names + static_cast<long>(index) * kNameSize;
}

}  // namespace selector
