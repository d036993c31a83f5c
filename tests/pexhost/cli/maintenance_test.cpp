// The maintenance commands as a sysop runs them: init of a new system from the demo, areas,
// messages, post, user add/list/passwd, jam check; their help and their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "pexhost/cli/demo_messages.h"
#include "pexhost/config/description.h"
#include "pexhost/config/users.h"
#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/message_system.h"
#include "tests/harness/msgbase_fixture.h"
#include "tests/harness/users.h"

namespace {

namespace fs = std::filesystem;
using message_test::MessageSystem;

// The system option goes after the caller's words, so a test spells out only the command itself.
// The words are taken by value: a list such as the post words used several times in one test stays
// as it was, without a second --system piling up.
harness::CommandResult Pexhost(std::vector<std::string> words, const fs::path &system,
                               const std::string &input = "") {
    words.push_back("--system");
    words.push_back(system.string());
    return harness::RunPexhost(words, {}, input);
}

// A newline at the end of the text adds no empty last line, so "a\nb\n" gives two lines, and an
// empty text gives none. A carriage return would stay in its line.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads the base through the library and not through the command under test, so the tests see what
// was really stored.
std::vector<msgbase::Message> Walk(const std::string &base_path) {
    std::vector<msgbase::Message> out;
    msgbase::Base base;
    if (msgbase::Open(base_path, msgbase::Mode::Read, &base) != msgbase::Status::Ok) {
        // ADD_FAILURE and not ASSERT, because a gtest ASSERT returns void and cannot stand in a
        // function that returns a value. The test goes on with an empty list, but is marked as
        // failed.
        ADD_FAILURE() << base.error;
        return out;
    }
    msgbase::Message m;
    // The number of the message just read is where the search for the next one starts; m is then
    // overwritten with what was found. The walk stops at the first status that is not Ok.
    for (auto s = msgbase::First(base, 1, 1, &m); s == msgbase::Status::Ok;
         s = msgbase::Next(base, m.number, 1, &m)) {
        out.push_back(m);
    }
    return out;
}

// Gives each test a scratch directory of its own and no system, since making the system is what
// these tests are about.
class Init : public ::testing::Test {
protected:
    Init() {
        // mkdtemp writes the name it chose over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pexhost-init-XXXXXX";
        base_ = mkdtemp(pattern);
    }
    ~Init() override {
        std::error_code failure;
        // After a failure the directory stays, so that what init made can be looked at. The
        // error_code form is used because remove_all would otherwise be able to throw out of a
        // destructor.
        if (!HasFailure()) fs::remove_all(base_, failure);
    }
    fs::path base_;
};

TEST_F(Init, MakesANewSystemFromTheDemo) {
    // This path does not exist yet: init has to create it. The test for a directory that is
    // already there but empty comes further down.
    const fs::path dir = base_ / "new";
    const harness::CommandResult made = harness::RunPexhost({"init", dir.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;

    const config::LoadResult loaded = config::LoadSystem(dir);
    ASSERT_TRUE(loaded.system) << (loaded.errors.empty() ? "" : loaded.errors[0]);
    const config::System &system = *loaded.system;
    EXPECT_EQ(system.areas.size(), 12u);
    EXPECT_FALSE(fs::exists(dir / "messages")) << "the message sources stay in the source tree";

    // Every source message is in its area's base, in file order, with its reply link.
    std::map<int, fs::path> sources;
    // The expected messages come from the same source files that init reads, so changing the
    // demo's texts needs no change here. Files whose names DemoFileArea does not take are left
    // out.
    for (const auto &entry : fs::directory_iterator(fs::path(PEX_DEMO_DIR) / "messages")) {
        int area = 0;
        if (cli::DemoFileArea(entry.path().filename().string(), &area)) {
            sources[area] = entry.path();
        }
    }
    // With no sources found, the loop below would expect nothing in any area and check no message
    // at all.
    ASSERT_FALSE(sources.empty());
    // A sample without a sender address counts as written on this system, so the system's own
    // address is needed as the default below.
    msgbase::Address own;
    msgbase::ParseAddress(system.address, &own);
    for (const config::Area &area : system.areas) {
        const std::vector<msgbase::Message> stored = Walk(area.jam_base.string());
        std::vector<cli::DemoMessage> samples;
        // An area without a source file keeps an empty sample list. Its base must still exist and
        // open, as Walk reports a failure otherwise, and it must hold no messages.
        if (sources.count(area.number) != 0) {
            std::string error;
            ASSERT_TRUE(cli::ParseDemoMessages(harness::ReadWhole(sources[area.number]), "demo",
                                               &samples, &error))
                << error;
        }
        // Has to be an ASSERT: the loop below uses one index for both lists, so a shorter stored
        // list would be read past its end.
        ASSERT_EQ(stored.size(), samples.size()) << area.name;
        for (size_t i = 0; i < samples.size(); ++i) {
            const msgbase::Message &m = stored[i];
            // Numbers run from 1 without gaps, in file order. That is also why a sample's reply_to
            // can be compared directly with the number stored in the base.
            EXPECT_EQ(m.number, i + 1) << area.name;
            EXPECT_EQ(m.from, samples[i].from) << area.name << " " << i + 1;
            EXPECT_EQ(m.subject, samples[i].subject) << area.name << " " << i + 1;
            EXPECT_EQ(m.date_written, samples[i].date_written) << area.name << " " << i + 1;
            EXPECT_EQ(m.reply_to, static_cast<uint32_t>(samples[i].reply_to)) << area.name;
            EXPECT_EQ((m.attributes & jam::kPrivate) != 0, samples[i].is_private) << area.name;
            // No address, or the system's own, means the message was written here; any other
            // address means it came in from elsewhere.
            const bool local = samples[i].from_address.value_or(own) == own;
            EXPECT_EQ((m.attributes & jam::kLocal) != 0, local) << area.name << " " << i + 1;
            // Sent is expected in one case only: a message written here in an area that is not
            // local. A message from another address never has it, nor does one in a local area,
            // which has nowhere to send to.
            EXPECT_EQ((m.attributes & jam::kSent) != 0,
                      local && area.kind != config::AreaKind::Local)
                << "samples written here are not sent out again: " << area.name;
        }
    }

    const harness::CommandResult users = Pexhost({"user", "list"}, dir);
    EXPECT_EQ(users.exit_code, 0) << users.output;
    EXPECT_NE(users.output.find(system.sysop), std::string::npos) << users.output;
    // The user list shows "set" or "none" in its password column; the blanks on both sides keep
    // the word from matching inside a name.
    EXPECT_EQ(users.output.find(" set "), std::string::npos) << "no demo user has a password";

    const fs::path plugins = dir / "D" / "PB" / "PEX";
    EXPECT_TRUE(fs::exists(plugins / "PELLIX.PEX"));
    EXPECT_TRUE(fs::exists(plugins / "DOVEPICK.PEX"));
    EXPECT_TRUE(fs::exists(plugins / "WRENPICK.PEX"));
    EXPECT_FALSE(fs::exists(plugins / "PEXTEST.PEX")) << "test plug-ins are not installed";
    // This plug-in is installed under another name than it is built with, and only when the build
    // made it. Comparing the two answers lets the test pass with and without it.
    EXPECT_EQ(fs::exists(plugins / "__SEARCH.PEX"),
              fs::exists(harness::BuiltPlugin("PELLSRCH.PEX")));
    // One record of 500 bytes for each of the 12 areas counted above, 6000 bytes in all.
    EXPECT_EQ(fs::file_size(dir / "D" / "PB" / "MESSAGES.PB"), 12u * 500u);
}

TEST_F(Init, RefusesADirectoryThatIsNotEmpty) {
    const fs::path dir = base_ / "taken";
    fs::create_directories(dir);
    std::ofstream(dir / "mine.txt") << "keep me";
    const harness::CommandResult result = harness::RunPexhost({"init", dir.string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("exists and is not an empty directory"), std::string::npos)
        << result.output;
    // Still a single entry, so the refusal came before init wrote anything beside the file that
    // was there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(harness::ReadWhole(dir / "mine.txt"), "keep me");

    // It is the contents that matter and not whether the directory exists, so a directory made
    // beforehand is no obstacle.
    fs::create_directories(base_ / "empty");
    EXPECT_EQ(harness::RunPexhost({"init", (base_ / "empty").string()}).exit_code, 0)
        << "an empty directory is taken";
}

// Gives each test a system with a local, a netmail and an echomail area and one caller besides the
// sysop. Number 3 is left free on purpose of the tests below: it serves as an area that is not
// there. New areas or callers here change the expected listings and user numbers.
class Commands : public ::testing::Test {
protected:
    Commands() {
        system_.AddArea(1, "General");
        system_.AddArea(2, "Netmail", "kind = netmail\n");
        system_.AddArea(4, "Echo", "kind = echomail\ntag = AN.ECHO\ngroups = all\n");
        system_.AddCaller("Ann Able", 20, "Annie");
    }
    fs::path Root() { return system_.fixture().root(); }
    MessageSystem system_;
};

TEST_F(Commands, AreasListsNumberNameKindMessagesGroups) {
    system_.Post(1, "Ann Able", "All", "One");
    system_.Post(1, "Ann Able", "All", "Two");
    // Message 1 goes and message 2 stays, so the count must be 1. A listing that took the highest
    // message number would say 2.
    system_.Delete(1, 1);
    const harness::CommandResult result = Pexhost({"areas"}, Root());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(Lines(result.output),
              (std::vector<std::string>{
                  " AREA  NAME                            KIND      MESSAGES  GROUPS",
                  "    1  General                         local            1  -",
                  "    2  Netmail                         netmail          0  -",
                  "    4  Echo                            echomail         0  all"}));
}

TEST_F(Commands, MessagesListsWhatACallerWouldFind) {
    msgbase::NewMessage m;
    // Byte 81 is the u with two dots. The escape ends before the r, which is no hex digit.
    m.from = "J\x81rgen Baum";  // CP437
    m.to = "Ann Able";
    m.subject = "Private word";
    m.date_written = 1729496525;  // 2024-10-21 07:42:05 as written
    m.attributes = jam::kLocal | jam::kPrivate;
    system_.Post(1, m);
    system_.Post(1, "Ann Able", "All", "Deleted");
    // The deleted message must not be listed, which leaves two lines: the heading and message 1.
    system_.Delete(1, 2);
    const harness::CommandResult result = Pexhost({"messages", "1"}, Root());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const std::vector<std::string> lines = Lines(result.output);
    ASSERT_EQ(lines.size(), 2u) << result.output;
    // Columns are padded by characters and not by bytes: the sender has 11 characters, but 12
    // bytes in UTF-8, and gets 11 blanks, while the 8 characters of Ann Able get 14. The time is
    // shown without its seconds, and the last column is the private flag.
    EXPECT_EQ(lines[1], "     1  J\u00fcrgen Baum           Ann Able              Private word  "
                        "                  2024-10-21 07:42  yes");
    // Exit code 1 is for a well-formed request the system cannot meet, as area 3 does not exist; 2
    // is for words that make no sense, as x is not a number.
    EXPECT_EQ(Pexhost({"messages", "3"}, Root()).exit_code, 1);
    EXPECT_EQ(Pexhost({"messages", "x"}, Root()).exit_code, 2);
}

TEST_F(Commands, MessagesShowsControlBytesOfHeadersAsBlanks) {
    // A header from another system may hold escape sequences; the sysop's terminal gets none.
    system_.Post(1, "Evil\x1b]0;pwned\x07One", "All\x1b[6n", "Hi\x1b[2J\x05there");
    const harness::CommandResult result = Pexhost({"messages", "1"}, Root());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\x05'), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\x07'), std::string::npos) << result.output;
    // Each control byte turns into one blank and the printable characters after it stay, so ESC
    // ]0;pwned BEL One is shown as " ]0;pwned One" after the name's first word.
    EXPECT_NE(result.output.find("Evil ]0;pwned One"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Hi [2J there"), std::string::npos) << result.output;
}

TEST_F(Commands, PostWritesAMessageFromTheShell) {
    const harness::CommandResult posted =
        Pexhost({"post", "--area", "1", "--from", "Sam Sysop", "--to", "Ann Able", "--subject",
                 "Gr\u00fc\u00dfe", "--private"},
                Root(), "first line\nsecond line\n");
    EXPECT_EQ(posted.exit_code, 0) << posted.output;
    EXPECT_NE(posted.output.find("message 1 posted in area 1 (General)"), std::string::npos);
    std::ofstream(Root() / "text.txt") << "from a file\r\n";
    // This call writes its options as --name=value where the first one used separate words, so
    // both spellings are covered. The file ends its line with CR LF, and the CR must not turn up
    // in the stored text.
    EXPECT_EQ(Pexhost({"post", "--area=4", "--from=Sam Sysop", "--to=All", "--subject=Echo",
                       "--text-file", (Root() / "text.txt").string()},
                      Root())
                  .exit_code,
              0);

    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(system_.BasePath(1), msgbase::Mode::Read, &base), msgbase::Status::Ok);
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, 1, &m), msgbase::Status::Ok);
    // The literal is split because e is a hex digit: written in one piece, the escape would run on
    // to \xE1e, which does not fit in a char.
    EXPECT_EQ(m.subject, "Gr\x81\xE1" "e") << "UTF-8 on the command line, CP437 in the base";
    // Compared as a whole and not bit by bit, so any further attribute on the message fails the
    // test too.
    EXPECT_EQ(m.attributes, uint32_t{jam::kLocal | jam::kTypeLocal | jam::kPrivate});
    std::vector<std::string> lines;
    msgbase_test::DisplayLinesOf(base, m, &lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second line"}));

    msgbase::Base echo;
    ASSERT_EQ(msgbase::Open(system_.BasePath(4), msgbase::Mode::Read, &echo), msgbase::Status::Ok);
    ASSERT_EQ(msgbase::Read(echo, 1, &m), msgbase::Status::Ok);
    msgbase_test::DisplayLinesOf(echo, m, &lines);
    // The echomail area adds a tear line and an origin line with the system's address to the text.
    // The post in the local area above got neither.
    EXPECT_EQ(lines, (std::vector<std::string>{"from a file", "--- pexhost",
                                               " * Origin: Harness Test BBS (2:280/1)"}));

    // The way back: the listing turns the stored CP437 bytes into UTF-8 again.
    const harness::CommandResult listed = Pexhost({"messages", "1"}, Root());
    EXPECT_NE(listed.output.find("Gr\u00fc\u00dfe"), std::string::npos) << listed.output;
}

// Each row fails for one reason. Code 2 marks a command line that is incomplete or malformed, code
// 1 a complete one that is turned down for what it names or holds.
TEST_F(Commands, PostRefusals) {
    const struct {
        std::vector<std::string> words;
        int exit_code;
        const char *message;
    } rows[] = {
        {{"post", "--area", "1", "--to", "All", "--subject", "S"}, 2, "--from is needed"},
        {{"post", "--area", "9", "--from", "A", "--to", "B", "--subject", "S"}, 1,
         "the system has no area 9"},
        {{"post", "--area", "2", "--from", "A", "--to", "B", "--subject", "S"}, 2,
         "a netmail needs --to-address"},
        {{"post", "--area", "1", "--from", "A", "--to", "B", "--subject", "S", "--text-file",
          "/nonexistent/text"},
         1, "the text cannot be read from /nonexistent/text"},
        {{"post", "--area", "1", "--bogus"}, 2, "unknown option --bogus"},
        {{"post", "--area", "1", "--from", "A\x1b[2J", "--to", "B", "--subject", "S"}, 1,
         "--from must not hold control characters"},
        {{"post", "--area", "1", "--from", "A", "--to", "B\x07", "--subject", "S"}, 1,
         "--to must not hold control characters"},
        {{"post", "--area", "1", "--from", "A", "--to", "B", "--subject", "\x1b]0;title\x07"},
         1, "--subject must not hold control characters"},
    };
    for (const auto &row : rows) {
        // Text is supplied for each row, so that none can be refused merely because the message is
        // empty.
        const harness::CommandResult result = Pexhost(row.words, Root(), "text\n");
        EXPECT_EQ(result.exit_code, row.exit_code) << row.message << "\n" << result.output;
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
    }
    // A refusal must leave nothing behind. The netmail area has to be empty here also because the
    // single message expected further down is the one posted next.
    EXPECT_TRUE(Walk(system_.BasePath(1)).empty());
    EXPECT_TRUE(Walk(system_.BasePath(2)).empty());

    // The same words as the refused netmail row, now with the address it lacked. 1:2/3.4 is read
    // as zone 1, net 2, node 3 and point 4.
    EXPECT_EQ(Pexhost({"post", "--area", "2", "--from", "A", "--to", "B", "--subject", "S",
                       "--to-address", "1:2/3.4"},
                      Root(), "hi\n")
                  .exit_code,
              0);
    const std::vector<msgbase::Message> net = Walk(system_.BasePath(2));
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(net[0].dest, (msgbase::Address{1, 2, 3, 4}));
    // The command was given no --private; the netmail area alone sets the flag.
    EXPECT_NE(net[0].attributes & jam::kPrivate, 0u) << "netmail is private";
}

TEST_F(Commands, UsersAreAddedListedAndGetPasswords) {
    // The flags are given as BA and come back as AB in the listing below, so their order on the
    // command line does not matter.
    const harness::CommandResult added =
        Pexhost({"user", "add", "--name", "Cid Carver", "--alias", "Cid", "--level", "30",
                 "--flags", "BA", "--password-stdin"},
                Root(), "sea shanty\n");
    EXPECT_EQ(added.exit_code, 0) << added.output;
    // The number 3 depends on the users the fixture made beforehand; the next user added gets 4.
    EXPECT_NE(added.output.find("user 3 added: Cid Carver\n"), std::string::npos) << added.output;
    // Blanks around a name are not kept: what is said is what was saved.
    const harness::CommandResult spacey =
        Pexhost({"user", "add", "--name", "  Spacey  ", "--password-stdin"}, Root(), "\n");
    EXPECT_EQ(spacey.exit_code, 0) << spacey.output;
    EXPECT_NE(spacey.output.find("user 4 added: Spacey\n"), std::string::npos) << spacey.output;
    // The database may still hold its latest changes in the write-ahead log, so a search of the
    // main file alone could miss a password that was written.
    const std::string store = harness::ReadWhole(Root() / "users.db") +
                              harness::ReadWhole(Root() / "users.db-wal");
    EXPECT_EQ(store.find("sea shanty"), std::string::npos) << "no password in the clear";
    EXPECT_NE(harness::UserRows(Root()).find("$argon2id$"), std::string::npos);

    const harness::CommandResult listed = Pexhost({"user", "list"}, Root());
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_EQ(listed.output.find("argon2"), std::string::npos) << "the list shows no hash";
    EXPECT_NE(listed.output.find("   3  Cid Carver                Cid                      30  AB"
                                 "        set           1      0"),
              std::string::npos)
        << listed.output;
    // A caller made by the fixture without a password or flags: the list says none and shows a
    // dash.
    EXPECT_NE(listed.output.find("Ann Able                  Annie                    20  -"
                                 "         none"),
              std::string::npos)
        << listed.output;

    // The user is found by alias, and in lower case though it was saved as Annie. Ann Able had no
    // password until now, so this sets a first one.
    EXPECT_EQ(Pexhost({"user", "passwd", "--password-stdin", "annie"}, Root(), "new one\n")
                  .exit_code,
              0);
    // The store is opened directly, with just the root and the sysop's name filled in, to check
    // the passwords by a real login and not by what the commands printed.
    config::System system;
    system.root = Root();
    system.sysop = message_test::kSysop;
    std::string error;
    auto opened = config::UserStore::Open(system, &error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->CheckLogin("Annie", "new one").result, config::LoginCheck::Result::Accepted);
    // Changing one user's password must leave the other's alone. This login also goes by name
    // where the one before went by alias.
    EXPECT_EQ(opened->CheckLogin("Cid Carver", "sea shanty").result,
              config::LoginCheck::Result::Accepted);

    // An empty line as the password takes the password away and is not an error.
    const harness::CommandResult cleared =
        Pexhost({"user", "passwd", "--password-stdin", "Cid Carver"}, Root(), "\n");
    EXPECT_NE(cleared.output.find("password of user 3 removed"), std::string::npos);
}

// Names are compared without regard to case, so "ann able" and "sam sysop" clash with users that
// exist, and SYSOP is reserved as an alias too. Dan Doe can appear in several rows because none of
// them may create him.
TEST_F(Commands, UserRefusals) {
    const struct {
        std::vector<std::string> words;
        int exit_code;
        const char *message;
    } rows[] = {
        {{"user", "add", "--name", "ann able", "--password-stdin"}, 1, "already taken"},
        {{"user", "add", "--name", "sam sysop", "--password-stdin"}, 1, "belongs to the sysop"},
        {{"user", "add", "--name", "Dan Doe"}, 1, "no terminal to ask the password on"},
        {{"user", "add", "--name", "Dan Doe", "--level", "40000", "--password-stdin"}, 2,
         "--level needs a number from 0 to 32767"},
        {{"user", "add", "--name", "Dan Doe", "--flags", "a", "--password-stdin"}, 2,
         "--flags takes letters A-Z and digits 1-6"},
        {{"user", "passwd", "--password-stdin", "Nobody"}, 1, "there is no user 'Nobody'"},
        {{"user", "remove"}, 2, "say add, list, passwd, set or delete"},
        {{"user", "delete"}, 2, "delete needs one NAME"},
        {{"user", "add", "--name", "All", "--password-stdin"}, 1, "reserved for the board"},
        {{"user", "add", "--name", "Dan", "--alias", "SYSOP", "--password-stdin"}, 1,
         "reserved for the board"},
    };
    // The rows of the user table are compared as a whole before and after, so even a refusal that
    // had changed a single field would show.
    const std::string before = harness::UserRows(Root());
    for (const auto &row : rows) {
        const harness::CommandResult result = Pexhost(row.words, Root(), "secret\n");
        EXPECT_EQ(result.exit_code, row.exit_code) << row.message << "\n" << result.output;
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
    }
    EXPECT_EQ(harness::UserRows(Root()), before);
}

TEST_F(Commands, APasswordACallerCannotTypeIsRefused) {
    const std::string before = harness::UserRows(Root());
    for (const char *password : {"\u20acuro\n", "snow\u2603man\n", "tab\there\n"}) {
        const harness::CommandResult result =
            Pexhost({"user", "passwd", "--password-stdin", "annie"}, Root(), password);
        EXPECT_EQ(result.exit_code, 1) << password << result.output;
        EXPECT_NE(result.output.find("characters a caller's terminal cannot send"),
                  std::string::npos)
            << result.output;
    }
    // Must come before the last command, which does change the row.
    EXPECT_EQ(harness::UserRows(Root()), before);
    EXPECT_EQ(Pexhost({"user", "passwd", "--password-stdin", "annie"}, Root(), "gr\u00fc\u00dfe\n")
                  .exit_code,
              0)
        << "CP437 has these";
}

TEST_F(Commands, JamCheckReportsFindings) {
    system_.Post(1, "Ann Able", "All", "One");
    system_.Post(1, "Ann Able", "All", "Two");
    // The base is named by its path without an extension; the next check names the same base by
    // its area number.
    const harness::CommandResult good = Pexhost({"jam", "check", system_.BasePath(1)}, Root());
    EXPECT_EQ(good.exit_code, 0) << good.output;
    EXPECT_NE(good.output.find("  OK"), std::string::npos) << good.output;
    EXPECT_EQ(Pexhost({"jam", "check", "1"}, Root()).exit_code, 0) << "an area's number";

    // ActiveMsgs (offset 12 of the header info block) no longer counts the messages.
    {
        // Opened for both reading and writing, because a stream opened for output alone would cut
        // the file to nothing. The block around it closes the file, so the bytes are on disk
        // before the next command reads them.
        std::fstream jhr(system_.BasePath(1) + ".jhr",
                         std::ios::in | std::ios::out | std::ios::binary);
        jhr.seekp(12);
        // The number 7 as four bytes, lowest first. The length is given because the text holds
        // zero bytes. Two messages were posted and none deleted, so the check must report 7
        // against 2.
        jhr.write("\x07\x00\x00\x00", 4);
    }
    const harness::CommandResult damaged = Pexhost({"jam", "check", "1"}, Root());
    EXPECT_EQ(damaged.exit_code, 1) << damaged.output;
    EXPECT_NE(damaged.output.find("ActiveMsgs says 7, 2 headers are not deleted"),
              std::string::npos)
        << damaged.output;
    // A path with no base behind it is accepted as a command line and fails when the check runs,
    // hence 1 and not 2.
    const harness::CommandResult missing =
        Pexhost({"jam", "check", (Root() / "nothing").string()}, Root());
    EXPECT_EQ(missing.exit_code, 1) << missing.output;
    // An area the system does not have is a fault of the command line, as a bad word is.
    const harness::CommandResult no_area = Pexhost({"jam", "check", "9"}, Root());
    EXPECT_EQ(no_area.exit_code, 2) << no_area.output;
    EXPECT_NE(no_area.output.find("pexhost jam: the system has no area 9"), std::string::npos)
        << no_area.output;
    EXPECT_EQ(Pexhost({"jam", "fix", "1"}, Root()).exit_code, 2);
}

// Follows one base through its whole course: damaged, refused for a post, checked, repaired, and
// posted to again with the same words.
TEST_F(Commands, ADamagedBaseIsRefusedForPostsUntilJamCheckRepairsIt) {
    for (const char *subject : {"One", "Two", "Three"}) system_.Post(1, "Ann Able", "All", subject);
    // The three headers are still in the .jhr file, but an index of length 0 points to none of
    // them.
    fs::resize_file(system_.BasePath(1) + ".jdx", 0);  // the index emptied beside its headers
    const std::vector<std::string> post = {"post", "--area", "1", "--from", "Ann Able", "--to",
                                           "All", "--subject", "Four"};
    const harness::CommandResult refused = Pexhost(post, Root(), "text\n");
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_NE(refused.output.find("holds 3 headers (messages 1 to 3) that the index does not "
                                  "reach); nothing was written. `pexhost jam check --repair` "
                                  "mends it"),
              std::string::npos)
        << refused.output;

    // BASE inside the system directory, as the other commands take their paths.
    const std::string relative = fs::relative(system_.BasePath(1), Root()).string();
    // Without --repair the command only reports. The base is as damaged afterwards as before,
    // which the next command relies on to have something to mend.
    const harness::CommandResult checked = Pexhost({"jam", "check", relative}, Root());
    EXPECT_EQ(checked.exit_code, 1) << checked.output;
    EXPECT_NE(checked.output.find("that the index does not reach"), std::string::npos)
        << checked.output;

    const harness::CommandResult repaired = Pexhost({"jam", "check", "--repair", relative}, Root());
    EXPECT_EQ(repaired.exit_code, 0) << repaired.output;
    const std::vector<std::string> lines = Lines(repaired.output);
    // Looks for a whole line, so the indentation counts and a longer line that merely contains the
    // text does not match.
    const auto said = [&lines](const std::string &text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    // The report gives the full path, although the command was given one relative to the system.
    EXPECT_TRUE(said("repaired " + (Root() / relative).string() + ":")) << repaired.output;
    EXPECT_TRUE(said("  indexed 3 headers the index did not reach (1, 2, 3)")) << repaired.output;
    // The last line is the verdict after the repair, so the run ends with code 0 although it found
    // damage.
    EXPECT_EQ(lines.back(), "  OK") << repaired.output;
    const harness::CommandResult again = Pexhost({"jam", "check", "--repair", "1"}, Root());
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(again.output.find("repaired"), std::string::npos) << "a sound base is left alone";

    // The very words refused above are now accepted. The new message gets number 4, which shows
    // that the repaired index counts the three old ones and that none was lost or overwritten.
    EXPECT_EQ(Pexhost(post, Root(), "text\n").exit_code, 0);
    const std::vector<msgbase::Message> stored = Walk(system_.BasePath(1));
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.back().number, 4u);
    EXPECT_EQ(stored.back().subject, "Four");
}

TEST_F(Commands, APostLongerThanThePostLimitIsRefused) {
    std::string description = harness::ReadWhole(Root() / "system.ini");
    // 18 is the length of the address line with its newline, so the line is replaced by itself
    // plus the limit. If the fixture's address changes, find returns npos and replace throws; the
    // length has to change along with the text.
    description.replace(description.find("address = 2:280/1\n"), 18,
                        "address = 2:280/1\npost_limit = 1024\n");
    system_.fixture().WriteHostFile("system.ini", description);
    const std::vector<std::string> post = {"post", "--area", "1", "--from", "Ann Able", "--to",
                                           "All", "--subject", "Big"};
    // With a limit of 1024, reading may go up to 4 x 1024 = 4096 bytes. The 1025 bytes of the
    // first row are read whole and counted exactly; the 5000 of the second go beyond 4096, so its
    // message names the source and gives no count.
    const struct {
        std::string text, message;
    } rows[] = {
        {std::string(1025, 'x'), "The message has 1025 bytes, more than the 1024 this system "
                                 "takes. Nothing was posted (post_limit in system.ini)."},
        // Read no further than the limit can reach: four UTF-8 bytes a character.
        {std::string(5000, 'y'), "The text of standard input is longer than the 1024 bytes this "
                                 "system takes. Nothing was posted"},
        // "ü" is two bytes of UTF-8 and one of CP437: what is stored counts.
        {[] {
             std::string t;
             // 1100 characters make 2200 bytes of UTF-8, still below 4096, so the text is read
             // whole and then refused for its 1100 bytes of CP437.
             for (int i = 0; i < 1100; ++i) t += "\xC3\xBC";
             return t;
         }(),
         "The message has 1100 bytes"},
    };
    for (const auto &row : rows) {
        const harness::CommandResult refused = Pexhost(post, Root(), row.text);
        EXPECT_EQ(refused.exit_code, 1) << refused.output;
        EXPECT_NE(refused.output.find("pexhost post: " + row.message), std::string::npos)
            << refused.output;
    }
    EXPECT_TRUE(Walk(system_.BasePath(1)).empty());
    std::string fits;
    // 1000 characters are 2000 bytes on standard input, well over 1024, but 1000 once converted.
    // Accepting them shows that the limit is applied after the conversion.
    for (int i = 0; i < 1000; ++i) fits += "\xC3\xBC";
    EXPECT_EQ(Pexhost(post, Root(), fits + "\n").exit_code, 0);
}

TEST_F(Commands, EveryCommandHasHelp) {
    for (const char *command :
         {"init", "areas", "groups", "messages", "post", "user", "jam", "run"}) {
        // Called without a system, as help must work before there is one.
        const harness::CommandResult help = harness::RunPexhost({command, "--help"});
        EXPECT_EQ(help.exit_code, 0) << command;
        // rfind with position 0 can match only at the very start, so the usage line must be the
        // first thing printed.
        EXPECT_EQ(help.output.rfind("usage: pexhost " + std::string(command), 0), 0u)
            << help.output;
    }
    const harness::CommandResult overview = harness::RunPexhost({"--help"});
    for (const char *command :
         {"init", "areas", "groups", "messages", "post", "user", "jam", "run"}) {
        // The blanks around the name match its entry in the command list, and not the word inside
        // a longer one.
        EXPECT_NE(overview.output.find(std::string("  ") + command + " "), std::string::npos)
            << command;
    }
}

TEST_F(Commands, TheSystemComesFromTheEnvironmentWithoutSystem) {
    // Calls the harness directly, because the helper at the top adds --system to whatever it runs.
    // Here the variable is the only thing that names the system.
    const harness::CommandResult result =
        harness::RunPexhost({"areas"}, {{"PEXHOST_SYSTEM", Root().string()}});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("General"), std::string::npos);
}

}  // namespace
