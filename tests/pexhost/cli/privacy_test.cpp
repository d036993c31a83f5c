// Callers' data kept private: the log is the owner's alone, bases and the files of a call have
// no world access (whatever umask the shell left), and a call's work files are cleared when it
// ends, a draft it could not save kept for the sysop outside the node.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/harness/message_system.h"

namespace {

namespace fs = std::filesystem;
using message_test::MessageSystem;

mode_t ModeOf(const fs::path &path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

class Privacy : public ::testing::Test {
protected:
    Privacy() {
        system_.fixture().InstallPlugin("PEXTEST.PEX");
        system_.AddArea(1, "General");
        // The host makes the base at the first post.
        for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
            fs::remove(system_.BasePath(1) + ext);
        }
    }

    MessageSystem system_;
};

TEST_F(Privacy, NoFileWithCallersDataIsOpenToTheWorld) {
    const fs::path log = system_.fixture().root() / "pexhost.log";
    system_.fixture().WriteHostFile("pexhost.log", "an older line\n");
    fs::permissions(log, fs::perms(0644));
    const mode_t shell_mask = umask(0);  // pexhost inherits a mask that gives everything away
    const harness::RunResult run = system_.RunPlugin(
        {"pextest", "write", "C:\\NOTES.TXT", "wt", "private", "+", "menu", "27",
         "1 /T=All /S=Hello"},
        "", "\"text\" enter \"/s\" enter enter");
    umask(shell_mask);
    ASSERT_EQ(run.TraceStarting("post ").size(), 1u) << run.End().Text();

    EXPECT_EQ(ModeOf(log), 0600u) << "an older log is made the owner's too";
    EXPECT_NE(harness::ReadWhole(log).find("an older line\n"), std::string::npos);
    size_t base_files = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(system_.BasePath(1)).parent_path())) {
        ++base_files;
        EXPECT_EQ(ModeOf(entry.path()) & 0007, 0u) << entry.path();
        EXPECT_EQ(ModeOf(entry.path()) & 0060, 0060u) << "the tosser's group " << entry.path();
    }
    EXPECT_EQ(base_files, 4u);
    EXPECT_EQ(ModeOf(system_.fixture().HostPath("C:\\NOTES.TXT")) & 0007, 0u);
    EXPECT_FALSE(fs::exists(system_.fixture().root() / "nodes" / "1.lock"))
        << "the node's lock file (its mode while held: node_lock_test) goes with the run";
}

// Every file and folder a new system holds is made by the host, as the demo's sources and the
// built plug-ins are copied (0644 and 0755 where they come from): none is open to other users
// whatever the shell's umask, the group keeps what the umask gives it, the plug-ins stay
// programs; and so are MESSAGES.PB and MGROUPS.PB, which every start writes anew.
TEST(NewSystemModes, NothingANewSystemHoldsIsOpenToOtherUsers) {
    const fs::path scratch = fs::temp_directory_path() / ("modes-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const mode_t shell_mask = umask(002);  // a shell that shares with its group
    const harness::CommandResult demo = harness::RunPexhost({"init", (scratch / "demo").string()});
    const harness::CommandResult empty = harness::RunPexhost(
        {"init", (scratch / "empty").string(), "--empty", "--sysop", "Mara Quill",
         "--password-stdin"},
        {}, "quill-pass9\n");
    // A start writes the PB files again where they differ from the description.
    fs::remove(scratch / "demo" / "D" / "PB" / "MESSAGES.PB");
    std::ofstream(scratch / "keys") << "\"q\"\n";
    const harness::CommandResult start =
        harness::RunPexhost({"run", "--system", (scratch / "demo").string(), "--keys",
                             (scratch / "keys").string(), "pellix"});
    umask(shell_mask);
    ASSERT_EQ(demo.exit_code, 0) << demo.output;
    ASSERT_EQ(empty.exit_code, 0) << empty.output;
    ASSERT_EQ(start.exit_code, 0) << start.output;
    size_t files = 0, programs = 0;
    for (const char *system : {"demo", "empty"}) {
        for (const auto &entry : fs::recursive_directory_iterator(scratch / system)) {
            const mode_t mode = ModeOf(entry.path());
            EXPECT_EQ(mode & 0007, 0u) << entry.path();
            if (!entry.is_regular_file()) {
                EXPECT_EQ(mode & 0770, 0770u) << "a folder of the owner and the group: "
                                              << entry.path();
                continue;
            }
            ++files;
            const bool program = entry.path().extension() == ".PEX";
            programs += program ? 1 : 0;
            if (program) {
                EXPECT_EQ(mode & 0110, 0110u) << entry.path();
            }
        }
    }
    EXPECT_GT(files, 100u);
    EXPECT_EQ(programs, 10u) << "five plug-ins in each system";
    EXPECT_TRUE(fs::exists(scratch / "demo" / "D" / "PB" / "MESSAGES.PB"));
    EXPECT_EQ(ModeOf(scratch / "demo" / "D" / "PB" / "MESSAGES.PB"), 0660u);
    EXPECT_EQ(ModeOf(scratch / "demo" / "system.ini"), 0660u);
    EXPECT_EQ(ModeOf(scratch / "demo" / "users.db") & 0007, 0u) << "password hashes";
    fs::remove_all(scratch);
}

TEST_F(Privacy, TheCallsWorkFilesAreClearedWhenItEnds) {
    harness::Fixture &fixture = system_.fixture();
    for (const char *file : {"C:\\MSGTMP", "C:\\MSGTEMP", "C:\\TAGMAILS.TXT", "C:\\MESSAGE.TXT"}) {
        fixture.WriteFile(file, "Dear Ann, a private text\r\n");
    }
    fixture.WriteFile("C:\\MSGTMP!", "a text the caller could not save\r\n");
    fixture.WriteFile("C:\\KEEP.TXT", "not a work file\r\n");
    const harness::RunResult run = system_.RunPlugin({"pextest", "log", "x"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    for (const char *file : {"C:\\MSGTMP", "C:\\MSGTEMP", "C:\\TAGMAILS.TXT", "C:\\MESSAGE.TXT",
                             "C:\\MSGTMP!"}) {
        EXPECT_FALSE(fixture.Exists(file)) << file;
    }
    EXPECT_TRUE(fixture.Exists("C:\\KEEP.TXT"));

    std::vector<fs::path> kept;
    for (const auto &entry : fs::directory_iterator(fixture.root() / "unsaved")) {
        kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].filename().string().rfind("node1-2023111", 0), 0u) << kept[0];
    EXPECT_EQ(harness::ReadWhole(kept[0]), "a text the caller could not save\r\n");
    EXPECT_TRUE(run.Logged("An unsaved message text of the call is kept in " + kept[0].string()))
        << run.log;

    // A second one gets a name of its own; an empty draft is simply removed.
    fixture.WriteFile("C:\\MSGTMP!", "another\r\n");
    system_.RunPlugin({"pextest", "log", "x"});
    fixture.WriteFile("C:\\MSGTMP!", "");
    system_.RunPlugin({"pextest", "log", "x"});
    EXPECT_FALSE(fixture.Exists("C:\\MSGTMP!"));
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(fixture.root() / "unsaved")) {
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

}  // namespace
