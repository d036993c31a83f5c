// system.ini changed by the sysop's commands: only a text the loader takes is written, a
// refusal leaves the file byte for byte, the loader's messages name the lines of the file as it
// stands, the file's mode and a symbolic link stay, and two processes changing it at once lose
// nothing.
#include "pexhost/config/description_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace config {
namespace {

namespace fs = std::filesystem;

const char *const kDescription =
    "; my board\n"
    "[system]\n"
    "name = Test BBS\n"
    "sysop = Sam Sysop\n"
    "address = 2:280/1\n"
    "\n"
    "[group 1]\n"
    "name = Main\n"
    "\n"
    "[area 1]\n"
    "name = General\n"
    "jam = msgbase/general\n"
    "groups = 1\n";

// Each test works on a real file in a directory of its own. Write and Read go past the code under
// test, so a test compares the bytes on disk and not what the update reports.
class DescriptionUpdateTest : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
        // The path is fixed before a test forks, so child processes inherit it and work on the
        // same file, while another run of the same test has a different process id and so a
        // different directory.
        root_ = fs::path(testing::TempDir()) /
                (std::string("update_") + t->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        Write(kDescription);
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const std::string &text) {
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // in the file before the caller goes on. Binary mode keeps line ends as given.
        std::ofstream(root_ / "system.ini", std::ios::binary) << text;
    }
    std::string Read() {
        std::ifstream in(root_ / "system.ini", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The change passed on accepts every edit and drops what the edit's own calls return, so an
    // outcome other than Done comes from loading, checking or writing and not from the callback.
    UpdateResult Edit(const std::function<void(IniDocument &)> &edit) {
        DescriptionUpdate update;
        update.change = [&](const System &, IniDocument &document, std::string *) {
            edit(document);
            return true;
        };
        return UpdateDescription(root_, update);
    }

    fs::path root_;
};

TEST_F(DescriptionUpdateTest, OnlyATextTheLoaderTakesIsWritten) {
    const UpdateResult done = Edit([](IniDocument &d) { d.Set({"area", 1}, "name", "Chat"); });
    // Stops the test here on failure, because the next lines dereference before and after.
    ASSERT_EQ(done.outcome, UpdateResult::Outcome::Done) << testing::PrintToString(done.errors);
    EXPECT_EQ(done.before->areas[0].name, "General");
    EXPECT_EQ(done.after->areas[0].name, "Chat");
    // Taken after the first successful change, so the refusals below must keep "Chat" and not the
    // text SetUp wrote.
    const std::string before = Read();

    const struct {
        const char *what;
        std::function<void(IniDocument &)> edit;
        std::vector<std::string> errors;
    } rows[] = {
        {"a bad value on a line the file has",
         [](IniDocument &d) { d.Set({"area", 1}, "groups", "7"); },
         {"system.ini:13: 'groups' names group 7, which is not defined"}},
        {"a line the change adds",
         [](IniDocument &d) { d.Set({"area", 1}, "read_level", "40000"); },
         {"system.ini (the change): 'read_level' = 40000 is out of range 0 to 32767"}},
        {"lines below a removed section keep their numbers",
         [](IniDocument &d) { d.RemoveSection({"group", 1}); },
         {"system.ini:13: 'groups' names group 1, which is not defined"}},
        {"a key the loader needs",
         [](IniDocument &d) { d.Remove({"area", 1}, "jam"); },
         {"system.ini:10: [area 1] lacks the key 'jam'"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const UpdateResult refused = Edit(row.edit);
        EXPECT_EQ(refused.outcome, UpdateResult::Outcome::WouldNotLoad);
        EXPECT_EQ(refused.errors, row.errors);
        // Checked in every round, which also means that each row starts from the same file.
        EXPECT_EQ(Read(), before);
    }

    DescriptionUpdate update;
    update.change = [](const System &, IniDocument &d, std::string *) {
        d.Set({"area", 1}, "name", "Other");
        return true;
    };
    // This edit would load, so the hook's refusal is the only thing left to stop it, and its
    // message must come back as the sole error.
    update.before_write = [](const System &, const System &, std::string *error) {
        *error = "no base";
        return false;
    };
    const UpdateResult not_written = UpdateDescription(root_, update);
    EXPECT_EQ(not_written.outcome, UpdateResult::Outcome::NotWritten);
    EXPECT_EQ(not_written.errors, std::vector<std::string>{"no base"});
    // The hook that refuses is still set on this object. Getting Refused and not NotWritten shows
    // that the change's own refusal ends the update first.
    update.change = [](const System &, IniDocument &, std::string *error) {
        *error = "there is no area 9";
        return false;
    };
    EXPECT_EQ(UpdateDescription(root_, update).outcome, UpdateResult::Outcome::Refused);
    EXPECT_EQ(Read(), before);
    // A refusal must leave no temporary file next to the description either.
    EXPECT_FALSE(fs::exists(root_ / "system.ini.tmp"));
}

TEST_F(DescriptionUpdateTest, AFileThatDoesNotLoadIsNotTouched) {
    // The text lacks a sysop and the edit would supply one. NotLoaded, as opposed to WouldNotLoad,
    // shows that the file is judged as it stands before the change counts for anything.
    Write("[system]\nname = x\n");
    const UpdateResult result = Edit([](IniDocument &d) { d.Set({"system", 0}, "sysop", "Me"); });
    EXPECT_EQ(result.outcome, UpdateResult::Outcome::NotLoaded);
    EXPECT_FALSE(result.errors.empty());
    EXPECT_EQ(Read(), "[system]\nname = x\n");
}

TEST_F(DescriptionUpdateTest, TheModeAndASymbolicLinkStay) {
    const fs::path kept = root_ / "etc" / "board.ini";
    fs::create_directories(kept.parent_path());
    fs::rename(root_ / "system.ini", kept);
    // Under the common umask 022 a newly created file would get 0644, so a replacement that did
    // not carry the mode over would show.
    fs::permissions(kept, fs::perms(0640));
    fs::create_symlink(kept, root_ / "system.ini");
    ASSERT_EQ(Edit([](IniDocument &d) { d.Set({"area", 1}, "name", "Chat"); }).outcome,
              UpdateResult::Outcome::Done);
    // Renaming a new file over the link's own path would leave a plain file here and the old text
    // in etc/board.ini. The name is then read through the link, and the mode is checked on the
    // target.
    EXPECT_TRUE(fs::is_symlink(root_ / "system.ini"));
    EXPECT_NE(Read().find("name = Chat"), std::string::npos);
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0640));
}

// Two processes add areas at once, each its own: every area is in the file afterwards.
TEST_F(DescriptionUpdateTest, TwoProcessesChangingTheFileAtOnceLoseNothing) {
    constexpr int kEach = 25;
    pid_t children[2];
    for (int id = 0; id < 2; ++id) {
        children[id] = fork();
        ASSERT_GE(children[id], 0);
        // The parent goes on to start the next child; a child falls through to its own loop and
        // never gets back to this one.
        if (children[id] != 0) continue;
        for (int n = 0; n < kEach; ++n) {
            // Child 0 takes 100 to 124 and child 1 takes 125 to 149, so no number is added twice.
            const int number = 100 + id * kEach + n;
            const UpdateResult result = Edit([&](IniDocument &d) {
                d.AddSection({"area", number}, {{"name", "Area " + std::to_string(number)},
                                                {"jam", "msgbase/a" + std::to_string(number)}});
            });
            // Returning from here would run TearDown in the child and delete the directory the
            // other processes still use. A failed check in a child would not reach the parent's
            // results, so the exit status carries it.
            if (result.outcome != UpdateResult::Outcome::Done) _exit(1);
        }
        _exit(0);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The exit status means something only if the child ended by itself and not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // An edit that does nothing still gives Done, and serves here to load the file as the two
    // children left it.
    const UpdateResult now = Edit([](IniDocument &) {});
    ASSERT_EQ(now.outcome, UpdateResult::Outcome::Done);
    // One area from the start and 25 from each child make 51; an update written over another's
    // would leave fewer.
    ASSERT_EQ(now.after->areas.size(), 1u + 2 * kEach);
    // The order does not depend on which child wrote first, since sections go in by number:
    // areas[0] is area 1, areas[1] is 100 and areas[26] is 125.
    for (int n = 0; n < 2 * kEach; ++n) EXPECT_EQ(now.after->areas[1 + n].number, 100 + n);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the file begins with the old text.
    EXPECT_EQ(Read().rfind(kDescription, 0), 0u) << "what was there stays first";
}

}  // namespace
}  // namespace config
