// config.cpp - loading DOVEPICK.INI / WRENPICK.INI (plug-in directory), the banner shown while
// the texts are read, and the frame around the list. The frame's texts are cut at column 80,
// so that none of them wraps or, on the key help row 24, scrolls the screen.
//
// Colour keys are PC attributes converted with atoi; each is read into a cleared buffer of three
// digits and the terminator, so 112 arrives whole and a missing key takes its own default, never
// the value of the key read before it. Text keys are read into buffers of their own size; a
// missing one is empty. A missing file is the same as every key missing.
#include "selector/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/host.h"
#include "selector/variant.h"
#include "plugin/keyinput.h"
#include "plugin/row_text.h"

namespace selector {

namespace {

constexpr int kColourValueSize = 4;
constexpr int kHeaderColumn = 15;
constexpr int kEnterColumn = 43;
constexpr int kAbortColumn = 69;

constexpr char kLineRight = static_cast<char>(0xD9); // closes the line from the left
constexpr char kLineLeft = static_cast<char>(0xC0);  // opens the line to the right
constexpr char kBannerMark = static_cast<char>(0xFE);

struct ColourKey {
    const char *key;
    int SelectorConfig::*field;
    int fallback;
};

// In the order they are read. The defaults: white on blue header, light blue lines, light cyan
// numbers and light grey names, a light grey bar with blue number and black name, and a blue
// key help row with yellow key names.
constexpr ColourKey kColourKeys[] = {
    {"HEADERC", &SelectorConfig::header_colour, 0x1F},
    {"SEPLINE", &SelectorConfig::sepline_colour, 0x09},
    {"NUMBER", &SelectorConfig::number_colour, 0x0B},
    {"NAME", &SelectorConfig::name_colour, 0x07},
    {"NUMBERB", &SelectorConfig::numberb_colour, 0x71},
    {"NAMEBAR", &SelectorConfig::namebar_colour, 0x70},
    {"BOTKEYS", &SelectorConfig::botkeys_colour, 0x1E},
    {"KEYDESC", &SelectorConfig::keydesc_colour, 0x17},
};

int ReadColour(const char *path, const ColourKey &key) {
    char value[kColourValueSize] = {};
    if (HostReadIniValue(path, key.key, value, sizeof value) == 0) return key.fallback;
    return std::atoi(value);
}

void ReadText(const char *path, const char *key, char *buffer, int size) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (HostReadIniValue(path, key, buffer, size) == 0) buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

void PrintBanner() {
    HostPrintf("\x1b[0m\n\n");
    HostPrintf("%s %c Copyright (c) Bramlock\n", kVariant.banner_name, kBannerMark);
    HostPrintf("Compiled on %s at %s, gathering configuration ...", __DATE__, __TIME__);
}

// Prints a text after a few fixed characters, both cut at column 80.
void PrintAfter(RowText &at, const char *before, const char *text) {
    PrintCut(at, before);
    PrintCut(at, text);
}

// The blank key's label sits centred in the row-23 separator: corner, blank, key name, colon,
// description, blank, corner; from column 1 at the latest, cut at column 80.
void DrawSpaceLabel(const SelectorConfig &config) {
    const int width =
        static_cast<int>(std::strlen(config.space) + std::strlen(config.selgroup)) + 4;
    const int column = kScreenColumns / 2 - width / 2;
    RowText at = StartRow(column < 1 ? 1 : column, kSeparatorRow);
    const char corners[2] = {kLineRight, kLineLeft};
    PrintCut(at, &corners[0], 1);
    HostSetColor(config.botkeys_colour);
    PrintAfter(at, " ", config.space);
    HostSetColor(config.keydesc_colour);
    PrintAfter(at, ": ", config.selgroup);
    PrintCut(at, " ");
    HostSetColor(config.sepline_colour);
    PrintCut(at, &corners[1], 1);
}

// The key help on row 24: every text cut at column 80, where the next character would scroll
// the screen.
void DrawKeyHelp(const SelectorConfig &config) {
    HostGotoXY(1, kKeyHelpRow);
    HostSetColor(config.botkeys_colour);
    HostClearEol();
    RowText at = StartRow(1, kKeyHelpRow);
    PrintAfter(at, " ", config.cursors);
    HostSetColor(config.keydesc_colour);
    PrintAfter(at, ": ", config.scrollit);

    at = StartRow(kEnterColumn, kKeyHelpRow);
    HostSetColor(config.botkeys_colour);
    PrintCut(at, config.enter);
    HostSetColor(config.keydesc_colour);
    PrintAfter(at, ": ", config.chooseit);

    at = StartRow(kAbortColumn, kKeyHelpRow);
    PrintCut(at, "[");
    HostSetColor(config.botkeys_colour);
    PrintCut(at, "-");
    HostSetColor(config.keydesc_colour);
    PrintAfter(at, "] ", config.abort_text);
}

}  // namespace

void LoadConfig(SelectorConfig &config) {
    char path[160];
    std::snprintf(path, sizeof path, "%s%s", PexSysConfig()->plugin_dir, kVariant.ini_file);
    for (const ColourKey &key : kColourKeys) config.*key.field = ReadColour(path, key);
    PrintBanner();
    ReadText(path, "HEADER", config.header, kHeaderSize);
    ReadText(path, "SPACE", config.space, kSpaceSize);
    ReadText(path, "SELGROUP", config.selgroup, kSelGroupSize);
    ReadText(path, "CURSORS", config.cursors, kCursorsSize);
    ReadText(path, "SCROLLIT", config.scrollit, kScrollItSize);
    ReadText(path, "ENTER", config.enter, kEnterSize);
    ReadText(path, "CHOOSEIT", config.chooseit, kChooseItSize);
    ReadText(path, "ABORT", config.abort_text, kAbortSize);
    if (kGroupSelector) ReadText(path, "ALLGROUP", config.allgroup, kAllGroupSize);
}

void DrawSeparatorRow(const SelectorConfig &config, int row) {
    char line[kScreenColumns + 1];
    std::memset(line, 0xC4, kScreenColumns);
    line[kScreenColumns] = '\0';
    HostGotoXY(1, row);
    HostSetColor(config.sepline_colour);
    HostPrintf("%s", line);
}

void DrawFrame(const SelectorConfig &config) {
    ClearScreen();
    HostSetColor(config.header_colour);
    HostClearEol();
    RowText at = StartRow(kHeaderColumn, 1);
    PrintCut(at, config.header);

    DrawSeparatorRow(config, 2);
    DrawSeparatorRow(config, kSeparatorRow);
    DrawSpaceLabel(config);
    DrawKeyHelp(config);
}

}  // namespace selector
