// selector_system.h - small fixture systems for the headless runs of DOVEPICK.PEX and
// WRENPICK.PEX.
//
// A SelectorSystem is a harness fixture with both selectors installed, DOVEPICK.INI and
// WRENPICK.INI written from kIni (every colour distinct, so a test can tell every piece of the
// screen by its attribute), a system.ini that names the areas and groups a test adds, and a
// users.ini with the sysop and one caller, "Dan Doe", whose level, flags, current area and group
// the test sets. The host writes MESSAGES.PB and MGROUPS.PB from system.ini when a run starts.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace selector_test {

using harness::Cells;
using harness::Columns;
using harness::Range;

inline constexpr const char *kCaller = "Dan Doe";

// A separator row: 80 box characters 0xC4 as the screen shows them.
inline constexpr const char *kSeparatorLine =
    "────────────────────────────────────────"
    "────────────────────────────────────────";

// The colours of the fixture's INI files; none of them is a default of the selectors.
struct IniColours {
    int headerc = 0x4F, sepline = 0x02, number = 0x03, name = 0x06;
    int numberb = 112, namebar = 0x2E, botkeys = 0x3E, keydesc = 0x5B;
};
inline constexpr IniColours kIni;

// The selectors' own colours for a key that is missing.
inline constexpr IniColours kDefaults = {0x1F, 0x09, 0x0B, 0x07, 0x71, 0x70, 0x1E, 0x17};

struct Area {
    int number = 1;
    std::string name;
    std::string groups;      // "1,3", "all" or empty
    int read_level = 0;
    std::string read_flags;  // letters
};

struct Group {
    int number = 1;
    std::string name;
    int level = 0;
    std::string flags;
};

struct Caller {
    int level = 10;
    std::string flags;
    int area = 1;
    int group = 0;
};

// The INI file text of the fixture: every key with kIni's colours and these texts; a key whose
// name is in `left_out` is not written.
std::string IniText(const std::vector<std::string> &left_out = {});

// The entry numbers on list rows 3 to 22, up to the first row without one.
std::vector<long> ListedNumbers(const harness::Screen &screen);
// The screen row (3 to 22) that holds the light bar (NUMBERB at column 1); 0 when none does.
int BarRow(const harness::Screen &screen, int numberb = kIni.numberb);

class SelectorSystem {
public:
    SelectorSystem();

    harness::Fixture &fixture() { return fixture_; }

    void AddArea(const Area &area);
    // Areas first..last named "Area N", all in `groups`.
    void AddAreas(int first, int last, const std::string &groups = "");
    void AddGroup(const Group &group);
    void SetCaller(const Caller &caller);

    // DOVEPICK.INI or WRENPICK.INI in the plug-in directory.
    void Ini(const std::string &file, const std::string &text);
    void RemoveIni(const std::string &file);

    // Runs a selector ("dovepick", "wrenpick" and its arguments) as the caller.
    // `remote` makes the caller a remote one (the key script's remote keys need it).
    harness::RunResult Run(const std::vector<std::string> &command, const std::string &keys,
                           bool remote = false);

    // Where the caller was when the run ended, from users.ini; -1 when not found.
    int SavedArea() const;
    int SavedGroup() const;

private:
    void WriteSystemIni();
    void WriteUsersIni();

    harness::Fixture fixture_;
    std::string groups_ini_;
    std::string areas_ini_;
    Caller caller_;
};

}  // namespace selector_test
