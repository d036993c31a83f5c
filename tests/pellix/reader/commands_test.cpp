// commands_test.cpp - the reader's keys: leaving, the local-only Esc, keys without a command,
// the host functions, new message, delete with and without the right, previous and next
// message with the visibility rule, and the marked-walk mode.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/pellix/reader/reader_fixture.h"

namespace reader_test {
namespace {

using harness::RunResult;
using harness::Screen;

// The parameter is one key in the harness's key script: quoted text is a typed character, a bare
// word such as enter or esc names a special key.
class ReaderLeaveKey : public testing::TestWithParam<const char *> {};

TEST_P(ReaderLeaveKey, EndsTheReader) {
    ReaderSystem system;
    // Add({}) stores the default message and returns its number, which serves as the key to open.
    // The line "reader result 0" is logged by RDRTEST only after ShowMessage has returned, so
    // finding it proves that the key ended the reader.
    const RunResult run = system.Read(system.Add({}), GetParam());
    EXPECT_TRUE(run.Logged("reader result 0")) << GetParam();
    EXPECT_FALSE(run.Traced("script-end"));
}

// The doubled backslashes leave escapes such as \n and \x06 as plain text in the parameter. It is
// the key script that turns them into characters, not the C++ compiler.
INSTANTIATE_TEST_SUITE_P(Keys, ReaderLeaveKey,
                         testing::Values("\"-\"", "\"q\"", "\"Q\"", "enter", "\"\\n\"",
                                         "\"\\x06\"", "\"1\"", "\"/\"", "\"!\"", "\"*\"",
                                         "\".\"", "esc"));

TEST(ReaderKeys, EscAndPrintFromTheRemoteLineAreIgnored) {
    ReaderSystem system;
    // The first snap records the screen before the three remote keys and the second one after
    // them. The closing local esc then shows that the same key does end the reader when it comes
    // from the local side.
    const RunResult run = system.Read(system.Add({}), "snap remote esc \"p\" \"P\" snap local esc",
                                      {.remote = true});
    EXPECT_EQ(run.Snap(2).Text(), run.Snap(1).Text());
    // Two blank screens would also compare equal, so this checks that the message text, which
    // starts on row 5, is really there.
    EXPECT_EQ(run.Snap(2).Row(5), "Hello Bob.");
    EXPECT_TRUE(run.Logged("reader result 0"));
}

TEST(ReaderKeys, KeysWithoutACommandLeaveTheScreenAsItIs) {
    ReaderSystem system;
    // Forty lines are more than the 17 text rows (5 to 21) can hold, so a key that paged by
    // mistake would change the second snap.
    const RunResult run = system.Read(
        system.Add({.text = NumberedLines(40)}),
        "snap ins tab bksp \"e\" \"y\" \"3\" \"9\" \"5\" snap \"q\"");
    EXPECT_EQ(run.Snap(2).Text(), run.Snap(1).Text());
    // The attributes are compared as well because a redraw in other colours would leave the text
    // equal.
    EXPECT_EQ(run.Snap(2).attrs, run.Snap(1).attrs);
    EXPECT_TRUE(run.TraceStarting("menu").empty());
    EXPECT_TRUE(run.Logged("reader result 0"));
}

// One key and its expected effect: key and leave are pieces of key script, while traced is the
// complete trace line the host must write, with menu number and quoted data.
struct HostFunctionCase {
    const char *key;
    const char *traced;
    const char *leave;  // the keys that answer the host's own action
};

// GoogleTest prints a failing parameter through this operator; without it the struct would appear
// as a dump of raw bytes.
std::ostream &operator<<(std::ostream &out, const HostFunctionCase &c) { return out << c.key; }

class ReaderHostFunction : public testing::TestWithParam<HostFunctionCase> {};

TEST_P(ReaderHostFunction, RunsTheHostFunctionThenEnds) {
    ReaderSystem system;
    // The script holds the key under test and then only the answers to the host's action. No key
    // is left over for the reader, so the result line checked below shows that it ends by itself
    // once the host function returns. An empty leave adds just a trailing blank.
    const RunResult run =
        system.Read(system.Add({}), std::string(GetParam().key) + " " + GetParam().leave);
    EXPECT_TRUE(run.Traced(GetParam().traced)) << GetParam().key;
    EXPECT_TRUE(run.Logged("reader result 0"));
}

// An upload gives up at the path (Enter, Enter); offline mail, which the board has not set up,
// says so (Enter).
INSTANTIATE_TEST_SUITE_P(
    Keys, ReaderHostFunction,
    testing::Values(HostFunctionCase{"\"u\"", "menu 60 \"__UPLMSG\"", "enter enter"},
                    HostFunctionCase{"\"U\"", "menu 60 \"__UPLMSG\"", "enter enter"},
                    HostFunctionCase{"\"s\"", "menu 60 \"__SEARCH\"", ""},
                    HostFunctionCase{"\"S\"", "menu 60 \"__SEARCH\"", ""},
                    HostFunctionCase{"\"@\"", "menu 60 \"__RUNQWK\"", "enter"},
                    HostFunctionCase{"\";\"", "menu 60 \"__RUNQWK\"", "enter"},
                    HostFunctionCase{"\"?\"", "menu 5 \"__MLHELP\"", ""}));

// The area is used both to store the message and to run the reader, and its number must come back
// as the menu data: area 12 gives menu 27 "12".
struct NewMessageCase {
    const char *key;
    int area;
    const char *traced;
};

std::ostream &operator<<(std::ostream &out, const NewMessageCase &c) {
    return out << c.key << " in area " << c.area;
}

class ReaderNewMessage : public testing::TestWithParam<NewMessageCase> {};

TEST_P(ReaderNewMessage, PostsInTheCallersCurrentArea) {
    ReaderSystem system;
    const NewMessageCase &c = GetParam();
    const RunResult run = system.Read(system.Add({}, c.area), c.key, {.area = c.area});
    EXPECT_TRUE(run.Traced(c.traced)) << c.key;
    // The check above would still pass if a second menu function ran, so the count pins the run to
    // exactly one call.
    EXPECT_EQ(run.TraceStarting("menu").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReaderNewMessage,
                         testing::Values(NewMessageCase{"\"i\"", 12, "menu 27 \"12\""},
                                         NewMessageCase{"\"I\"", 1, "menu 27 \"1\""},
                                         NewMessageCase{"\"0\"", 12, "menu 27 \"12\""}));

// The callers are judged against the default message, from Alice to Bob: Alice is the sender, Bob
// the addressee, and Carol is neither.
struct DeleteCase {
    const char *user;  // "" = the sysop
    bool deleted;
};

std::ostream &operator<<(std::ostream &out, const DeleteCase &c) {
    return out << (*c.user != '\0' ? c.user : "the sysop");
}

class ReaderDelete : public testing::TestWithParam<DeleteCase> {};

TEST_P(ReaderDelete, OnlySysopSenderOrAddresseeDelete) {
    ReaderSystem system;
    // This first message only takes number 1, so the one being read gets number 2 and a delete
    // aimed at the wrong message shows in the trace.
    system.Add({});
    const uint32_t key = system.Add({.text = NumberedLines(40)});
    const RunResult run = system.Read(key, "del snap down snap", {.user = GetParam().user});
    const bool deleted = GetParam().deleted;
    EXPECT_EQ(run.Traced("delete area=1 number=2"), deleted);
    // Counting all delete lines catches what the exact match misses, namely a delete of some other
    // number or a second delete.
    EXPECT_EQ(run.TraceStarting("delete").size(), deleted ? 1u : 0u);
    if (deleted) {
        EXPECT_TRUE(run.Logged("reader result 0"));
        // A blank screen is 24 empty rows with a newline each, hence the string of 24 newlines.
        EXPECT_EQ(run.End().Text(), std::string(24, '\n'));
        return;
    }
    // Without the right the screen stays cleared; the next down key draws only the window
    // and the separator below it.
    EXPECT_EQ(run.Snap(1).Text(), std::string(24, '\n'));
    const Screen &paged = run.Snap(2);
    // Rows 1 to 4 hold the header and rows 23 and 24 lie below the separator. They stay blank
    // because paging redraws only the text window.
    for (int row : {1, 2, 3, 4, 23, 24}) EXPECT_EQ(paged.Row(row), "") << "row " << row;
    EXPECT_EQ(paged.Row(5), "Line 16");
    EXPECT_EQ(paged.Row(21), "Line 32");
    EXPECT_EQ(paged.Row(22), SeparatorRow());
}

INSTANTIATE_TEST_SUITE_P(Callers, ReaderDelete,
                         testing::Values(DeleteCase{"Alice", true}, DeleteCase{"Bob", true},
                                         DeleteCase{"", true},
                                         DeleteCase{"Carol", false}));

TEST(ReaderDelete, TheAliasGivesNoDeleteRight) {
    ReaderSystem system;
    // Carol is not the sender, and the message is addressed to her alias rather than to her name.
    // Being private, it would be hidden from her if the alias did not count for reading.
    const uint32_t key =
        system.Add({.from = "Alice", .to = "Dove", .jam_attributes = jam::kPrivate});
    const RunResult run = system.Read(key, "snap del snap \"q\"", {.user = "Carol"});
    EXPECT_EQ(Columns(run.Snap(1).Row(2), 1, 8), "To: Dove");  // her alias lets her see it
    // The refused delete has still cleared the screen, and the reader goes on waiting for keys,
    // which is why the script needs the final q.
    EXPECT_EQ(run.Snap(2).Text(), std::string(24, '\n'));
    EXPECT_TRUE(run.TraceStarting("delete").empty());
    EXPECT_TRUE(run.Logged("reader result 0"));
}

// The number line "Msg: reply number [key]" names the message on screen.
std::string NumberLine(const Screen &screen) { return Columns(screen.Row(2), 56); }

// In shown, the first number is the reply link, which is 0 because none of the messages has one.
// After it come the message number and, in brackets, the key, as in "Msg: 0 4 [4]".
struct StepCase {
    const char *user;  // "" = the sysop
    uint32_t start;
    const char *keys;
    const char *shown;  // the number line after the keys
};

std::ostream &operator<<(std::ostream &out, const StepCase &c) {
    return out << (*c.user != '\0' ? c.user : "the sysop") << " from " << c.start << ": "
               << c.keys;
}

class ReaderStep : public testing::TestWithParam<StepCase> {};

// Messages: 1 public, 2 and 3 private between Alice and Bob, 4 public, 5 private to Carol.
TEST_P(ReaderStep, PassesOverMessagesTheCallerMayNotSee) {
    ReaderSystem system;
    // The order of these calls fixes the numbers 1 to 5 that the cases below start from and
    // expect, so a message inserted between them would shift the whole table.
    system.Add({.from = "Alice", .to = "All", .text = "one\n"});
    system.Add({.from = "Alice", .to = "Bob", .text = "two\n", .jam_attributes = jam::kPrivate});
    system.Add({.from = "Bob", .to = "Alice", .text = "three\n", .jam_attributes = jam::kPrivate});
    system.Add({.from = "Dave", .to = "All", .text = "four\n"});
    system.Add({.from = "Dave", .to = "Carol", .text = "five\n", .jam_attributes = jam::kPrivate});
    const StepCase &c = GetParam();
    // The snap comes after all steps, so only the final position is checked. The added q is needed
    // because a step, even one that finds nothing, leaves the reader running.
    const RunResult run =
        system.Read(c.start, std::string(c.keys) + " snap \"q\"", {.user = c.user});
    EXPECT_EQ(NumberLine(run.Snap(1)), c.shown) << c.keys;
    EXPECT_TRUE(run.Logged("reader result 0"));
}

// Carol going right from 1 skips 2 and 3, which are private between Alice and Bob, and lands on 4.
// In Eve's last case the first right reaches 4, the second finds only the private 5 and stays, and
// left passes over 3 and 2 back to 1. The sysop sees them all and steps 3, 2, 1.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReaderStep,
    testing::Values(StepCase{"Carol", 1, "right", "Msg: 0 4 [4]"},
                    StepCase{"Carol", 1, "\">\"", "Msg: 0 4 [4]"},
                    StepCase{"Carol", 4, "left", "Msg: 0 1 [1]"},
                    StepCase{"Carol", 4, "\"<\"", "Msg: 0 1 [1]"},
                    StepCase{"Carol", 4, "right", "Msg: 0 5 [5]"},
                    StepCase{"Bob", 1, "right", "Msg: 0 2 [2]"},
                    StepCase{"", 3, "left left", "Msg: 0 1 [1]"},
                    // Nothing further in that direction: the message shown before stays.
                    StepCase{"Carol", 5, "right", "Msg: 0 5 [5]"},
                    StepCase{"Carol", 1, "left", "Msg: 0 1 [1]"},
                    // Only messages the caller may not see follow: the search ends all the same.
                    StepCase{"Eve", 4, "right", "Msg: 0 4 [4]"},
                    StepCase{"Eve", 1, "right right left", "Msg: 0 1 [1]"}));

TEST(ReaderStep, NextMessageShowsItsTextFromTheTop) {
    ReaderSystem system;
    system.Add({.text = NumberedLines(40)});
    system.Add({.from = "Dave", .text = "second\n"});
    const RunResult run = system.Read(1, "down right snap");
    EXPECT_EQ(Columns(run.Snap(1).Row(1), 1, 10), "From: Dave");
    EXPECT_EQ(run.Snap(1).Row(5), "second");
    // A blank row 6 shows that no line of the longer first message is left under the one-line
    // text.
    EXPECT_EQ(run.Snap(1).Row(6), "");
}

class ReaderMarkedWalk : public testing::TestWithParam<const char *> {};

TEST_P(ReaderMarkedWalk, LeftAndRightEndTheReader) {
    ReaderSystem system;
    system.Add({.text = "one\n"});
    system.Add({.text = "two\n"});
    system.Add({.text = "three\n"});
    // Starting in the middle of three messages gives both directions a neighbour, so the reader
    // cannot be ending merely because there is nowhere to go. Mode 1 reaches ShowMessage through
    // RDRTEST's third argument.
    const RunResult run = system.Read(2, GetParam(), {.mode = 1});
    EXPECT_TRUE(run.Logged("reader result 0")) << GetParam();
    // The text of message 2 is still on screen at the end, so neither neighbour was drawn before
    // the reader returned.
    EXPECT_EQ(run.End().Row(5), "two");
}

INSTANTIATE_TEST_SUITE_P(Keys, ReaderMarkedWalk,
                         testing::Values("right", "left", "\">\"", "\"<\""));

TEST(ReaderMarkedWalk, PagesLikeTheListMode) {
    ReaderSystem system;
    const uint32_t key = system.Add({.text = NumberedLines(40)});
    const RunResult run = system.Read(key, "down snap", {.mode = 1});
    EXPECT_EQ(run.Snap(1).Row(5), "Line 16");
}

}  // namespace
}  // namespace reader_test
