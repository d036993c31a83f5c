// lister_system.h - small fixture systems for the lister's headless runs.
//
// A ListerSystem is a harness fixture with PELLIX.PEX installed, the lister's text resource files
// (ORDER.INI, NOMSG.INI, LISTER.INI, LISTER2.INI, LISTER3.INI, DATE.INI, READER.INI) in the
// PELLIX directory, a system.ini that names the areas the test adds, a users.ini with the sysop
// and the callers it adds, and JAM bases written with the host's message base library. Each list
// attribute of LISTER3.INI is distinct (kListAttr), so a test can tell every piece of a row by its
// colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace lister_test {

using harness::Cells;
using harness::kSysop;
using harness::Range;

inline constexpr const char *kPellixDir = "D:\\PB\\PEX\\PELLIX\\";

// LISTER3.INI line n is kListAttr[n].
inline constexpr int kListAttr[15] = {0,    0x02, 0x03, 0x04, 0x05, 0x06, 0x0E, 0x0D,
                                      0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6E, 0x6D};
// ORDER.INI / NOMSG.INI: labels at column 10, rows 10 to 12.
inline constexpr int kChoiceNormal = 0x03;
inline constexpr int kChoiceHighlight = 0x70;
inline constexpr int kChoiceColumn = 10;
inline constexpr int kChoiceRow[3] = {10, 11, 12};

struct Msg {
    std::string from = "Ann Able";
    std::string to = "All";
    std::string subject = "Hello";
    bool is_private = false;
    int day = 5, month = 11, year = 1995;
    std::string text;  // empty: "Text of SUBJECT" and a line end
};

struct Caller {
    std::string name;
    std::string alias;
    uint32_t flag_word = 2;
    int area = 1;
    int level = 10;
};

// A choice screen file (ORDER.INI, NOMSG.INI) with the given labels and first choice.
std::string ChoiceFile(const std::string &first, const std::string &second,
                       const std::string &third, const std::string &first_choice = "1");

// The text of a list row as the screen shows it (trailing blanks removed).
std::string RowText(long number, const std::string &from, const std::string &to,
                    const std::string &subject, int day, const std::string &month);

// The numbers listed on list rows 1 to 17 (screen rows 5 to 21), up to the first row without one.
std::vector<long> ListedNumbers(const harness::Screen &screen);
// The list row (1 to 17) whose number column has the light bar's attribute; 0 when none has.
int BarRow(const harness::Screen &screen);

class ListerSystem {
public:
    ListerSystem();

    harness::Fixture &fixture() { return fixture_; }

    // An area with an empty JAM base; `extra` holds more `key = value` lines of its section.
    void AddArea(int number, const std::string &name, const std::string &extra = "",
                 uint32_t first_number = 1);
    // A message group; `extra` holds more `key = value` lines of its section.
    void AddGroup(int number, const std::string &name, const std::string &extra = "");
    // Appends a message to an area's base; returns its number.
    uint32_t Post(int area, const Msg &msg);
    // `count` public messages "Subject N" from "Ann Able" to "All"; returns the first number.
    uint32_t PostMany(int area, int count);
    void AddCaller(const Caller &caller);

    // A text resource file of the PELLIX directory.
    void Resource(const std::string &name, const std::string &text);
    void RemoveResource(const std::string &name);
    // A host text screen ("__ORDER" -> D:\PB\TXTFILES\__ORDER.ASC).
    void TextScreen(const std::string &name, const std::string &text);

    struct RunRequest {
        std::string keys;
        std::vector<std::string> args;  // the lister's arguments
        std::string user;               // empty: the sysop
        std::vector<std::string> host_options;
        int node = 1;
    };
    harness::RunResult Run(const RunRequest &request);
    // The lister in area 1, the ascending order chosen with Enter, then `keys`.
    harness::RunResult RunList(const std::string &keys, const std::string &user = "",
                               std::vector<std::string> host_options = {});

private:
    void WriteSystemIni();
    void WriteUsersIni();

    harness::Fixture fixture_;
    std::string areas_ini_;
    std::vector<Caller> callers_;
};

}  // namespace lister_test
