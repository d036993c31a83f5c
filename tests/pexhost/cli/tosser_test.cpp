// pexhost with the real FidoNet tosser (Debian's crashmail, set up by the message base's
// peer.sh): a base the tosser filled reads back through `pexhost messages`, messages written
// with `pexhost post` leave the system by the tosser's SCAN, and so does a reply written in the
// mail lister, threaded to what it answers; the lastread file stays through the tosser's
// tossing, deleting and packing with the counts right. Skipped where the tosser cannot be had.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/fidonet_packet.h"
#include "tests/harness/harness.h"
#include "tests/harness/msgbase_fixture.h"

namespace {

namespace fs = std::filesystem;

// The build defines both macros. The commands below are joined from these strings with single
// blanks, and the shell splits them again.
const std::string kPeer = PEX_INTEROP_SCRIPT;
const std::string kCache = PEX_INTEROP_CACHE;

// std::system returns a wait status, not the exit code, so the code is taken out only when the
// script exited by itself. A script ended by a signal, or a shell that could not be started, gives
// -1, which PEER_OR_SKIP reports as a failure because it is neither 0 nor 77.
int Peer(const std::string &arguments) {
    const int status = std::system((kPeer + " " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs peer.sh; skips the test when the tosser cannot be had here (peer.sh said why).
#define PEER_OR_SKIP(arguments)                                                          \
    do {                                                                                 \
        const std::string words_ = (arguments);                                          \
        const int rc_ = Peer(words_);                                                    \
        if (rc_ == 77) GTEST_SKIP() << "the FidoNet tosser is not available here";       \
        ASSERT_EQ(rc_, 0) << "peer.sh " << words_;                                       \
    } while (0)

// Gathers the messages of the packets below dir into one list. The order is that in which the
// directory is walked, which is unspecified, so callers look messages up by their fields and not
// by position.
std::vector<packet::Message> Outbound(const fs::path &dir) {
    std::vector<packet::Message> out;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".pkt" && ext != ".out")) continue;
        // A new packet for each file, so that one file's messages are not added again with the
        // next. A file that does not decode fails the test but does not end the walk.
        packet::Packet p;
        std::string error;
        EXPECT_TRUE(packet::Decode(harness::ReadWhole(entry.path()), &p, &error))
            << entry.path() << ": " << error;
        out.insert(out.end(), p.messages.begin(), p.messages.end());
    }
    return out;
}

// The result points into the caller's vector and is good only while that vector lives unchanged.
// The first match wins; nullptr means no match, which one check below wants.
const packet::Message *BySubject(const std::vector<packet::Message> &messages,
                                 const std::string &subject) {
    for (const auto &m : messages) {
        if (m.subject == subject) return &m;
    }
    return nullptr;
}

// A short scratch directory: the tosser cuts long paths of its areas.
class Tosser : public ::testing::Test {
protected:
    // The system description names JAM bases below work_, which do not exist yet: a test must run
    // the toss before it reads an area. Area 1 receives the tossed echomail, area 2 is for
    // posting, area 3 holds the netmail.
    Tosser() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pexcm-XXXXXX";
        scratch_ = mkdtemp(pattern);
        work_ = scratch_ / "peer";  // the tosser's folder, made anew by each toss
        system_ = scratch_ / "system";
        fs::create_directories(system_);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a command reads it.
        std::ofstream(system_ / "system.ini")
            << "[system]\nname = Host BBS\nsysop = Lab Sysop\naddress = 2:250/1\n"
               "origin = The Host BBS\n"
               "[area 1]\nname = Peer echo\nkind = echomail\ntag = PEER.ECHO\njam = "
            << (work_ / "msgbase" / "peer_echo").string()
            << "\n[area 2]\nname = Host echo\nkind = echomail\ntag = HOST.ECHO\njam = "
            << (work_ / "msgbase" / "host_echo").string()
            << "\n[area 3]\nname = Netmail\nkind = netmail\njam = "
            << (work_ / "msgbase" / "netmail").string() << "\n";
    }
    // A failed test leaves its folder behind with the tosser's logs and the bases. The error_code
    // form of remove_all keeps a failed removal from throwing out of the destructor.
    ~Tosser() override {
        std::error_code failure;
        if (!HasFailure()) fs::remove_all(scratch_, failure);
    }

    // Puts --system behind the given words. That suits the sysop's commands but not "run", where
    // words after the plug-in's name belong to the plug-in; those command lines are built in full
    // by the tests.
    harness::CommandResult Pexhost(std::vector<std::string> words, const std::string &input = "") {
        words.insert(words.end(), {"--system", system_.string()});
        return harness::RunPexhost(words, {}, input);
    }

    fs::path scratch_, work_, system_;
};

TEST_F(Tosser, TossedMessagesReadBackAndPostedOnesAreExported) {
    // The macro returns from the function it stands in, by skip or by failed assertion, so it is
    // used directly in the test bodies. Setup comes first, then the toss that fills the bases.
    PEER_OR_SKIP("setup " + kCache);
    PEER_OR_SKIP("toss arm64 " + kCache + " " + work_.string());

    const harness::CommandResult echo = Pexhost({"messages", "1"});
    ASSERT_EQ(echo.exit_code, 0) << echo.output;
    // Each row is searched for as a piece of the output, so what follows the subject is left open.
    // The two names take 22 columns each, padding included. The last subject has letters outside
    // ASCII, which tests how the listing writes them.
    const char *const rows[] = {
        "     1  Alice Carter          All                   Nodelist update",
        "     2  Bob Hansen            All                   Dropped sessions?",
        "     3  Charlie Moss          Alice Carter          Re: Nodelist update",
        "     4  Dora Lind             All                   Gr\u00fc\u00dfe",
    };
    for (const char *row : rows) {
        EXPECT_NE(echo.output.find(row), std::string::npos) << row << "\n" << echo.output;
    }
    const harness::CommandResult net = Pexhost({"messages", "3"});
    EXPECT_NE(net.output.find("Alice Carter          Lab Sysop             Download limit"),
              std::string::npos)
        << net.output;
    // The private column ends a row and the last row ends the output, so the last four bytes,
    // "yes" and the line end, are the netmail's answer.
    EXPECT_EQ(net.output.substr(net.output.size() - 4), "yes\n") << "the netmail is private";

    // Posting only stores the message in the area's base; it goes into a packet when the scan
    // below runs. The text comes from the input, one message line for each input line.
    ASSERT_EQ(Pexhost({"post", "--area", "2", "--from", "Lab Sysop", "--to", "All", "--subject",
                       "Posted from the shell"},
                      "Hello from pexhost.\nSecond line.\n")
                  .exit_code,
              0);
    // Netmail needs an address as well as a name. The 2:250/2 given here comes back below as net
    // 250, node 2 in the packet.
    ASSERT_EQ(Pexhost({"post", "--area", "3", "--from", "Lab Sysop", "--to", "Alice Carter",
                       "--subject", "Your limit", "--to-address", "2:250/2"},
                      "Raised.\n")
                  .exit_code,
              0);
    PEER_OR_SKIP("scan " + kCache + " " + work_.string());
    // The pointers found below point into this vector, so it is kept to the end of the test.
    const std::vector<packet::Message> out = Outbound(work_ / "outbound");

    const packet::Message *posted = BySubject(out, "Posted from the shell");
    ASSERT_NE(posted, nullptr) << harness::ReadWhole(work_ / "log" / "scan.out");
    EXPECT_EQ(posted->area, "HOST.ECHO");
    EXPECT_EQ(posted->from, "Lab Sysop");
    EXPECT_EQ(posted->to, "All");
    // An assertion, because the four lines are indexed next. More lines may follow the origin
    // line.
    ASSERT_GE(posted->lines.size(), 4u);
    EXPECT_EQ(posted->lines[0], "Hello from pexhost.");
    EXPECT_EQ(posted->lines[1], "Second line.");
    // These two lines were not in the posted text: the origin's wording and the address come from
    // system.ini.
    EXPECT_EQ(posted->lines[2], "--- pexhost");
    EXPECT_EQ(posted->lines[3], " * Origin: The Host BBS (2:250/1)");

    const packet::Message *netmail = BySubject(out, "Your limit");
    ASSERT_NE(netmail, nullptr);
    // Only echomail names an area in a packet; netmail is told apart by having none.
    EXPECT_TRUE(netmail->area.empty());
    EXPECT_EQ(netmail->to, "Alice Carter");
    EXPECT_EQ(netmail->fixed.dest_net, 250);
    EXPECT_EQ(netmail->fixed.dest_node, 2);
    // Bit 0 of the attribute word in a FidoNet packet is the private flag.
    EXPECT_NE(netmail->fixed.attribute & 1, 0) << "private";
    EXPECT_EQ(BySubject(out, "Download limit"), nullptr) << "tossed mail is not sent back";
}

// Area 1's counts for a caller from `pexhost areas --user`: messages, new, to the caller.
std::string AreaCounts(const harness::CommandResult &areas) {
    std::istringstream lines(areas.output);
    for (std::string line; std::getline(lines, line);) {
        // Splits a row at blanks, which works because area 1's name is exactly two words: "1 Peer
        // echo 4 4 1" gives number 1, the words Peer and echo, then 4, 4 and 1. Renaming the area
        // with more or fewer words would shift the counts.
        std::istringstream words(line);
        std::string number, first, second, total, fresh, personal;
        if (words >> number >> first >> second >> total >> fresh >> personal && number == "1")
            return total + " " + fresh + " " + personal;
    }
    // Returned in place of the counts, so a failed comparison prints the whole output.
    return "(no area 1 in: " + areas.output + ")";
}

TEST_F(Tosser, LastreadStaysThroughTossingDeletingAndPacking) {
    PEER_OR_SKIP("setup " + kCache);
    PEER_OR_SKIP("toss arm64 " + kCache + " " + work_.string());
    std::ofstream(system_ / "users.ini")
        << "[user 1]\nname = Lab Sysop\nlevel = 255\n\n[user 2]\nname = Alice Carter\n"
           "level = 10\n";
    // With no [drives] section, D: is the system's folder D, and plug-ins are looked for in
    // D:\PB\PEX.
    fs::create_directories(system_ / "D" / "PB" / "PEX");
    fs::copy_file(harness::BuiltPlugin("MSGTEST.PEX"),
                  system_ / "D" / "PB" / "PEX" / "MSGTEST.PEX");
    std::ofstream(scratch_ / "no-keys.txt") << "";
    auto counts = [&] { return AreaCounts(Pexhost({"areas", "--user", "Alice Carter"})); };
    // Reads the given messages in one run of the plug-in. For 1 and 2 its arguments become "msgtmp
    // 1 1 + msgtmp 1 2".
    auto read = [&](const std::vector<std::string> &numbers) {
        // Options come before the plug-in: everything after it is the plug-in's.
        std::vector<std::string> words = {"run",     "--system", system_.string(), "--user",
                                          "Alice Carter", "--keys",
                                          (scratch_ / "no-keys.txt").string(), "msgtest"};
        for (const std::string &number : numbers) {
            // The plug-in's name is the last word only before the first group, so the plus sign
            // goes between groups and never in front.
            if (words.back() != "msgtest") words.push_back("+");
            words.insert(words.end(), {"msgtmp", "1", number});
        }
        const harness::CommandResult run = harness::RunPexhost(words);
        // A failure here leaves the lambda, not the test; the count checked next then fails too.
        ASSERT_EQ(run.exit_code, 0) << run.output;
    };
    const fs::path jlr = work_ / "msgbase" / "peer_echo.jlr";

    EXPECT_EQ(counts(), "4 4 1") << "message 3 is to Alice";
    read({"1", "2", "3"});
    // Messages 1 to 3 are read, so only 4 is new, and Alice's own message 3 no longer counts.
    EXPECT_EQ(counts(), "4 1 0");
    // Another reader's record as another JAM program wrote it: the CRC of another name, that
    // program's user id 9, lastread 2.
    {
        // A JAM lastread record is four 32-bit fields: the CRC of the name, the user id, the last
        // message read and the highest read.
        const uint32_t record[4] = {0x6F1E2A4Bu, 9, 2, 2};
        std::ofstream(jlr, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char *>(record), sizeof record);
    }
    const std::string kept = harness::ReadWhole(jlr);
    // Two records of 16 bytes: Alice's, written by the plug-in's run, and the one just appended.
    // Three reads have left her a single record.
    ASSERT_EQ(kept.size(), 32u);

    PEER_OR_SKIP("more " + kCache + " " + work_.string());
    EXPECT_EQ(harness::ReadWhole(jlr), kept) << "the tosser keeps the lastread file";
    EXPECT_EQ(counts(), "6 3 1") << "two tossed, the second to Alice";
    // Messages 1 to 3 were read already, so the total falls from 6 to 3 while 4, 5 and 6 stay new.
    PEER_OR_SKIP("maint " + kCache + " " + work_.string() + " 3");
    EXPECT_EQ(counts(), "3 3 1") << "the three oldest marked deleted";
    PEER_OR_SKIP("pack " + kCache + " " + work_.string());
    EXPECT_EQ(harness::ReadWhole(jlr), kept) << "packing keeps the lastread file";
    // Had the pack renumbered the messages from 1, Alice's lastread of 3 would cover them all and
    // nothing would be new.
    EXPECT_EQ(counts(), "3 3 1") << "numbers kept by the pack";
    // Lastread is one number, so reading 6 also takes 4 and 5 out of the new ones.
    read({"6"});
    EXPECT_EQ(counts(), "3 0 0");
    const harness::CommandResult check =
        Pexhost({"jam", "check", (work_ / "msgbase" / "peer_echo").string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
}

// The mail lister and the area selector with the demo system's files, in the tosser's system.
void InstallLister(const fs::path &system) {
    // The whole tree goes first: it brings the folder the plug-ins are copied into, and the built
    // plug-ins then replace any of the same name.
    fs::copy(fs::path(PEX_DEMO_DIR) / "D", system / "D",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char *plugin : {"PELLIX.PEX", "DOVEPICK.PEX"}) {
        fs::copy_file(harness::BuiltPlugin(plugin), system / "D" / "PB" / "PEX" / plugin,
                      fs::copy_options::overwrite_existing);
    }
}

// Opens the base anew for each call, so it sees what the lister or the tosser has written since.
// On failure it records the error and returns the message as it stands, as a function with a
// result cannot use ASSERT.
msgbase::Message Header(const fs::path &base_path, uint32_t number) {
    msgbase::Base base;
    msgbase::Message m;
    if (msgbase::Open(base_path.string(), msgbase::Mode::Read, &base) != msgbase::Status::Ok ||
        msgbase::Read(base, number, &m) != msgbase::Status::Ok) {
        ADD_FAILURE() << "no message " << number << " in " << base_path << ": " << base.error;
    }
    return m;
}

// A caller reads a tossed message in the lister, replies with the blank key and saves the
// quoted opening text: the reply is in the JAM base, threaded to the original, listed by the
// sysop's command, and the tosser's scan sends it out with a REPLY kludge naming the original.
TEST_F(Tosser, AReplyWrittenInTheListerIsThreadedAndExportedWithItsReplyKludge) {
    PEER_OR_SKIP("setup " + kCache);
    PEER_OR_SKIP("toss arm64 " + kCache + " " + work_.string());
    InstallLister(system_);
    const fs::path keys = scratch_ / "reply.keys";
    // The sysop at the console: order screen, read message 1, reply, keep the subject, save the
    // opening text as it is, then leave the list.
    std::ofstream(keys) << "enter enter \" \" enter \"/s\" enter enter \"q\"\n";
    // No --user is given, so the caller is the sysop, as the sender in the trace shows.
    const harness::CommandResult run = harness::RunPexhost(
        {"run", "--system", system_.string(), "--keys", keys.string(), "--trace",
         (scratch_ / "reply.trace").string(), "pellix", "1"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string trace = harness::ReadWhole(scratch_ / "reply.trace");
    ASSERT_NE(trace.find("post area=1 number=5 from=\"Lab Sysop\" to=\"Alice Carter\" "
                         "subject=\"Nodelist update\""),
              std::string::npos)
        << trace;

    const fs::path echo = work_ / "msgbase" / "peer_echo";
    // Read after the reply was saved, because saving it changes the original's links.
    const msgbase::Message original = Header(echo, 1);
    const msgbase::Message reply = Header(echo, 5);
    const std::string msgid1 = harness::ReadWhole(work_ / "msgid1");
    EXPECT_EQ(original.msgid + "\n", msgid1);
    // The link is kept twice: as a message number, which holds inside this base, and as the
    // original's MSGID, which still means something on another system.
    EXPECT_EQ(reply.reply_to, 1u);
    EXPECT_EQ(reply.replyid, original.msgid);
    std::vector<uint32_t> chain;
    // The original points to its first reply and each reply to the next one. The limit of 10 ends
    // the walk if the links run in a circle.
    for (uint32_t n = original.reply_first; n != 0 && chain.size() < 10;
         n = Header(echo, n).reply_next) {
        chain.push_back(n);
    }
    EXPECT_EQ(chain.back(), 5u) << "the reply ends the original's reply chain";
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(echo.string(), msgbase::Mode::Read, &base), msgbase::Status::Ok);
    std::vector<std::string> lines;
    ASSERT_EQ(msgbase_test::DisplayLinesOf(base, reply, &lines), msgbase::Status::Ok);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Hi Alice!");
    // AC are the initials of Alice Carter, whose text is quoted. The line is searched for, so the
    // opening text may change around it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "AC> the new node list is up."), lines.end());
    const msgbase::CheckReport report = msgbase::Check(echo.string());
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);

    const harness::CommandResult listed = Pexhost({"messages", "1"});
    EXPECT_NE(listed.output.find("     5  Lab Sysop             Alice Carter          "
                                 "Nodelist update"),
              std::string::npos)
        << listed.output;

    PEER_OR_SKIP("scan " + kCache + " " + work_.string());
    const std::vector<packet::Message> out = Outbound(work_ / "outbound");
    const packet::Message *sent = nullptr;
    // The subject alone is not enough, as the original has the same one; the sender tells the
    // reply apart.
    for (const packet::Message &m : out) {
        if (m.subject == "Nodelist update" && m.from == "Lab Sysop") sent = &m;
    }
    ASSERT_NE(sent, nullptr) << harness::ReadWhole(work_ / "log" / "scan.out");
    EXPECT_EQ(sent->area, "PEER.ECHO");
    EXPECT_EQ(sent->to, "Alice Carter");
    const std::string kludge = "REPLY: " + original.msgid;
    EXPECT_NE(std::find(sent->kludges.begin(), sent->kludges.end(), kludge), sent->kludges.end())
        << ::testing::PrintToString(sent->kludges);
    EXPECT_NE(std::find(sent->lines.begin(), sent->lines.end(), "AC> the new node list is up."),
              sent->lines.end());
}

}  // namespace
