// The INI reader: lines into sections and entries, and the value service plug-ins call.
#include "pexhost/config/ini.h"

#include <gtest/gtest.h>

#include <cstring>

namespace config {
namespace {

// Feeds INI text through the reader in two ways. ParseIni is checked on what it builds: a list of
// sections with their entries, each with the number of its line, and a separate list of problems.
// FindIniValue and CopyIniValue are checked on raw text, where one key is looked up across the
// sections and comes back as an optional string or is copied into a caller's fixed buffer. The
// tests share no state; the larger tables run one row per pass, with the row's input shown in a
// failure.
struct ValueCase {
    const char *line;  // one entry line
    const char *key;
    const char *value;  // nullptr: no entry
};

TEST(Ini, EntryLines) {
    const ValueCase cases[] = {
        {"name=Pell", "name", "Pell"},
        {"  name   =   Pell BBS  \t", "name", "Pell BBS"},
        {"name = a = b", "name", "a = b"},
        {"name =", "name", ""},
        {"name = \"  kept  \"", "name", "  kept  "},
        {"name = \"\"", "name", ""},
        {"name = \"only one", "name", "\"only one"},
        {"name = say \"hi\"", "name", "say \"hi\""},
        {"name = x\r", "name", "x"},
        {"HEADER = \x1b[0;1;33mAreas \xC4\xC4", "header", "\x1b[0;1;33mAreas \xC4\xC4"},
        {"; name = commented", "name", nullptr},
        {"  # name = commented", "name", nullptr},
        {"= no key", "", nullptr},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.line);
        // The line goes under a header of its own, so its entry lands in sections[1]. Section 0
        // holds what stands before the first header and exists even when that is nothing, hence
        // the count of two.
        IniText ini = ParseIni(std::string("[s]\n") + c.line + "\n");
        ASSERT_EQ(ini.sections.size(), 2u);
        if (c.value == nullptr) {
            EXPECT_TRUE(ini.sections[1].entries.empty());
            continue;
        }
        ASSERT_EQ(ini.sections[1].entries.size(), 1u);
        EXPECT_TRUE(common::EqualNoCase(ini.sections[1].entries[0].key, c.key));
        EXPECT_EQ(ini.sections[1].entries[0].value, c.value);
        EXPECT_TRUE(ini.problems.empty());
    }
}

TEST(Ini, SectionsLinesAndProblems) {
    IniText ini = ParseIni(
        "top = 1\r\n\r\n[ Area 3 ]\r\nname = A\r\nno equals sign\r\n[broken\r\n"
        "[system]\nsysop = S\n\x1A[after] ignored\n");
    ASSERT_EQ(ini.sections.size(), 3u);
    EXPECT_EQ(ini.sections[0].line, 0);
    ASSERT_EQ(ini.sections[0].entries.size(), 1u);
    EXPECT_EQ(ini.sections[0].entries[0].line, 1);
    EXPECT_EQ(ini.sections[1].name, "Area 3");
    EXPECT_EQ(ini.sections[1].line, 3);
    EXPECT_EQ(ini.sections[1].entries[0].line, 4);
    EXPECT_EQ(ini.sections[2].name, "system");
    EXPECT_EQ(ini.sections[2].entries[0].line, 8);
    ASSERT_EQ(ini.problems.size(), 2u);
    EXPECT_EQ(ini.problems[0].line, 5);
    EXPECT_EQ(ini.problems[1].line, 6);
}

TEST(Ini, FindValueFirstMatchInAnySectionIgnoringCase) {
    const std::string text = "before = 0\n[one]\nColor = 14\n[two]\ncolor = 15\nheader = H\n";
    EXPECT_EQ(FindIniValue(text, "COLOR"), "14");
    EXPECT_EQ(FindIniValue(text, "Header"), "H");
    EXPECT_EQ(FindIniValue(text, "before"), "0");
    EXPECT_EQ(FindIniValue(text, "missing"), std::nullopt);
    EXPECT_EQ(FindIniValue(text, "colo"), std::nullopt);
}

TEST(Ini, CopyValueCutsToTheBuffer) {
    struct Case {
        int size;
        bool found;
        const char *expect;
    };
    const std::string text = "[x]\nNUMBER = 112\n";
    // The size includes the terminating zero: size 3 leaves room for "11", size 4 just fits "112",
    // and size 1 holds the terminator alone. A value cut short still counts as found.
    const Case cases[] = {{3, true, "11"}, {4, true, "112"}, {10, true, "112"}, {1, true, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(CopyIniValue(text, "number", buffer, c.size), c.found);
        EXPECT_STREQ(buffer, c.expect);
        EXPECT_EQ(buffer[c.size], '#');  // nothing written past the buffer
    }
}

TEST(Ini, CopyValueSizeZeroWritesNothingAndMissingKeyClearsBuffer) {
    const std::string text = "NUMBER = 7\n";
    char buffer[4] = {'#', '#', '#', '#'};
    // With a size of zero or less there is no room even for a terminator, so the buffer stays as
    // it was, yet the result still says that the key exists.
    EXPECT_TRUE(CopyIniValue(text, "NUMBER", buffer, 0));
    EXPECT_TRUE(CopyIniValue(text, "NUMBER", buffer, -5));
    EXPECT_EQ(buffer[0], '#');
    // A colour buffer shared by several keys must not keep the last key's value.
    ASSERT_TRUE(CopyIniValue(text, "NUMBER", buffer, 3));
    EXPECT_FALSE(CopyIniValue(text, "NAME", buffer, 3));
    EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace config
