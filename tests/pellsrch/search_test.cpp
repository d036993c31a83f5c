// search_test.cpp - what the search finds and enters into the tag list: the header line, the
// text anywhere in a message of any length, letter case, the visibility rule, the area it
// searches, what the tag list held before, the count.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "pexhost/codepage/cp437.h"
#include "tests/pellsrch/search_system.h"

namespace search_test {
namespace {

// The result row: two line feeds after the start text on row 1.
constexpr int kResultRow = 3;

class Search : public ::testing::Test {
protected:
    SearchSystem system_;
};

TEST_F(Search, HeaderOnlyFindsTheHeaderLineAndNeverTheText) {
    const uint32_t to_field = system_.Post(1, {.to = "Harbour Master"});
    system_.Post(1, {.text = "The harbour is full."});
    const uint32_t subject = system_.Post(1, {.subject = "New HARBOUR lights"});
    const uint32_t from_field = system_.Post(1, {.from = "Harbourview Hal"});
    system_.Search("harbour", false);
    EXPECT_EQ(system_.TagList(), Entries(1, {to_field, subject, from_field}));
}

TEST_F(Search, TheHeaderLineJoinsItsFieldsWithOneBlank) {
    const uint32_t joined = system_.Post(1, {.from = "Ann Able", .to = "Bob Brown",
                                             .subject = "Tides"});
    system_.Post(1, {.from = "Cid Cole", .to = "All", .subject = "Other"});
    struct {
        const char *word;
        std::string entries;
    } cases[] = {
        {"able bob", Entries(1, {joined})},  // the sender's last word, the addressee's first
        {"brown tides", Entries(1, {joined})},
        {"ann able bob brown tides", Entries(1, {joined})},
        {"able  bob", ""},
        {"ablebob", ""},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(system_.fixture().HostPath(kTagList));
        system_.Search(c.word, false);
        EXPECT_EQ(system_.TagList(), c.entries) << c.word;
    }
}

TEST_F(Search, ATextEqualToTheSearchTextIsAHitAShorterOneNever) {
    const uint32_t equal = system_.Post(1, {.subject = "One", .text = "Lighthouse"});
    system_.Post(1, {.subject = "Two", .text = "Lighthous"});
    system_.Post(1, {.subject = "Three", .text = "ighthouse"});
    const uint32_t longer = system_.Post(1, {.subject = "Four", .text = "the lighthouse."});
    system_.Search("lighthouse");
    EXPECT_EQ(system_.TagList(), Entries(1, {equal, longer}));
}

TEST_F(Search, AMessageCountsOnceWhenTextAndHeaderBothHoldIt) {
    const uint32_t both = system_.Post(1, {.subject = "Fog horn", .text = "The fog horn again."});
    const harness::RunResult run = system_.Search("fog horn");
    EXPECT_EQ(system_.TagList(), Entries(1, {both}));
    EXPECT_EQ(run.Snap(1).Row(kResultRow), std::string("1 ") + kFoundText);
}

// The text is read in pieces of the 4000-byte buffer: a hit anywhere, also across the bounds of
// the pieces, is found.
TEST_F(Search, AHitAnywhereInALongTextIsFound) {
    const std::string word = "LANTERN";
    std::vector<uint32_t> hits;
    for (size_t at : {size_t{3990}, size_t{3994}, size_t{3995}, size_t{3998}, size_t{3999},
                      size_t{4000}, size_t{7970}, size_t{7975}, size_t{50000}}) {
        std::string text(at, 'x');
        text += word + std::string(100, 'y');
        hits.push_back(system_.Post(1, {.subject = "At " + std::to_string(at), .text = text}));
    }
    std::string at_the_end(20000, 'x');
    hits.push_back(system_.Post(1, {.subject = "End", .text = at_the_end + word}));
    system_.Post(1, {.subject = "None", .text = std::string(30000, 'x') + "LANTER"});
    system_.Search("lantern");
    EXPECT_EQ(system_.TagList(), Entries(1, hits));
}

TEST_F(Search, LetterCaseIsIgnoredAlsoForCp437Letters) {
    // In CP437: u umlaut 0x81 / 0x9A, e acute 0x82 / 0x90, a umlaut 0x84 / 0x8E.
    const uint32_t small = system_.Post(1, {.text = "Weiter s\x81" "dlich der Mole."});
    const uint32_t capital = system_.Post(1, {.text = "WEITER S\x9A" "DLICH"});
    system_.Post(1, {.text = "weiter sudlich"});
    const uint32_t acute = system_.Post(1, {.subject = "Caf\x82 at the quay"});
    const uint32_t umlaut = system_.Post(1, {.from = "J\x8E" "ger", .text = "j\x84ger"});
    system_.Search("s\\x81dlich");
    EXPECT_EQ(system_.TagList(), Entries(1, {small, capital}));
    std::filesystem::remove(system_.fixture().HostPath(kTagList));
    system_.Search("CAF\\x90");
    EXPECT_EQ(system_.TagList(), Entries(1, {acute}));
    std::filesystem::remove(system_.fixture().HostPath(kTagList));
    system_.Search("j\\x84ger", false);
    EXPECT_EQ(system_.TagList(), Entries(1, {umlaut}));
    // Typed as UTF-8 at the console, the search text arrives in CP437 (Ü is 0x9A).
    std::filesystem::remove(system_.fixture().HostPath(kTagList));
    system_.Search("S\u00fcdlich");
    EXPECT_EQ(system_.TagList(), Entries(1, {small, capital}));
}

// The classes the search takes from the host's comparison are the host's letter case rule
// (codepage::Cp437Upper): every CP437 letter pair it knows is one letter, and no other byte is.
TEST_F(Search, EveryLetterPairOfTheHostsCaseRuleIsOneLetter) {
    std::string lower, upper, typed;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const uint8_t capital = codepage::Cp437Upper(static_cast<uint8_t>(byte));
        if (capital == byte) continue;
        lower += static_cast<char>(byte);
        upper += static_cast<char>(capital);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", capital);
        typed += escaped;
    }
    ASSERT_GE(lower.size(), 8u);
    ASSERT_LE(lower.size(), 29u) << "the search text's length";
    const uint32_t small = system_.Post(1, {.subject = "Small", .text = "x" + lower + "x"});
    const uint32_t capital = system_.Post(1, {.subject = "Capital", .text = upper});
    std::string other = lower;
    other[0] = '\x83';  // a with circumflex: CP437 has no capital of it
    system_.Post(1, {.subject = "Other", .text = other});
    system_.Search(typed);
    EXPECT_EQ(system_.TagList(), Entries(1, {small, capital}));
}

// The search looks through the text a caller's terminal is given, as the reader shows it: what
// the safe-terminal filter drops is not searched (and no longer splits a word), what it keeps
// is searched byte by byte, a kept colour change inside a word included.
TEST_F(Search, TheTextSearchedIsTheTextACallerIsShown) {
    const uint32_t bell = system_.Post(1, {.subject = "One", .text = "The light\x07house."});
    const uint32_t request = system_.Post(1, {.subject = "Two", .text = "light\x1b[6nhouse"});
    system_.Post(1, {.subject = "Three", .text = "\x1b]2;lighthouse\x07Only a title."});
    const uint32_t coloured =
        system_.Post(1, {.subject = "Four", .text = "\x1b[1;33mLIGHTHOUSE\x1b[0m"});
    system_.Post(1, {.subject = "Five", .text = "light\x1b[1mhouse"});
    const uint32_t after = system_.Post(1, {.subject = "Six", .text = "\x1b]0;x\nlighthouse"});
    system_.Search("lighthouse");
    EXPECT_EQ(system_.TagList(), Entries(1, {bell, request, coloured, after}));
}

TEST_F(Search, APrivateMessageOfOthersIsNeverCountedNorEntered) {
    system_.AddCaller({.name = "Ann Able", .alias = "Annie"});
    system_.AddCaller({.name = "Cid Cole"});
    const uint32_t to_ann = system_.Post(1, {.from = "Bob", .to = "Ann Able",
                                             .text = "secret plan", .is_private = true});
    const uint32_t to_annie = system_.Post(1, {.from = "Bob", .to = "Annie",
                                               .text = "secret plan", .is_private = true});
    const uint32_t from_ann = system_.Post(1, {.from = "ANN ABLE", .to = "Bob",
                                               .text = "secret plan", .is_private = true});
    const uint32_t others = system_.Post(1, {.from = "Bob", .to = "Cid Cole",
                                             .text = "secret plan", .is_private = true});
    const uint32_t open = system_.Post(1, {.from = "Bob", .to = "All", .text = "secret plan"});
    struct {
        const char *user;
        std::string entries;
        const char *result;
    } cases[] = {
        {"Ann Able", Entries(1, {to_ann, to_annie, from_ann, open}), "4 found and tagged."},
        {"Cid Cole", Entries(1, {others, open}), "2 found and tagged."},
        {kSysop, Entries(1, {to_ann, to_annie, from_ann, others, open}), "5 found and tagged."},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(system_.fixture().HostPath(kTagList));
        const harness::RunResult run = system_.Search("secret", true, c.user);
        EXPECT_EQ(system_.TagList(), c.entries) << c.user;
        EXPECT_EQ(run.Snap(1).Row(kResultRow), c.result) << c.user;
    }
}

TEST_F(Search, ThreeHitsFollowTheEntriesAlreadyThere) {
    system_.Post(1, {.text = "nothing"});
    const uint32_t a = system_.Post(1, {.text = "a buoy"});
    const uint32_t b = system_.Post(1, {.text = "two buoys"});
    system_.Post(1, {.text = "nothing"});
    const uint32_t c = system_.Post(1, {.subject = "Buoy"});
    system_.fixture().WriteFile(kTagList, "3\n17\n1\n2\n");
    const harness::RunResult run = system_.Search("buoy");
    EXPECT_EQ(system_.TagList(), "3\n17\n1\n2\n" + Entries(1, {a, b, c}));
    const harness::Screen &result = run.Snap(1);
    EXPECT_EQ(result.Row(kResultRow), std::string("3 ") + kFoundText);
    EXPECT_EQ(result.Attribute(1, kResultRow), kColor3);
    EXPECT_EQ(result.Attribute(3, kResultRow), kColor7);
    // A second search enters its hits again.
    system_.Search("buoy");
    EXPECT_EQ(system_.TagList(), "3\n17\n1\n2\n" + Entries(1, {a, b, c, a, b, c}));
}

TEST_F(Search, AnEmptyAreaShowsTheNoHitTextAndLeavesTheTagList) {
    system_.fixture().WriteFile(kTagList, "4\n9\n");
    const harness::RunResult run = system_.Search("anything");
    const harness::Screen &result = run.Snap(1);
    EXPECT_EQ(result.Row(1), "'ANYTHING' ...") << "no spinner turn";
    EXPECT_EQ(result.Row(kResultRow), kNothingText);
    EXPECT_EQ(result.Attribute(1, kResultRow), kColor6);
    EXPECT_EQ(system_.TagList(), "4\n9\n");
}

// argv[0] is the plug-in's name: an argument count of 11 is ten words after it.
TEST_F(Search, WithAnArgumentCountOf11TheEleventhArgumentNamesTheArea) {
    system_.AddArea(2, "Second");
    system_.AddArea(3, "Third");
    const uint32_t in_one = system_.Post(1, {.text = "tide"});
    const uint32_t in_two = system_.Post(2, {.text = "tide"});
    system_.Post(3, {.text = "tide"});
    const std::vector<std::string> nine = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    std::vector<std::string> ten = nine;
    ten.push_back("2");
    std::vector<std::string> eleven = ten;
    eleven.push_back("3");
    struct {
        const char *name;
        std::vector<std::string> args;
        std::string entries;
    } cases[] = {
        {"count 11", ten, Entries(2, {in_two})},
        {"count 12", eleven, Entries(2, {in_two})},
        {"count 10: the current area", nine, Entries(1, {in_one})},
        {"count 1: the current area", {}, Entries(1, {in_one})},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(system_.fixture().HostPath(kTagList));
        system_.Search("tide", true, "", c.args);
        EXPECT_EQ(system_.TagList(), c.entries) << c.name;
    }
}

TEST_F(Search, ACountAbove32767IsShownInFull) {
    system_.PostMany(1, 33000, "net", 1);
    const harness::RunResult run = system_.Search("net");
    EXPECT_EQ(run.Snap(1).Row(kResultRow), std::string("33000 ") + kFoundText);
}

}  // namespace
}  // namespace search_test
