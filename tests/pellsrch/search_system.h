// search_system.h - small fixture systems for the search's headless runs.
//
// A SearchSystem is a harness fixture with PELLSRCH.PEX installed (also as __SEARCH.PEX, as
// `pexhost init` does), the search's text resource files SEARCH.INI, FIND.INI and FOUND.INI, the
// host text screens "__SEARCH" and "__FIND", area 1 with an empty JAM base, a users.ini (the
// harness's) with the sysop and the callers a test adds, and distinct attributes for the colour
// bytes 3, 6 and 7, so that a test can tell each piece of the search's texts by its colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace search_test {

using harness::kSysop;
inline constexpr const char *kPellixDir = "D:\\PB\\PEX\\PELLIX\\";
inline constexpr const char *kTagList = "D:\\PB\\PEX\\PELLIX\\TAG1.LST";

// The attributes of the colour bytes 3, 6 and 7.
inline constexpr int kColor3 = 0x0A;
inline constexpr int kColor6 = 0x0C;
inline constexpr int kColor7 = 0x0D;
// SEARCH.INI: the two labels at column 10 of rows 10 and 12.
inline constexpr int kLabelNormal = 0x07;
inline constexpr int kLabelHighlight = 0x70;
inline constexpr int kLabelColumn = 10;
inline constexpr int kLabelRow[2] = {10, 12};
// FOUND.INI's two lines.
inline constexpr const char *kFoundText = "found and tagged.";
inline constexpr const char *kNothingText = "Nothing found.";

struct Msg {
    std::string from = "Ann Able";
    std::string to = "All";
    std::string subject = "Hello";
    std::string text = "Just a text.";  // lines end in LF (stored with CR)
    bool is_private = false;
};

using Caller = harness::UserEntry;

// SEARCH.INI with the given first choice (line 9).
std::string SearchIni(const std::string &first_choice = "1");

class SearchSystem {
public:
    SearchSystem();

    harness::Fixture &fixture() { return fixture_; }

    // An area with an empty JAM base; `extra` holds more `key = value` lines of its section.
    void AddArea(int number, const std::string &name, const std::string &extra = "");
    // Appends a message to an area's base; returns its number.
    uint32_t Post(int area, const Msg &msg);
    // `count` public messages from "Ann Able" to "All"; the first and every `every`-th after it
    // hold `word` in their text.
    void PostMany(int area, int count, const std::string &word, int every);
    void AddCaller(const Caller &caller);

    // A text resource file of the PELLIX directory.
    void Resource(const std::string &name, const std::string &text);
    void RemoveResource(const std::string &name);

    struct RunRequest {
        std::string keys;
        std::vector<std::string> args;  // the search's arguments
        std::string user;               // empty: the sysop
        std::string program = "pellsrch";
    };
    harness::RunResult Run(const RunRequest &request);
    // A search of the text and the header (or of the header only): the choice, the typed
    // `word` (key script text, between its quotes), Enter; a snap at the result, then Enter.
    harness::RunResult Search(const std::string &word, bool text_too = true,
                              const std::string &user = "",
                              const std::vector<std::string> &args = {});

    // The node's tag list as it stands.
    std::string TagList() const;

private:
    void WriteSystemIni();
    void WriteUsersIni();

    harness::Fixture fixture_;
    std::string areas_ini_;
    std::vector<Caller> callers_;
};

// The tag list entries for these keys of area `area`, in order, as the file holds them (text
// mode: "1\r\n5\r\n1\r\n7\r\n").
std::string Entries(int area, const std::vector<uint32_t> &keys);

}  // namespace search_test
