// reader_fixture.h - small fixture systems for the reader's tests.
//
// A ReaderSystem is a harness fixture with five areas (1 "General", 2 with a name of 77
// characters, 3 "Sysops" with read level 100, 12 "Netmail", 13 "Trading Post" in group 2 with
// write level 20), callers of level 10 (Alice, Bob, Carol with the alias Dove, Dave, Eve)
// besides the sysop Sam Sysop, the reader's READER.INI and DATE.INI in the PELLIX directory,
// and RDRTEST.PEX installed; messages are appended to the areas' JAM bases before a run. Read()
// runs the reader headless on one message and returns what the run left (screens by snap,
// trace, log).
//
//   ReaderSystem system;
//   uint32_t key = system.Add({.text = NumberedLines(40)});
//   harness::RunResult run = system.Read(key, "snap down snap");
//   EXPECT_EQ(run.Snap(2).Row(5), "Line 16");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/harness.h"

namespace reader_test {

// The attributes of the fixture's READER.INI, by line; all different, so a test can tell them
// apart.
enum Attr : int {
    kHeaderLabel = 0x03,
    kSender = 0x0E,
    kAddressee = 0x0A,
    kSubject = 0x0B,
    kAddress = 0x0D,
    kHeaderValue = 0x0F,
    kTitleLabel = 0x0C,
    kAreaName = 0x09,
    kSeparator = 0x01,
    kText = 0x07,
    kQuote = 0x02,
    kFooter = 0x1F,
    kFooterF8 = 0x4E,
    kFooterTilde = 0x1E
};

// The 27 lines of the fixture's READER.INI (index 0 = line 1).
std::vector<std::string> DefaultReaderIni();

struct TestMessage {
    std::string from = "Alice";
    std::string to = "Bob";
    std::string subject = "Hello";
    std::string text = "Hello Bob.\n";
    uint32_t jam_attributes = 0;  // jam::Attribute bits
    int year = 2023, month = 11, day = 14;
    msgbase::Address orig{2, 280, 5, 0};
    msgbase::Address dest{};
    uint32_t reply_to = 0;
};

// "Line 01\nLine 02\n..." up to count rows.
std::string NumberedLines(int count);

struct ReadOptions {
    int area = 1;
    int mode = 0;
    std::string user;  // the caller; empty = the sysop "Sam Sysop"
    bool remote = false;
};

class ReaderSystem {
public:
    ReaderSystem();

    // Appends a message to an area's base; its number, which is also its key.
    uint32_t Add(const TestMessage &message, int area = 1);
    void SetReaderIni(const std::vector<std::string> &lines) const;
    harness::RunResult Read(uint32_t key, const std::string &keys,
                            const ReadOptions &options = {}) const;

    harness::Fixture fixture;
};

// The characters of a screen row (UTF-8) from a column on, count columns (or to its end).
std::string Columns(const std::string &row, int column, int count = 80);
// 80 separator characters, as a screen row shows them.
std::string SeparatorRow();

}  // namespace reader_test
