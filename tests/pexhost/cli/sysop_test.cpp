// The sysop's tools as a sysop runs them: areas and groups added, changed and removed in
// system.ini (the file each command leaves, comments kept, a refused change leaving it byte for
// byte), bases made and never deleted; callers changed and deleted by the store's rules, what
// they read following them; a board of one's own from `init --empty`, its lister with nothing
// to read and after a first post; who is on, from two runs on two nodes, one of them killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pexhost/config/description.h"
#include "pexhost/config/users.h"
#include "pexhost/msgbase/lastread.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/message_system.h"
#include "tests/harness/users.h"

namespace {

namespace fs = std::filesystem;

// Takes the words by value, so the --system pair goes onto a copy and a table row can be run and
// then printed unchanged. The pair goes last, so a test writes nothing but the command itself. The
// input reaches the command as its standard input, which matters to `post` and to the
// --password-stdin cases.
harness::CommandResult Pexhost(std::vector<std::string> words, const fs::path &system,
                               const std::string &input = "") {
    words.push_back("--system");
    words.push_back(system.string());
    return harness::RunPexhost(words, {}, input);
}

const std::string kBoard =
    "; Brackwater - a small board\n"
    "[system]\n"
    "name = Brackwater BBS\n"
    "sysop = Sam Sysop\n"
    "address = 2:280/1\n"
    "\n"
    "; ---- groups\n"
    "[group 1]\n"
    "name = Local\n"
    "\n"
    "; ---- areas\n"
    "\n"
    "[area 1]\n"
    "; where everybody talks\n"
    "Name = General\n"
    "jam = msgbase/general\n"
    "groups = 1\n"
    "\n"
    "[area 2]\n"
    "name = Two\n"
    "kind = local\n"
    "jam = msgbase/two\n";

// kBoard with `from` replaced by `to` (which must be there once).
std::string Changed(const std::string &from, const std::string &to) {
    // When `from` is missing, the first check fails the test but does not end it. The second
    // search then starts at npos + 1, which wraps to 0, finds nothing either and adds no second
    // failure. The unchanged text is returned at the end, because replace() at npos would throw.
    const size_t at = kBoard.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(kBoard.find(from, at + 1), std::string::npos) << from;
    std::string text = kBoard;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The fixture directory lives for one test, but a table runs many commands inside one test, so
// Reset() brings the board back to a known state between them.
class SysopCommands : public ::testing::Test {
protected:
    // Writes the board when the fixture is made. Reset() writes it again, because a command that
    // succeeds changes the file.
    SysopCommands() : fixture_(kBoard) {}
    // kBoard, with one message in each area's base.
    void Reset() {
        // The file goes first, since the posts below need both areas defined again after a row
        // that removed or moved one. The whole msgbase directory goes next, so that a base made by
        // an earlier row, such as msgbase/area3, cannot turn "was created" into "takes up" in a
        // later one. The posts then make the two bases afresh.
        fixture_.WriteHostFile("system.ini", kBoard);
        fs::remove_all(fixture_.root() / "msgbase");
        for (const char *area : {"1", "2"}) {
            const harness::CommandResult made =
                Pexhost({"post", "--area", area, "--from", "Sam Sysop", "--to", "All",
                         "--subject", "hello"},
                        fixture_.root(), "hi\n");
            // A failed ASSERT returns from Reset() alone and not from the test that called it,
            // which is why the table loop asks HasFatalFailure() afterwards.
            ASSERT_EQ(made.exit_code, 0) << made.output;
        }
    }
    harness::Fixture fixture_;
};

// Runs each row against a fresh kBoard, so the rows do not depend on one another and may be
// reordered or added to freely. A row checks the exit code, a piece of the output and the whole
// file left behind. After that come conditions common to all rows: the file still loads, and the
// bases are still on disk.
TEST_F(SysopCommands, EachCommandLeavesSystemIniSo) {
    // Exit code 2 goes with words that do not make up a command, such as a missing --name, an
    // unknown kind or a foreign option. Exit code 1 goes with a well-formed request that the board
    // refuses. An empty option value takes the key out: `--kind ""` drops the line, while `--name
    // ""` is refused because an area must have a name. Text typed as UTF-8 lands in the file in
    // the DOS code page, so the umlaut in the renamed group becomes the single byte 0x94.
    const struct {
        std::vector<std::string> words;
        int exit_code;
        const char *message;  // part of what the command says
        std::string after;    // empty: the file as it was, byte for byte
    } rows[] = {
        // Areas added: after the last one, its base made where none lies.
        {{"areas", "add", "--name", "Boats & Tides", "--groups", "1", "--write-level", "20"},
         0, "area 3 added: Boats & Tides\nits JAM base msgbase/area3 was created",
         kBoard + "\n[area 3]\nname = Boats & Tides\njam = msgbase/area3\ngroups = 1\n"
                  "write_level = 20\n"},
        {{"areas", "add", "7", "--name", "Fido", "--kind", "echo", "--tag", "FIDO.TEST", "--jam",
          "msgbase/fido"},
         0, "area 7 added: Fido",
         kBoard +
             "\n[area 7]\nname = Fido\nkind = echomail\ntag = FIDO.TEST\njam = msgbase/fido\n"},
        {{"areas", "add", "--name", "  Blanks  ", "--groups", "1,"}, 1,
         "system.ini (the change): 'groups': '' is not a group number from 1 to 255", ""},
        {{"areas", "add", "2", "--name", "Again"}, 1, "area 2 exists already", ""},
        {{"areas", "add", "--groups", "1"}, 2, "add needs --name", ""},
        {{"areas", "add", "--name", "Mail", "--kind", "mail"}, 2,
         "pexhost areas: --kind is local, echo (echomail) or netmail, not 'mail'\n", ""},
        {{"areas", "add", "--name", "Shared", "--jam", "msgbase/two"}, 1,
         "area 2 keeps its messages in msgbase/two already; system.ini is unchanged", ""},
        {{"areas", "add", "10001", "--name", "Far"}, 1,
         "[area 10001]: the area number must be from 1 to 10000", ""},
        // Areas changed: a key where it stands (its case kept), a new one after the last entry.
        {{"areas", "set", "1", "--name", "Chat", "--read-level", "10"}, 0, "area 1 changed: Chat",
         Changed("Name = General\njam = msgbase/general\ngroups = 1\n",
                 "Name = Chat\njam = msgbase/general\ngroups = 1\nread_level = 10\n")},
        {{"areas", "set", "2", "--kind", "", "--groups", "all"}, 0, "area 2 changed: Two",
         Changed("kind = local\njam = msgbase/two\n", "jam = msgbase/two\ngroups = all\n")},
        {{"areas", "set", "2", "--newsgroup", "board.two"}, 0, "area 2 changed: Two",
         Changed("kind = local\njam = msgbase/two\n",
                 "kind = local\njam = msgbase/two\nnewsgroup = board.two\n")},
        {{"areas", "set", "2", "--newsgroup", "Board Two"}, 1,
         "'newsgroup' = 'Board Two' is no newsgroup name", ""},
        {{"areas", "set", "2", "--jam", "msgbase/moved"}, 0,
         "its JAM base msgbase/moved was created\nthe base it had stays on disk: msgbase/two",
         Changed("jam = msgbase/two", "jam = msgbase/moved")},
        {{"areas", "set", "1", "--groups", "9"}, 1,
         "not changed: system.ini would not load so\n"
         "system.ini:17: 'groups' names group 9, which is not defined",
         ""},
        {{"areas", "set", "1", "--name", ""}, 1, "system.ini:13: [area 1] lacks the key 'name'",
         ""},
        {{"areas", "set", "1", "--name", "Evil\x1b[2J"}, 1,
         "--name must not hold control characters", ""},
        {{"areas", "set", "1", "--name", "Two\nlevel = 1"}, 1,
         "--name must not hold control characters", ""},
        {{"areas", "set", "1"}, 2, "set needs something to change", ""},
        {{"areas", "set", "9", "--name", "Nine"}, 1, "there is no area 9", ""},
        {{"areas", "set", "1", "--user", "x"}, 2,
         "--user is not an option of `pexhost areas set`", ""},
        // Areas removed: the comments inside go with them, those above stay; bases stay.
        {{"areas", "remove", "1"}, 0,
         "area 1 removed: General\nits JAM base stays on disk: msgbase/general",
         Changed("[area 1]\n; where everybody talks\nName = General\njam = msgbase/general\n"
                 "groups = 1\n\n",
                 "")},
        {{"areas", "remove", "x"}, 2, "remove needs one area number N", ""},
        {{"areas", "remove", "3"}, 1, "there is no area 3", ""},
        {{"areas", "frobnicate"}, 2, "say add, set or remove", ""},
        // Groups.
        {{"groups", "add", "--name", "Hobbies", "--level", "10"}, 0, "group 2 added: Hobbies",
         Changed("name = Local\n", "name = Local\n\n[group 2]\nname = Hobbies\nlevel = 10\n")},
        {{"groups", "set", "1", "--flags", "S", "--name", "L\u00f6kal"}, 0,
         "group 1 changed: L\u00f6kal", Changed("name = Local\n", "name = L\x94kal\nflags = S\n")},
        {{"groups", "set", "1", "--flags", "s"}, 1,
         "'flags' = 's': flags are letters A to Z and digits 1 to 6", ""},
        // A group in use: the areas that name it, not the loader's lines about them.
        {{"groups", "remove", "1"}, 1,
         "pexhost groups: group 1 is used by area 1; give them other groups first\n", ""},
        {{"groups", "add", "256", "--name", "Too far"}, 1,
         "the group number must be from 1 to 255", ""},
    };
    // An empty `after` can stand for "unchanged" because no command here is expected to leave an
    // empty file.
    for (const auto &row : rows) {
        std::string words;
        for (const std::string &word : row.words) words += word + " ";
        // Puts the command line into every failure message of this round; without it a failure
        // would not tell which row it came from.
        SCOPED_TRACE(words);
        Reset();
        // Stops the table when the board could not be set up, since the checks below would then
        // report faults of the setup as faults of the command.
        if (HasFatalFailure()) return;
        const harness::CommandResult result = Pexhost(row.words, fixture_.root());
        EXPECT_EQ(result.exit_code, row.exit_code) << result.output;
        // Looks for a part of the output, so a row need not repeat lines that are not its concern.
        // Where a row's message holds a line break, it also pins the order of the two lines.
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
        const std::string now = harness::ReadWhole(fixture_.root() / "system.ini");
        // Compares the whole file, so a lost comment, a moved blank line or a changed letter case
        // fails here as well as a wrong value.
        EXPECT_EQ(now, row.after.empty() ? kBoard : row.after);
        // Loads the file after refused commands too. The loaded areas also give the base paths for
        // the last check, with the directory already resolved.
        const config::LoadResult loaded = config::LoadSystem(fixture_.root());
        ASSERT_TRUE(loaded.system) << "it always loads";
        // No base is ever deleted; every area of the file has one.
        EXPECT_TRUE(fs::exists(fixture_.root() / "msgbase/general.jhr"));
        // Holds even for the row that moves area 2 to msgbase/moved: its old base stays where it
        // was.
        EXPECT_TRUE(fs::exists(fixture_.root() / "msgbase/two.jhr"));
        // Covers the bases the command itself had to make, for example msgbase/fido.jhr after area
        // 7 was added, which the two fixed names above do not reach.
        for (const config::Area &area : loaded.system->areas) {
            EXPECT_TRUE(fs::exists(area.jam_base.string() + ".jhr")) << area.number;
        }
    }
}

TEST_F(SysopCommands, AnAreaAddedOnABaseThatIsThereTakesItUp) {
    // Area 2 keeps its messages in msgbase/two, so nothing lies at msgbase/area2 yet. The copy
    // below puts a base there to make the default path for number 2 an occupied one.
    Reset();
    ASSERT_EQ(Pexhost({"areas", "remove", "2"}, fixture_.root()).exit_code, 0);
    // The number's own path is taken by the base left behind: the next one is free.
    fs::copy_file(fixture_.root() / "msgbase/two.jhr", fixture_.root() / "msgbase/area2.jhr");
    // Without --jam the command picks the path itself. With msgbase/area2 occupied it goes on to
    // area2-2 and does not open a stranger's messages under the new area.
    const harness::CommandResult fresh =
        Pexhost({"areas", "add", "2", "--name", "New Two"}, fixture_.root());
    EXPECT_EQ(fresh.exit_code, 0) << fresh.output;
    EXPECT_NE(fresh.output.find("its JAM base msgbase/area2-2 was created"), std::string::npos)
        << fresh.output;
    // Number 2 has to be free again for the next add. Since no area names msgbase/two any longer,
    // that base may now be taken, where the same --jam is refused while area 2 still uses it.
    ASSERT_EQ(Pexhost({"areas", "remove", "2"}, fixture_.root()).exit_code, 0);
    const harness::CommandResult again =
        Pexhost({"areas", "add", "2", "--name", "Two", "--jam", "msgbase/two"}, fixture_.root());
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_NE(again.output.find("it takes up the JAM base that is there: msgbase/two"),
              std::string::npos)
        << again.output;
    const harness::CommandResult listed = Pexhost({"areas"}, fixture_.root());
    // The count of 1 is the message Reset() posted before the area was first removed. A newly made
    // base would show 0.
    EXPECT_NE(listed.output.find("    2  Two                             local            1"),
              std::string::npos)
        << "its message is back: " << listed.output;
}

TEST_F(SysopCommands, GroupsAreListedWithTheirAreas) {
    // Group 1 stands in kBoard, so the group added without a number becomes 2, and the listing
    // below relies on that.
    Reset();
    ASSERT_EQ(Pexhost({"groups", "add", "--name", "Staff", "--level", "100", "--flags", "S"},
                      fixture_.root())
                  .exit_code,
              0);
    // Puts area 2 into both groups, so that its number has to appear in two rows of the listing
    // and area 1 in just one.
    ASSERT_EQ(Pexhost({"areas", "set", "2", "--groups", "1,2"}, fixture_.root()).exit_code, 0);
    const harness::CommandResult listed = Pexhost({"groups"}, fixture_.root());
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    // The output is compared whole, column widths included. Group 1 has neither level nor flags in
    // the file and shows 0 and a dash for them.
    EXPECT_EQ(listed.output,
              "GROUP  NAME                            LEVEL  FLAGS     AREAS\n"
              "    1  Local                               0  -         1,2\n"
              "    2  Staff                             100  S         2\n");
}

// ---- callers ---------------------------------------------------------------------------------

class CallerCommands : public ::testing::Test {
protected:
    // The sysop is user 1, so the two callers become users 2 and 3, the numbers the tests look up
    // and the messages quote. User 2 has read in areas 1 and 2 and user 3 in area 1 alone. This is
    // where "2 areas" and "1 area" come from in the rename and delete test.
    CallerCommands() {
        system_.AddArea(1, "General");
        system_.AddArea(2, "Other");
        system_.AddArea(3, "Never used");
        system_.AddCaller("Ann Able", 20, "Annie");
        system_.AddCaller("Bob Brown", 10, "Bobby");
        for (int area : {1, 2}) {
            system_.Post(area, "Sam Sysop", "All", "One");
            system_.Post(area, "Sam Sysop", "All", "Two");
        }
        // Leaves the area defined in system.ini with its header file gone. Renaming and deleting
        // go through the areas and must pass over this one without an error and without counting
        // it.
        fs::remove(system_.BasePath(3) + ".jhr");  // an area whose base was never made
        Read(1, "Ann Able", 2);
        Read(2, "Ann Able", 1);
        Read(1, "Bob Brown", 1);
    }
    fs::path Root() { return system_.fixture().root(); }
    // Writes the record straight into the base, without a run of the host. It is a void function
    // because ASSERT needs one; a failure ends this call and is still reported against the test.
    void Read(int area, const std::string &name, uint32_t number) {
        msgbase::Base base;
        std::string problem;
        ASSERT_EQ(msgbase::Open(system_.BasePath(area), msgbase::Mode::Write, &base),
                  msgbase::Status::Ok);
        ASSERT_EQ(msgbase::NoteRead(base, name, number, false, &problem), msgbase::Status::Ok);
    }
    // What the reader has read in an area: his lastread, -1 for no record.
    long LastRead(int area, const std::string &name) {
        // Opens the base anew on every call, so the answer is what the command just run has left
        // on disk.
        msgbase::Base base;
        msgbase::LastRead mine;
        std::string problem;
        // These are EXPECT checks because ASSERT returns without a value and would not compile in
        // a function that returns a number.
        EXPECT_EQ(msgbase::Open(system_.BasePath(area), msgbase::Mode::Read, &base),
                  msgbase::Status::Ok);
        EXPECT_EQ(msgbase::ReadLastRead(base, name, &mine, &problem), msgbase::Status::Ok);
        // Minus one cannot be a message number, so "no record" stays distinct from a record that
        // stands at 0.
        return mine.found ? static_cast<long>(mine.last_read) : -1;
    }
    message_test::MessageSystem system_;
};

// First come the refusals, which together must leave the user store as it was, and then two
// changes that go through. Callers are found by name or by alias in any letter case, so "annie"
// means user 2 and "BOBBY" clashes with the alias of user 3.
TEST_F(CallerCommands, SetAndDeleteFollowTheStoresRules) {
    const struct {
        std::vector<std::string> words;
        int exit_code;
        const char *message;
    } rows[] = {
        {{"user", "set", "annie", "--name", "bob brown"}, 1, "already taken by user 3"},
        {{"user", "set", "annie", "--alias", "BOBBY"}, 1, "already taken by user 3"},
        {{"user", "set", "Bob Brown", "--name", "SAM SYSOP"}, 1, "belongs to the sysop"},
        {{"user", "set", "Bob Brown", "--alias", "all"}, 1, "reserved for the board"},
        {{"user", "set", "Bob Brown", "--name", "Bob\x1b[2J"}, 1, "control characters"},
        {{"user", "set", "Bob Brown", "--alias", "bob brown"}, 1, "the alias equals the name"},
        {{"user", "set", "Sam Sysop", "--name", "Sam Smith"}, 1, "the one system.ini gives"},
        {{"user", "set", "Bob Brown", "--level", "40000"}, 2, "--level needs a number"},
        {{"user", "set", "Bob Brown", "--flags", "a"}, 2, "--flags takes letters"},
        {{"user", "set", "Bob Brown"}, 2, "set needs something to change"},
        {{"user", "set", "Nobody", "--level", "5"}, 1, "there is no user 'Nobody'"},
        {{"user", "delete", "sam sysop"}, 1, "the sysop cannot be removed"},
        {{"user", "delete", "Nobody"}, 1, "there is no user 'Nobody'"},
        {{"user", "delete", "Ann Able", "Bob Brown"}, 2, "delete needs one NAME"},
    };
    // One snapshot serves all rows: none of them may change anything, so comparing once after the
    // loop is enough.
    const std::string before = harness::UserRows(Root());
    for (const auto &row : rows) {
        // Reads three words of the row, so a row added here must have at least three.
        SCOPED_TRACE(row.words[1] + " " + row.words[2]);
        const harness::CommandResult result = Pexhost(row.words, Root());
        EXPECT_EQ(result.exit_code, row.exit_code) << result.output;
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
    }
    EXPECT_EQ(harness::UserRows(Root()), before);

    // Finds the caller by his alias and clears that alias in the same command, so the command
    // after it has to use his name. The other values change along with it.
    const harness::CommandResult changed =
        Pexhost({"user", "set", "bobby", "--alias", "", "--level", "30", "--flags", "BA"}, Root());
    EXPECT_EQ(changed.exit_code, 0) << changed.output;
    const config::User bob = harness::StoredUser(system_.fixture(), 3);
    EXPECT_EQ(bob.name, "Bob Brown");
    EXPECT_EQ(bob.alias, "");
    EXPECT_EQ(bob.level, 30);
    // The flags were given as BA and come back as AB: they are held as a set, and the order typed
    // is not kept.
    EXPECT_EQ(config::FormatFlags(bob.flags), "AB");
    // The check for a name already taken must leave out the caller's own entry, or nobody could
    // change the letter case of his name.
    EXPECT_EQ(Pexhost({"user", "set", "Bob Brown", "--name", "BOB BROWN"}, Root()).exit_code, 0)
        << "his own name in other letter case";
}

// A name decides who may read private mail, so giving a caller a name that such mail bears would
// hand him somebody else's letters. The refusal counts that mail by area, and --own-mail is the
// sysop's word that it is his.
TEST_F(CallerCommands, ANameThatPrivateMailIsFromOrToIsGivenOnlyWhenTheMailIsHis) {
    // The private flag is what makes this message count. It comes from a name no caller bears and
    // goes to user 2, so both directions are covered.
    msgbase::NewMessage netmail;
    netmail.from = "Far Away";
    netmail.to = "Ann Able";
    netmail.subject = "Between us";
    netmail.attributes = jam::kLocal | jam::kPrivate;
    system_.Post(2, netmail);
    // Declared before the table and kept until the end, because the rows hold plain pointers into
    // this string.
    const std::string refusal = "private mail in area 2 (Other: 1 message) is from or to";
    // These rows run in order on one board with no reset between them. The first four are refused
    // and change nothing. The fifth changes just the letter case of a name that has private mail,
    // which is allowed since the mail is his already. The last one gives the name away, so it must
    // stay last. The row with two blanks in "FAR  AWAY" shows that neither blanks nor letter case
    // get round the check.
    const struct {
        std::vector<std::string> words;
        int exit_code;
        const char *output;
    } rows[] = {
        {{"user", "add", "--name", "Far Away", "--password-stdin"}, 1, refusal.c_str()},
        {{"user", "add", "--name", "Zed Zane", "--alias", "FAR  AWAY", "--password-stdin"}, 1,
         refusal.c_str()},
        {{"user", "set", "Bob Brown", "--name", "far away"}, 1, refusal.c_str()},
        {{"user", "set", "Bob Brown", "--alias", "Far Away"}, 1, refusal.c_str()},
        {{"user", "set", "Annie", "--name", "ANN ABLE"}, 0, "user 2 changed: ANN ABLE"},
        {{"user", "set", "Bob Brown", "--name", "Far Away", "--own-mail"}, 0,
         "user 3 changed: Far Away"},
    };
    for (const auto &row : rows) {
        // Uses four words of the row, so every row here needs at least four.
        SCOPED_TRACE(row.words[1] + " " + row.words[2] + " " + row.words[3]);
        // The same input goes to every row; the `user add` rows need it as their password.
        const harness::CommandResult result = Pexhost(row.words, Root(), "secret 1\n");
        EXPECT_EQ(result.exit_code, row.exit_code) << result.output;
        EXPECT_NE(result.output.find(row.output), std::string::npos) << result.output;
    }
    EXPECT_EQ(harness::StoredUser(system_.fixture(), 3).name, "Far Away");
}

TEST_F(CallerCommands, WhatACallerReadFollowsHisNameOrGoesWithHim) {
    // Area 3 has no base and is not counted, so the message speaks of 2 areas, the two in which
    // this caller has a record.
    const harness::CommandResult renamed =
        Pexhost({"user", "set", "Annie", "--name", "Ann Baker"}, Root());
    EXPECT_EQ(renamed.exit_code, 0) << renamed.output;
    EXPECT_NE(renamed.output.find("user 2 changed: Ann Baker\nrenamed from Ann Able; what he has "
                                  "read follows him (2 areas)"),
              std::string::npos)
        << renamed.output;
    // The same numbers the constructor noted under the old name, 2 in area 1 and 1 in area 2, so
    // the records were carried over and not started again.
    EXPECT_EQ(LastRead(1, "Ann Baker"), 2);
    EXPECT_EQ(LastRead(2, "Ann Baker"), 1);
    EXPECT_EQ(LastRead(1, "Ann Able"), -1) << "whoever takes the old name starts afresh";
    // The caller was found by his alias; renaming him leaves the alias alone.
    EXPECT_EQ(harness::StoredUser(system_.fixture(), 2).alias, "Annie");

    const harness::CommandResult deleted = Pexhost({"user", "delete", "Bob Brown"}, Root());
    EXPECT_EQ(deleted.exit_code, 0) << deleted.output;
    EXPECT_NE(deleted.output.find("user 3 deleted: Bob Brown\nwhat he had read went with him (1 "
                                  "area)"),
              std::string::npos)
        << deleted.output;
    EXPECT_EQ(LastRead(1, "Bob Brown"), -1);
    EXPECT_EQ(LastRead(1, "Ann Baker"), 2) << "the others' records stay";
    // An empty name here means that the store no longer holds a user 3.
    EXPECT_EQ(harness::StoredUser(system_.fixture(), 3).name, "");
    const harness::CommandResult listed = Pexhost({"messages", "1"}, Root());
    EXPECT_NE(listed.output.find("Two"), std::string::npos) << "the messages stay";

    // A name free again is free of the records of the one who had it.
    EXPECT_EQ(Pexhost({"user", "add", "--name", "Bob Brown", "--password-stdin"}, Root(), "\n")
                  .exit_code,
              0);
    // The record has to go when the caller is deleted. Were it left behind, the newcomer would
    // inherit it through the name they share, and messages he has not seen would count as read.
    EXPECT_EQ(LastRead(1, "Bob Brown"), -1);
}

// Two names of one JAM CRC share their lastread records: neither takes them along.
TEST_F(CallerCommands, RecordsOfACrcTwoNamesShareStay) {
    // JAM finds a lastread record by the CRC of the user's name and not by the name itself. The
    // whole test rests on this pair having one CRC, so that is settled before anything else.
    ASSERT_EQ(jam::Crc("Ann Ecylwtxz"), jam::Crc("Ann Epdnndzu"));
    system_.AddCaller("Ann Ecylwtxz");
    system_.AddCaller("Ann Epdnndzu");
    // Only one of the two reads, yet the record answers to both names, so the board cannot tell
    // whose it is.
    Read(1, "Ann Ecylwtxz", 2);
    // Takes the whole file, which also holds the records from the constructor, so a change to
    // anybody's record would show.
    const std::string jlr = harness::ReadWhole(system_.BasePath(1) + ".jlr");
    // Both commands must succeed, say why the record was left, and keep the lastread file byte for
    // byte.
    auto expect_kept = [&](const harness::CommandResult &result) {
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_NE(result.output.find("what he has read stays as it is: another caller's name has "
                                     "the same JAM CRC"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(harness::ReadWhole(system_.BasePath(1) + ".jlr"), jlr);
    };
    expect_kept(Pexhost({"user", "delete", "Ann Ecylwtxz"}, Root()));
    // The rename below needs a second name with the same CRC on the board again, so the deleted
    // caller is added back first.
    ASSERT_EQ(Pexhost({"user", "add", "--name", "Ann Ecylwtxz", "--password-stdin"}, Root(), "\n")
                  .exit_code,
              0);
    // Now the other of the two changes his name. Moving the record would take it away from the
    // caller who still has the old CRC, so it stays here as well.
    expect_kept(Pexhost({"user", "set", "Ann Epdnndzu", "--name", "Ann Other"}, Root()));
}

// The directory put in the way is not empty, so it cannot simply be removed or replaced by a file.
// The failure concerns area 2 alone, which lets the test see what happens to area 1 and to the
// user entry.
TEST_F(CallerCommands, ARecordThatCannotBeChangedIsNamed) {
    // Area 2's lastread file cannot be rewritten: a directory stands where its new copy goes.
    fs::create_directories(system_.BasePath(2) + ".jlr.tmp/in the way");
    const harness::CommandResult deleted = Pexhost({"user", "delete", "Annie"}, Root());
    // The exit code tells of the failure in one area although the caller himself is deleted, so 1
    // does not mean here that nothing was done.
    EXPECT_EQ(deleted.exit_code, 1) << deleted.output;
    EXPECT_NE(deleted.output.find("pexhost user: area 2: "), std::string::npos)
        << deleted.output;
    EXPECT_EQ(LastRead(1, "Ann Able"), -1) << "the other areas are done all the same";
    EXPECT_EQ(harness::StoredUser(system_.fixture(), 2).name, "") << "he is gone";
}

// ---- who is on ------------------------------------------------------------------------------

// The rows `pexhost who` prints after its heading, each cut to its node, caller, plug-in and
// from columns (the time and the process vary).
std::vector<std::string> WhoIsOn(const fs::path &root, std::string *heading) {
    // Columns 0 to 43 hold node, caller and plug-in, 44 to 61 the time, and 62 to 81 where the
    // caller comes from. A row shorter than 62 characters makes substr throw, so these numbers
    // must follow any change to the table's layout.
    const harness::CommandResult who = Pexhost({"who"}, root);
    EXPECT_EQ(who.exit_code, 0) << who.output;
    std::vector<std::string> rows;
    std::istringstream in(who.output);
    std::getline(in, *heading);
    for (std::string row; std::getline(in, row);)
        rows.push_back(row.substr(0, 44) + "|" + row.substr(62, 20));
    return rows;
}

// Follows two live runs from outside: the sysop's console and a caller on a line who is first
// logging in, then on, then killed. `who` is asked at each stage, and the commands that change
// callers are tried while she is on and after she is gone.
TEST(Who, TheNodesInUseWithTheirCallers) {
    harness::Fixture fixture;
    fixture.InstallPlugin("PEXTEST.PEX");
    harness::WriteUsers(fixture, {{.name = harness::kSysop, .level = 255},
                                  {.name = "Ann Able", .alias = "Annie", .level = 20}});
    harness::SetPassword(fixture, 2, "tide-table 7");
    const fs::path root = fixture.root();
    std::string heading;
    EXPECT_EQ(Pexhost({"who"}, root).output, "nobody is on\n");

    // The sysop at the console on node 1, Ann on a line on node 2.
    harness::Child console, line;
    // The plug-in prints "ready" and then waits for five keys. That keeps the run alive for as
    // long as the test needs it, until the keys are typed near the end.
    console.StartOnTerminal({"run", "--system", root.string(), "pextest", "print", "ready", "+",
                             "readkey", "5"});
    // Waiting for the output makes sure the run has entered itself on its node before `who` is
    // asked; without it the result would depend on timing.
    ASSERT_TRUE(console.WaitFor("ready")) << console.seen();
    line.StartOnLine({"run", "--system", root.string(), "--remote", "--node", "2", "pextest",
                      "print", "ready", "+", "readkey", "5"});
    // The caller is still at the name prompt, so her node is in use but has no name yet, and the
    // row says "(logging in)".
    ASSERT_TRUE(line.WaitFor("Your name: ")) << line.seen();
    EXPECT_EQ(WhoIsOn(root, &heading),
              (std::vector<std::string>{
                  "   1  Sam Sysop                 pextest     |console             ",
                  "   2  (logging in)              pextest     |remote line         "}));
    EXPECT_EQ(heading, "NODE  CALLER                    PLUG-IN     SINCE             FROM    "
                       "              PROCESS");
    // Three lines are typed ahead: the name, the password and an empty one. "ready" can appear
    // only after all three are taken, because the plug-in starts after the login.
    line.Type("Ann Able\rtide-table 7\r\r");  // the mail scan's Enter last
    ASSERT_TRUE(line.WaitFor("ready")) << line.seen();
    EXPECT_EQ(WhoIsOn(root, &heading),
              (std::vector<std::string>{
                  "   1  Sam Sysop                 pextest     |console             ",
                  "   2  Ann Able                  pextest     |remote line         "}));
    const harness::CommandResult who = Pexhost({"who"}, root);
    // The process number is the last column, so it is looked for together with the line end.
    // WhoIsOn() cuts that column off because it differs from run to run.
    EXPECT_NE(who.output.find(std::to_string(line.pid()) + "\n"), std::string::npos)
        << who.output;

    // A caller on a node is neither renamed nor deleted; other changes wait for his next call.
    const std::string users = harness::UserRows(root);
    // Either change would pull the name out from under a running session, so both are refused,
    // whether she is given by alias or by name.
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"user", "delete", "annie"},
          std::vector<std::string>{"user", "set", "Ann Able", "--name", "Ann Baker"}}) {
        const harness::CommandResult refused = Pexhost(words, root);
        EXPECT_EQ(refused.exit_code, 1) << refused.output;
        EXPECT_NE(refused.output.find("Ann Able is on node 2 and cannot be "), std::string::npos)
            << refused.output;
    }
    EXPECT_EQ(harness::UserRows(root), users);
    // A new level does not touch who she is, so it is stored at once, and the message says that
    // the running call keeps the old one.
    const harness::CommandResult level = Pexhost({"user", "set", "annie", "--level", "30"}, root);
    EXPECT_NE(level.output.find("he is on; the change holds from his next call"),
              std::string::npos)
        << level.output;

    // Killed, the run on node 2 leaves it free.
    kill(line.pid(), SIGKILL);
    // A run ended by a signal is reported the way a shell does it, as 128 plus the signal's
    // number, so 137 for SIGKILL.
    EXPECT_EQ(line.Finish(), 128 + SIGKILL);
    // SIGKILL gives a process no chance to clean up, so the node can be free only if `who` finds
    // out for itself that the run is no longer there.
    EXPECT_EQ(WhoIsOn(root, &heading),
              (std::vector<std::string>{
                  "   1  Sam Sysop                 pextest     |console             "}));
    EXPECT_EQ(Pexhost({"user", "delete", "annie"}, root).exit_code, 0) << "she is gone now";
    // These are the five keys the console's plug-in has been waiting for, so this run ends in the
    // ordinary way and with exit code 0.
    console.Type("12345");
    EXPECT_EQ(console.Finish(), 0);
    EXPECT_EQ(Pexhost({"who"}, root).output, "nobody is on\n");
    EXPECT_EQ(Pexhost({"who"}, root / "nowhere").exit_code, 2);
}

// The rows of `who --last N` without their times: node, caller, door, from, how.
std::vector<std::string> LastCalls(const fs::path &root, int count) {
    // Node, caller, door and from fill columns 0 to 63, the start and end times 64 to 99, and how
    // the call ended begins at 100. The times are cut out because they differ from run to run.
    const harness::CommandResult who = Pexhost({"who", "--last", std::to_string(count)}, root);
    EXPECT_EQ(who.exit_code, 0) << who.output;
    std::vector<std::string> rows;
    std::istringstream in(who.output);
    std::string heading;
    std::getline(in, heading);
    EXPECT_EQ(heading, "NODE  CALLER                    DOOR      FROM                  START     "
                       "        END               HOW");
    for (std::string row; std::getline(in, row);) {
        // A failed EXPECT does not stop the loop, so the next line limits the start to the row's
        // length; substr past the end would throw and hide this message.
        EXPECT_GE(row.size(), 100u) << row;
        rows.push_back(row.substr(0, 64) + "|" + row.substr(std::min<size_t>(row.size(), 100)));
    }
    return rows;
}

// The callers' log: every call from its start, newest first, with how it ended; a call killed
// shows as cut off, one still on as on now.
TEST(Who, TheLastCallsAndHowTheyEnded) {
    harness::Fixture fixture;
    fixture.InstallPlugin("PEXTEST.PEX");
    harness::WriteUsers(fixture, {{.name = harness::kSysop, .level = 255},
                                  {.name = "Ann Able", .alias = "Annie", .level = 20}});
    harness::SetPassword(fixture, 2, "tide-table 7");
    const fs::path root = fixture.root();
    EXPECT_EQ(Pexhost({"who", "--last", "5"}, root).output, "no calls yet\n");

    // A call that ends as the caller meant, one that hangs up at the name, one killed.
    harness::Child done, hung, killed;
    // The three calls start one after another, the first two ending before the next begins. That
    // fixes the order of the log, which is listed newest first.
    done.StartOnTerminal({"run", "--system", root.string(), "pextest", "print", "done"});
    ASSERT_TRUE(done.WaitFor("done")) << done.seen();
    EXPECT_EQ(done.Finish(), 0);
    hung.StartOnLine({"run", "--system", root.string(), "--remote", "--node", "2", "pextest"});
    ASSERT_TRUE(hung.WaitFor("Your name: ")) << hung.seen();
    // The line drops before a name was given, so the log has "(no login)" for the caller and
    // "hangup" for the ending.
    hung.Hangup();
    hung.Finish();
    killed.StartOnLine({"run", "--system", root.string(), "--remote", "--node", "3", "pextest",
                        "print", "ready", "+", "readkey", "5"});
    ASSERT_TRUE(killed.WaitFor("Your name: ")) << killed.seen();
    killed.Type("annie\rtide-table 7\r\r");  // the mail scan's Enter last
    ASSERT_TRUE(killed.WaitFor("ready")) << killed.seen();
    // Asking for one call gives the newest, which is still running, so a call is in the log from
    // its start and not just once it has ended.
    EXPECT_EQ(LastCalls(root, 1),
              (std::vector<std::string>{
                  "   3  Ann Able                  line      -                     |on now"}));
    kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.Finish(), 128 + SIGKILL);
    // Five are asked for and three are there, so a count above the number of calls gives what
    // there is. The killed run could not write its own ending, and its entry changes from "on now"
    // to "cut off" all the same.
    EXPECT_EQ(LastCalls(root, 5),
              (std::vector<std::string>{
                  "   3  Ann Able                  line      -                     |cut off",
                  "   2  (no login)                line      -                     |hangup",
                  "   1  Sam Sysop                 console   -                     |goodbye"}));
    // The count also limits the list: three calls are logged and two come back.
    EXPECT_EQ(LastCalls(root, 2).size(), 2u);
    EXPECT_EQ(Pexhost({"who", "--last", "0"}, root).exit_code, 2);
}

// ---- a board of one's own --------------------------------------------------------------------

class EmptyInit : public ::testing::Test {
protected:
    // mkdtemp writes the final name into its argument, so the pattern has to be an array that can
    // be changed. The board's own directory is not made here: `init` has to make it, and the
    // refusal test checks that it is still absent.
    EmptyInit() {
        char pattern[] = "/tmp/pexhost-empty-XXXXXX";
        base_ = mkdtemp(pattern);
        dir_ = base_ / "board";
    }
    // Keeps the directory after a failure so that the board can be looked at. The error code form
    // of remove_all is used because an exception must not leave a destructor.
    ~EmptyInit() override {
        std::error_code failure;
        if (!HasFailure()) fs::remove_all(base_, failure);
    }
    // Runs the lister on a script of keys and reads the screens it wrote back into a RunResult, so
    // that the tests can ask for rows and text.
    harness::RunResult Lister(const std::string &keys) {
        const fs::path script = base_ / "keys.txt";
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete on disk before the run opens it.
        std::ofstream(script) << keys;
        harness::RunResult result;
        const harness::CommandResult run = harness::RunPexhost(
            {"run", "--system", dir_.string(), "--keys", script.string(), "--screen",
             (base_ / "screen.txt").string(), "--epoch", "1700000000", "pellix"});
        result.exit_code = run.exit_code;
        result.output = run.output;
        std::ifstream in(base_ / "screen.txt");
        harness::Screen screen;
        for (std::string line; std::getline(in, line);) {
            // A line beginning with "--- " is the heading of a new screen; the lines after it are
            // its rows. The screen before it is stored at this point, and the first heading has
            // none before it, which the empty heading tells.
            if (line.rfind("--- ", 0) == 0) {
                if (!screen.heading.empty()) result.screens.push_back(screen);
                screen = harness::Screen{line, {}, {}};
            } else {
                screen.rows.push_back(line);
            }
        }
        // No heading follows the last screen, so the loop has not stored it. With two headings in
        // the file, the first screen is stored when the second heading comes and the second one
        // here.
        result.screens.push_back(screen);
        return result;
    }
    fs::path base_, dir_;
};

// Follows a new board from `init` to its first message: the settings and files it starts with, the
// sysop's login, the absence of the demo's names, and the lister before and after a post.
TEST_F(EmptyInit, ABoardOfOnesOwnWithNothingOfTheDemo) {
    const harness::CommandResult made = harness::RunPexhost(
        {"init", dir_.string(), "--empty", "--sysop", "J\u00f6rg Nordstr\u00f6m", "--name",
         "Kleiner Hafen", "--password-stdin"},
        {}, "geheim\n");
    ASSERT_EQ(made.exit_code, 0) << made.output;
    EXPECT_NE(made.output.find("2 areas, 0 messages, 1 user"), std::string::npos) << made.output;

    const config::LoadResult loaded = config::LoadSystem(dir_);
    ASSERT_TRUE(loaded.system) << testing::PrintToString(loaded.errors);
    const config::System &system = *loaded.system;
    EXPECT_EQ(system.name, "Kleiner Hafen");
    // The name was typed as UTF-8 and is held in the DOS code page, where the o with two dots is
    // the one byte 0x94.
    EXPECT_EQ(system.sysop, "J\x94rg Nordstr\x94m");
    // No --address was given, so this is the value `init` puts in by itself.
    EXPECT_EQ(system.address, "99:99/99");
    ASSERT_EQ(system.groups.size(), 1u);
    EXPECT_EQ(system.groups[0].name, "Main");
    ASSERT_EQ(system.areas.size(), 2u);
    EXPECT_EQ(system.areas[0].kind, config::AreaKind::Local);
    EXPECT_EQ(system.areas[1].kind, config::AreaKind::Netmail);
    // Both areas start in the one group, and their bases are there before anything is posted, so
    // the lister can open them at once.
    for (const config::Area &area : system.areas) {
        EXPECT_EQ(area.groups, std::vector<int>{1});
        EXPECT_TRUE(fs::exists(area.jam_base.string() + ".jhr")) << area.name;
    }

    std::string error;
    auto store = config::UserStore::Open(system, &error);
    ASSERT_TRUE(store) << error;
    // The first line end is also the last character, so there is exactly one row.
    EXPECT_EQ(harness::UserRows(dir_).find('\n'), harness::UserRows(dir_).size() - 1)
        << "the sysop alone";
    EXPECT_EQ(store->FindById(1).value_or(config::User{}).name, system.sysop);
    EXPECT_EQ(store->CheckLogin(system.sysop, "geheim").result,
              config::LoginCheck::Result::Accepted);

    // Nothing names the demo's board; its own templates of areas and groups stay out.
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir_)) {
        // Plug-in programs are left out of the search, which covers every other file of the new
        // board.
        if (!entry.is_regular_file() || entry.path().extension() == ".PEX") continue;
        const std::string bytes = harness::ReadWhole(entry.path());
        for (const char *demo : {"Saltmarsh", "Brackenhaven", "Hollis", "Pemberton"})
            EXPECT_EQ(bytes.find(demo), std::string::npos) << entry.path() << " " << demo;
    }
    const fs::path templates = dir_ / "D/PB/PEX/PELLIX/TEMPLATE";
    EXPECT_TRUE(fs::exists(templates / "DEFAULT.TPL"));
    EXPECT_TRUE(fs::exists(templates / "COMREPLY.TPL"));
    // The general templates above are kept, while those named by a number belong to single areas
    // or groups of the demo and would be wrong for this board's own.
    EXPECT_FALSE(fs::exists(templates / "2.TPL"));
    EXPECT_FALSE(fs::exists(templates / "5.TPL"));
    EXPECT_NE(harness::ReadWhole(dir_ / "D/PB/PEX/DOVEPICK.INI")
                  .find("HEADER = Kleiner Hafen  -  choose a message area"),
              std::string::npos);

    // The lister: nothing to read, its screen with the board's name.
    const harness::RunResult nothing = Lister("enter snap esc");
    EXPECT_EQ(nothing.exit_code, 0) << nothing.output;
    ASSERT_GE(nothing.screens.size(), 1u);
    const harness::Screen &nomsg = nothing.screens[0];
    // Fourteen characters are one blank and the thirteen of the board's name.
    EXPECT_EQ(nomsg.Row(1).substr(0, 14), " Kleiner Hafen") << nomsg.Text();
    EXPECT_NE(nomsg.Text().find("Nothing to read here"), std::string::npos) << nomsg.Text();

    // A first post, and the list shows it under the board's name.
    const harness::CommandResult posted = harness::RunPexhost(
        {"post", "--system", dir_.string(), "--area", "1", "--from", "J\u00f6rg Nordstr\u00f6m",
         "--to", "All", "--subject", "Willkommen an Bord"},
        {}, "Der erste Beitrag.\n");
    ASSERT_EQ(posted.exit_code, 0) << posted.output;
    // Uses the same keys as before the post, so the one message is all that differs between the
    // two screens.
    const harness::RunResult listed = Lister("enter snap esc");
    ASSERT_GE(listed.screens.size(), 1u);
    const harness::Screen &list = listed.screens[0];
    EXPECT_EQ(list.Row(1).substr(0, 14), " Kleiner Hafen") << list.Text();
    EXPECT_NE(list.Text().find("Willkommen an Bord"), std::string::npos) << list.Text();
    // The notice for an empty board has to be gone, not just joined by the message.
    EXPECT_EQ(list.Text().find("Nothing to read here"), std::string::npos) << list.Text();
}

// All rows share one target directory and each must be refused before it is made, so a row that
// left it behind would also spoil the rows after it.
TEST_F(EmptyInit, RefusalsLeaveNoDirectory) {
    // Again 2 stands mostly for options that do not fit together and 1 for values that are
    // refused. The name of 36 letters is one over the limit of 35. The row without
    // --password-stdin fails because the command runs with no terminal to ask on.
    const struct {
        std::vector<std::string> words;
        int exit_code;
        const char *message;
    } rows[] = {
        {{"--empty", "--password-stdin"}, 2, "--empty needs --sysop NAME"},
        {{"--sysop", "Sam"}, 2, "--sysop goes with --empty"},
        {{"--empty", "--sysop", "All", "--password-stdin"}, 1,
         "the sysop cannot be named 'All'"},
        {{"--empty", "--sysop", "Sam", "--address", "fido", "--password-stdin"}, 1,
         "'address' = 'fido' is not a FidoNet address"},
        {{"--empty", "--sysop", std::string(36, 's'), "--password-stdin"}, 1,
         "'sysop' is longer than 35 characters"},
        {{"--empty", "--sysop", "Sam\x1b]0;x\x07", "--password-stdin"}, 2,
         "--sysop must not hold control characters"},
        {{"--empty", "--sysop", "Sam"}, 1, "no terminal to ask the password on"},
        {{"--empty", "--sysop", "Sam", "--password-stdin"}, 1,
         "characters a caller's terminal cannot send"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> words = {"init", dir_.string()};
        words.insert(words.end(), row.words.begin(), row.words.end());
        // One row is about the password and not about the options, so it is picked out by its
        // message and given a euro sign, a character the DOS code page lacks. The other rows get a
        // plain password, so that it cannot be the reason for their refusal.
        const bool euro = std::string(row.message).find("cannot send") != std::string::npos;
        const harness::CommandResult result =
            harness::RunPexhost(words, {}, euro ? "\u20ac\n" : "secret\n");
        EXPECT_EQ(result.exit_code, row.exit_code) << result.output;
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(dir_));
    }
}

}  // namespace
