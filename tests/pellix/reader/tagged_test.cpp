// tagged_test.cpp - the reader's tag list commands: "$" tags the message shown (text on row 24),
// reset, the marked walk inside a reader (nested walks and their limit), export and print; the
// ways the plug-in ends when TAG.INI or the tag list cannot be opened.
//
// RDRTEST.PEX runs the reader alone and leaves the tag list as the test wrote it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/pellix/reader/reader_fixture.h"

namespace reader_test {
namespace {

using harness::RunResult;
using harness::Screen;

constexpr const char *kPellix = "D:\\PB\\PEX\\PELLIX\\";
constexpr const char *kTagList = "D:\\PB\\PEX\\PELLIX\\TAG1.LST";
constexpr const char *kTagText = "** Tagged **";
constexpr int kTagAttr = 0x2F;
constexpr const char *kQuestion = "Next one?  [Y/n]";

// A reader system with TAG.INI, MARKED.INI and PRINTER.INI (printing to C:\PRINT.TXT), and
// messages "one" to "five" in area 1.
class TaggedReader : public testing::Test {
protected:
    TaggedReader() {
        SetTagText(kTagText);
        Write("MARKED.INI", "Next one?\r\n");
        Write("PRINTER.INI", "C:\\PRINT.TXT\r\n\r\n\r\n");
        for (const char *text : {"one", "two", "three", "four", "five"}) {
            system_.Add({.subject = text, .text = std::string(text) + "\n"});
        }
    }
    void Write(const std::string &name, const std::string &bytes) const {
        system_.fixture.WriteFile(kPellix + name, bytes);
    }
    void SetTagText(const std::string &text) const {
        Write("TAG.INI", text + "\r\n" + std::to_string(kTagAttr) + "\r\n");
    }
    std::string TagList() const { return system_.fixture.ReadFile(kTagList); }

    ReaderSystem system_;
};

// The message a reader screen shows: its first text row ("" on a screen without one).
std::string Shown(const Screen &screen) { return screen.Row(5); }

TEST_F(TaggedReader, DollarTagsTheMessageShownOnRow24) {
    const RunResult run = system_.Read(2, "snap \"$\" snap right \"$\" snap \"q\"");
    EXPECT_EQ(TagList(), "1\r\n2\r\n1\r\n3\r\n") << "the key follows the next step";
    const Screen &before = run.Snap(1);
    const Screen &tagged = run.Snap(2);
    EXPECT_EQ(tagged.Row(24), kTagText);
    EXPECT_EQ(tagged.Attribute(1, 24), kTagAttr);
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(tagged.Row(row), before.Row(row)) << "row " << row << ": nothing scrolled";
    }
    EXPECT_EQ(Shown(run.Snap(3)), "three");
    EXPECT_EQ(run.Snap(3).Row(24), kTagText);
    EXPECT_TRUE(run.Logged("reader result 0"));
}

TEST_F(TaggedReader, TheTagEntryHoldsTheReadersArea) {
    const uint32_t key = system_.Add({.text = "netmail\n"}, 12);
    system_.Read(key, "\"$\" \"q\"", {.area = 12});
    EXPECT_EQ(TagList(), "12\r\n" + std::to_string(key) + "\r\n");
}

// A tag text wider than the screen is cut at column 80: row 24 never scrolls the screen.
TEST_F(TaggedReader, ALongTagTextStopsAtColumn80) {
    const std::string text = std::string(79, 'T') + "XYZ" + std::string(30, 'U');
    SetTagText(text);
    const RunResult run = system_.Read(2, "snap \"$\" snap \"q\"");
    EXPECT_EQ(run.Snap(2).Row(24), text.substr(0, 80));
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(run.Snap(2).Row(row), run.Snap(1).Row(row)) << "row " << row;
    }
}

TEST_F(TaggedReader, ResetEmptiesTheListAndTheReaderWaits) {
    Write("TAG1.LST", "1\r\n1\r\n1\r\n2\r\n");
    const RunResult run = system_.Read(3, "snap \"r\" snap \"R\" down \"q\"");
    EXPECT_EQ(TagList(), "");
    EXPECT_EQ(run.Snap(2).Text(), run.Snap(1).Text());
    EXPECT_TRUE(run.Logged("reader result 0"));
}

// A tag list that cannot be opened: reset and walk end the reader.
TEST_F(TaggedReader, WithoutATagListResetAndWalkEndTheReader) {
    for (const char *key : {"\"r\"", "\"R\"", "\"m\"", "\"M\""}) {
        std::filesystem::create_directories(system_.fixture.HostPath(kTagList));
        const RunResult run = system_.Read(3, key);
        EXPECT_TRUE(run.Logged("reader result 0")) << key;
        EXPECT_FALSE(run.Traced("script-end")) << key;
    }
}

TEST_F(TaggedReader, TheWalkRunsInsideTheReaderThenTheReaderEnds) {
    Write("TAG1.LST", "1\r\n4\r\n1\r\n2\r\n");
    const RunResult run =
        system_.Read(1, "\"m\" snap \"q\" snap \"y\" snap left snap \"y\"", {.mode = 0});
    EXPECT_EQ(Shown(run.Snap(1)), "four");
    EXPECT_EQ(run.Snap(2).Row(1), kQuestion);
    EXPECT_EQ(Shown(run.Snap(3)), "two");
    EXPECT_EQ(run.Snap(4).Row(1), kQuestion) << "left hands back to the walk";
    EXPECT_TRUE(run.Logged("reader result 0"));
    EXPECT_FALSE(run.Traced("script-end"));
}

// "m" inside a reader of a walk: a second walk from the first entry; when it ends its reader
// ends and the first walk asks its question.
TEST_F(TaggedReader, AWalkInsideAWalk) {
    Write("TAG1.LST", "1\r\n4\r\n1\r\n5\r\n");
    const RunResult run = system_.Read(
        1, "\"m\" \"m\" snap \"q\" \"y\" snap \"q\" \"y\" snap \"y\" snap \"q\" \"n\"");
    EXPECT_EQ(Shown(run.Snap(1)), "four");
    EXPECT_EQ(Shown(run.Snap(2)), "five");
    EXPECT_EQ(run.Snap(3).Row(1), kQuestion) << "the first walk's question after four";
    EXPECT_EQ(Shown(run.Snap(4)), "five");
    EXPECT_TRUE(run.Logged("reader result 0"));
    EXPECT_FALSE(run.Traced("script-end"));
}

// Walks nest up to 16 deep; there "m" starts none, the reader ends and its walk asks.
TEST_F(TaggedReader, NestedWalksStopAt16) {
    Write("TAG1.LST", "1\r\n4\r\n");
    std::string keys;
    for (int walk = 1; walk <= 16; ++walk) keys += "\"m\" ";
    const RunResult run = system_.Read(1, keys + "snap \"m\" snap");
    EXPECT_EQ(Shown(run.Snap(1)), "four") << "the reader of the 16th walk";
    EXPECT_EQ(run.Snap(2).Row(1), kQuestion);
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(TaggedReader, ExportThenTheReaderEnds) {
    Write("TAG1.LST", "1\r\n3\r\n");
    const RunResult run = system_.Read(1, "\"L\" enter");
    EXPECT_EQ(system_.fixture.Downloads(run),
              std::vector<std::string>{
                  "Reader Test BBS - 2023-11-14 22:13 - General\r\n\r\n\r\n"
                  "Alice => Bob: three\r\n\r\nthree\r\n\r\n=== <EOM> ===\r\n\r\n"});
    EXPECT_TRUE(run.Traced("menu 32 \"/A /F=C:\\\\TAGMAILS.TXT /I /K=Z /N /Q /T\""));
    EXPECT_TRUE(run.Logged("reader result 0"));
}

TEST_F(TaggedReader, PrintFromTheConsoleThenTheReaderEnds) {
    Write("TAG1.LST", "1\r\n5\r\n");
    for (const char *key : {"\"p\"", "\"P\""}) {
        const RunResult run = system_.Read(1, key);
        // PRINTER.INI's empty line 3 ends the output: its line end.
        EXPECT_EQ(system_.fixture.ReadFile("C:\\PRINT.TXT"),
                  "Reader Test BBS - 2023-11-14 22:13 - General\r\n\r\n\r\n"
                  "Alice => Bob: five\r\n\r\nfive\r\n\r\n=== <EOM> ===\r\n\r\n\r\n")
            << key;
        EXPECT_TRUE(run.Logged("reader result 0")) << key;
    }
}

TEST_F(TaggedReader, PrintFromTheRemoteLineDoesNothing) {
    Write("TAG1.LST", "1\r\n5\r\n");
    const RunResult run = system_.Read(1, "remote \"p\" \"P\" snap", {.remote = true});
    EXPECT_FALSE(system_.fixture.Exists("C:\\PRINT.TXT"));
    EXPECT_EQ(Shown(run.Snap(1)), "one");
    EXPECT_FALSE(run.Logged("reader result 0"));
}

TEST_F(TaggedReader, WithoutTagIniThePlugInEnds) {
    std::filesystem::remove(system_.fixture.HostPath(std::string(kPellix) + "TAG.INI"));
    const RunResult run = system_.Read(1, "\"$\" snap enter");
    EXPECT_NE(run.Snap(1).Text().find("D:\\PB\\PEX\\PELLIX\\TAG.INI not found."),
              std::string::npos);
    EXPECT_FALSE(system_.fixture.Exists(kTagList));
    EXPECT_FALSE(run.Logged("reader result 0"));
    EXPECT_FALSE(run.Traced("script-end"));
}

TEST_F(TaggedReader, ATagListThatCannotBeAppendedToEndsThePlugIn) {
    std::filesystem::create_directories(system_.fixture.HostPath(kTagList));
    const RunResult run = system_.Read(1, "\"$\" snap enter");
    EXPECT_NE(run.Snap(1).Text().find("No access to D:\\PB\\PEX\\PELLIX\\TAG1.LST."),
              std::string::npos);
    EXPECT_FALSE(run.Logged("reader result 0"));
    EXPECT_FALSE(run.Traced("script-end"));
}

}  // namespace
}  // namespace reader_test
