// demo_tags_test.cpp - the tag list from start to end on the demo system (`pexhost init`):
// three messages tagged from the list and one from the reader, walked, exported and printed;
// the search run from the list, its hits tagged and walked.
//
// At the console (headless) the sysop's export is copied into the download directory and his
// print lands where system.ini maps the printer (PRN, printer.txt). On a remote line (a socket
// pair) a caller receives the export by ZMODEM with lrzsz's rz.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pexhost/config/description.h"
#include "pexhost/config/users.h"
#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/msgbase_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kGeneralBase = "msgbase/general";
constexpr const char *kSystemName = "Saltmarsh Relay BBS";

// A new system made by `pexhost init` from the demo, in a fixture's system directory.
class DemoTags : public testing::Test {
protected:
    DemoTags() {
        fs::remove_all(fixture_.root());
        const harness::CommandResult made =
            harness::RunPexhost({"init", fixture_.root().string()});
        if (made.exit_code != 0) ADD_FAILURE() << made.output;
    }

    // One message of an export: header line, empty line, the text the host writes (display
    // lines), the end mark; CR LF line ends (text mode).
    std::string Block(uint32_t number) const {
        msgbase::Base base;
        msgbase::Message message;
        std::vector<std::string> lines;
        if (msgbase::Open((fixture_.root() / kGeneralBase).string(), msgbase::Mode::Read,
                          &base) != msgbase::Status::Ok ||
            msgbase::Read(base, number, &message) != msgbase::Status::Ok ||
            msgbase_test::DisplayLinesOf(base, message, &lines) != msgbase::Status::Ok) {
            ADD_FAILURE() << "message " << number << " cannot be read";
            return "";
        }
        std::string block = message.from + " => " + message.to + ": " + message.subject +
                            "\r\n\r\n";
        for (const std::string &line : lines) block += line + "\r\n";
        return block + "\r\n=== <EOM> ===\r\n\r\n";
    }

    // The export's text after its heading line and the two empty lines.
    std::string Body(const std::vector<uint32_t> &numbers) const {
        std::string body = "\r\n\r\n";
        for (uint32_t number : numbers) body += Block(number);
        return body;
    }

    // Waits until the system log holds the text; false after 30 seconds.
    bool WaitForLog(const std::string &text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (harness::ReadWhole(fixture_.root() / "pexhost.log").find(text) ==
               std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    harness::Fixture fixture_;
};

// The sysop at the console: Space on rows 1 to 3, the reader on row 5 and "$" there, the walk
// through all four, the export (copied into the download directory), the print.
TEST_F(DemoTags, AtTheConsoleTagWalkExportAndPrint) {
    const harness::RunResult run = fixture_.Run(
        {.command = {"pellix"},
         .keys = "enter \" \" down \" \" down \" \" down down enter snap \"$\" snap \"q\" "
                 "\"m\" snap \"q\" \"y\" snap \"q\" \"y\" snap \"q\" \"y\" snap \"q\" \"y\" "
                 "snap \"l\" enter \"p\" snap \"q\""});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(run.Traced("finish"));
    EXPECT_EQ(fixture_.ReadFile("D:\\PB\\PEX\\PELLIX\\TAG1.LST"),
              "1\r\n1\r\n1\r\n2\r\n1\r\n3\r\n1\r\n5\r\n");

    // The reader's tag text on row 24; the walk's readers show the four in their order.
    EXPECT_EQ(run.Snap(2).Row(24).find(" \u221a Tagged."), 0u) << run.Snap(2).Row(24);
    EXPECT_EQ(run.Snap(2).Row(1), run.Snap(1).Row(1));
    const char *keys[] = {"[1]", "[2]", "[3]", "[5]"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(run.Snap(3 + i).Row(2).find(keys[i]), std::string::npos)
            << "walk " << i + 1 << ": " << run.Snap(3 + i).Row(2);
    }
    EXPECT_NE(run.Snap(7).Row(5).find("Saltmarsh Relay is open"), std::string::npos)
        << "the list again after the walk";

    const std::string heading = std::string(kSystemName) + " - 2023-11-14 22:13 - " +
                                "Saltmarsh General\r\n";
    const std::string exported = heading + Body({1, 2, 3, 5});
    EXPECT_EQ(fixture_.Downloads(run), std::vector<std::string>{exported});
    EXPECT_TRUE(run.Traced("download \"C:\\\\TAGMAILS.TXT\" \"downloads/TAGMAILS.TXT\""));
    EXPECT_EQ(harness::ReadWhole(fixture_.root() / "downloads" / "TAGMAILS.TXT"), exported);

    // PRINTER.INI: PRN, a separator line before, a form feed after; PRN is printer.txt.
    EXPECT_EQ(harness::ReadWhole(fixture_.root() / "printer.txt"),
              "==== Saltmarsh Relay printout ====\r\n" + exported + "\f\r\n");
}

// "s" in the list searches the current area (Saltmarsh General) with the demo's SEARCH.INI,
// FIND.INI and FOUND.INI: "valve" is in the texts of messages 4 and 5 only, never in a header,
// so only the search of the text finds it. The result shows the count; "m" then reads both.
TEST_F(DemoTags, TheSearchFromTheListTagsItsHitsAndMWalksThem) {
    const harness::RunResult run = fixture_.Run(
        {.command = {"pellix"},
         .keys = "enter snap \"s\" enter \"valve\" enter snap enter \"s\" down enter \"valve\" "
                 "enter snap enter snap \"m\" snap \"q\" \"y\" snap \"q\" \"y\" snap \"q\""});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(run.Traced("menu 60 \"__SEARCH\""));
    // The header only: nothing found, nothing tagged.
    EXPECT_EQ(run.Snap(2).Row(1).rfind("'VALVE' ...", 0), 0u) << run.Snap(2).Text();
    EXPECT_EQ(run.Snap(2).Row(3), "Nothing found. Press Enter to go back.");
    // Text and header: two hits, counted, in the tag list in the order of the area.
    EXPECT_EQ(run.Snap(3).Row(3), "2 found and tagged. In the lister, M reads them. Press Enter.");
    EXPECT_EQ(fixture_.ReadFile("D:\\PB\\PEX\\PELLIX\\TAG1.LST"), "1\r\n4\r\n1\r\n5\r\n");
    EXPECT_EQ(run.Snap(4).Row(5), run.Snap(1).Row(5)) << "the list again after the search";
    const char *keys[] = {"[4]", "[5]"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(run.Snap(5 + i).Row(2).find(keys[i]), std::string::npos)
            << "walk " << i + 1 << ": " << run.Snap(5 + i).Row(2);
        EXPECT_NE(run.Snap(5 + i).Text().find("valve"), std::string::npos)
            << run.Snap(5 + i).Text();
    }
    EXPECT_EQ(run.Snap(7).Row(5), run.Snap(1).Row(5)) << "the list again after the walk";
}

// A caller on a remote line tags, walks and exports as at the console; the export arrives by
// ZMODEM.
TEST_F(DemoTags, OnARemoteLineTheExportArrivesByZmodem) {
    if (::access("/usr/bin/rz", X_OK) != 0 || ::access("/usr/bin/sz", X_OK) != 0) {
        GTEST_SKIP() << "lrzsz is not installed (scripts/deps)";
    }
    const config::LoadResult loaded = config::LoadSystem(fixture_.root());
    ASSERT_TRUE(loaded.system);
    std::string error;
    auto store = config::UserStore::Open(*loaded.system, &error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->SetPassword(store->Find("Priya Lindqvist").value().id, "lantern", &error))
        << error;

    harness::Child line;
    line.StartOnLine({"run", "--system", fixture_.root().string(), "--remote", "--node", "2",
                      "pellix"},
                     {});
    line.Type("Priya Lindqvist\rlantern\r");
    ASSERT_TRUE(line.WaitFor("Press Enter to continue")) << line.seen();  // her mail scan
    line.Type("\r");
    ASSERT_TRUE(line.WaitFor("Oldest messages first")) << line.seen();
    // A remote key is followed by two reads of the line, which take what was typed after it:
    // like a caller, the test types the next key once the screen has answered the one before.
    // "2" is the down key (keypad digits arrive as cursor keys and take no further bytes).
    const struct {
        const char *keys;
        const char *answer;
        int times;  // how often the answer has been seen then
    } steps[] = {
        {"\r", "Saltmarsh Relay is open", 1},
        {" ", "Tagged.", 1},
        {"2 ", "Tagged.", 2},
        {"2 ", "Tagged.", 3},
        {"22\r", "Prev/Next", 1},
        {"$", "Tagged.", 4},
        {"q", "Clear tags", 2},
        {"m", "Prev/Next", 2},
        {"q", "Show the next tagged message?", 1},
        {"y", "Prev/Next", 3},
        {"q", "Show the next tagged message?", 2},
        {"y", "Prev/Next", 4},
        {"q", "Show the next tagged message?", 3},
        {"y", "Prev/Next", 5},
        {"q", "Show the next tagged message?", 4},
        {"y", "Clear tags", 3},
        {"l", "Start your download.", 1},
    };
    for (const auto &step : steps) {
        line.Type(step.keys);
        ASSERT_TRUE(line.WaitForTimes(step.answer, step.times))
            << step.keys << " -> " << step.answer << "\n" << line.seen();
    }

    // rz talks to the line through the test, never on it: whatever rz reads past the end of the
    // transfer (what the host writes next) has passed the test on its way. The host's log tells
    // when the transfer is over; then she hangs up.
    const fs::path received = fixture_.root() / "caller";
    fs::create_directories(received);
    EXPECT_EQ(line.RunAtCallersEnd({"/usr/bin/rz", "-q"}, received), 0) << line.seen();
    ASSERT_TRUE(WaitForLog("Download of C:\\TAGMAILS.TXT sent by ZMODEM")) << line.seen();
    line.Hangup();
    EXPECT_EQ(line.Finish(), 0) << line.seen();

    // Her list: the entries she tagged, three from the list and one from the reader.
    const std::string tags = fixture_.ReadFile("D:\\PB\\PEX\\PELLIX\\TAG2.LST");
    std::vector<uint32_t> numbers;
    for (size_t at = 0; at < tags.size();) {
        const size_t area_end = tags.find("\r\n", at);
        const size_t key_end = tags.find("\r\n", area_end + 2);
        ASSERT_EQ(tags.substr(at, area_end - at), "1") << tags;
        numbers.push_back(
            static_cast<uint32_t>(std::stoul(tags.substr(area_end + 2, key_end - area_end - 2))));
        at = key_end + 2;
    }
    ASSERT_EQ(numbers.size(), 4u) << tags;

    const std::string file = harness::ReadWhole(received / "TAGMAILS.TXT");
    const size_t heading_end = file.find("\r\n");
    ASSERT_NE(heading_end, std::string::npos) << file;
    const std::string heading = file.substr(0, heading_end);
    EXPECT_EQ(heading.rfind(std::string(kSystemName) + " - ", 0), 0u) << heading;
    EXPECT_NE(heading.find(" - Saltmarsh General"), std::string::npos) << heading;
    EXPECT_EQ(file.substr(heading_end + 2), Body(numbers));
    EXPECT_FALSE(fixture_.Exists("C:\\TAGMAILS.TXT", 2)) << "cleared when her call ended";
    EXPECT_FALSE(fs::exists(fixture_.root() / "downloads")) << "nothing is copied for a caller";
}

}  // namespace
