// interop_test.cpp - the JAM code against the real FidoNet tosser (Debian's crashmail):
//   1. a base the correct (arm64) build tossed reads back field by field;
//   2. a base the broken amd64 build tossed still shows all its messages, and the repair mends
//      its CRCs and counters;
//   3. messages appended here (LOCAL, not SENT) are exported by the tosser's SCAN and arrive
//      intact in its outbound packets.
// peer.sh beside this file sets the tosser up (once, cached) and runs it. Without root and
// without the cached tosser the tests are skipped with the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/fidonet_packet.h"
#include "tests/harness/msgbase_fixture.h"

namespace {

namespace fs = std::filesystem;
using msgbase::Status;
using Lines = std::vector<std::string>;

// Both macros come from the build and have to be defined when this file is compiled.
const std::string kScript = PEX_INTEROP_SCRIPT;
const std::string kCache = PEX_INTEROP_CACHE;

// A short scratch directory: the tosser cuts longer paths of its areas.
class Work {
public:
    Work() {
        // A writable array, because mkdtemp puts the real name over the six X characters in place.
        char tmpl[] = "/tmp/pexjam-XXXXXX";
        path_ = mkdtemp(tmpl) ? tmpl : "";
    }
    ~Work() {
        // The error_code overload reports a failure here instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        // After a failed check the folder stays, so that the tosser's bases, packets and logs can
        // be looked at.
        if (!::testing::Test::HasFailure()) fs::remove_all(path_, ec);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Binary, so that 8-bit characters and NUL bytes of packets arrive as they are. A file that cannot
// be opened gives an empty string.
std::string Slurp(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs peer.sh; 77 from it means the tosser cannot be had here.
int Peer(const std::string &args) {
    // Blocks until the script has ended, so its output files are complete when the caller goes on.
    int status = std::system((kScript + " " + args).c_str());
    // A script ended by a signal has no exit code; -1 keeps it apart from 0 and from the 77 that
    // skips the test.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs peer.sh with these arguments; skips the test when the tosser cannot be had here.
#define PEER_OR_SKIP(args)                                                                         \
    do {                                                                                           \
        std::string args_ = (args);                                                                \
        int rc_ = Peer(args_);                                                                     \
        if (rc_ == 77)                                                                             \
            GTEST_SKIP() << "the FidoNet tosser is not available here (peer.sh " << args_          \
                         << " said why above)";                                                    \
        ASSERT_EQ(rc_, 0) << "peer.sh " << args_;                                                  \
    } while (0)

// Stops at the first status that is not Ok, so an error part way looks like a shorter list. The
// callers compare the size with the number they expect.
std::vector<msgbase::Message> All(msgbase::Base &base) {
    std::vector<msgbase::Message> out;
    msgbase::Message m;
    for (auto s = msgbase::First(base, 0, 1, &m); s == Status::Ok;
         s = msgbase::Next(base, m.number, 1, &m))
        out.push_back(m);
    return out;
}

// EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. After a
// failure the caller compares with whatever lines there are.
Lines Text(msgbase::Base &base, const msgbase::Message &m) {
    Lines lines;
    EXPECT_EQ(msgbase_test::DisplayLinesOf(base, m, &lines), Status::Ok) << base.error;
    return lines;
}

TEST(Interop, ABaseTheCorrectTosserWroteReadsBackFieldByField) {
    Work work;
    std::string w = work.path() + "/toss";
    PEER_OR_SKIP("setup " + kCache);
    // Taken on both sides of the toss, so the dates of the messages can be checked without knowing
    // the exact second they were written.
    uint32_t before = msgbase::LocalNow();
    PEER_OR_SKIP("toss arm64 " + kCache + " " + w);
    uint32_t after = msgbase::LocalNow();
    std::string msgid1 = Slurp(w + "/msgid1");
    // Keeps the first line only. Without a line break find gives npos and the whole content stays.
    msgid1 = msgid1.substr(0, msgid1.find('\n'));

    msgbase::Base echo;
    ASSERT_EQ(msgbase::Open(w + "/msgbase/peer_echo", msgbase::Mode::Read, &echo), Status::Ok)
        << echo.error;
    std::vector<msgbase::Message> ms = All(echo);
    // ASSERT, because the loop and the checks below index ms and expected by position.
    ASSERT_EQ(ms.size(), 4u);
    struct {
        const char *from, *to, *subject;
        msgbase::Address orig;
    } expected[] = {
        {"Alice Carter", "All", "Nodelist update", {2, 250, 2, 0}},
        {"Bob Hansen", "All", "Dropped sessions?", {2, 250, 3, 0}},
        {"Charlie Moss", "Alice Carter", "Re: Nodelist update", {2, 250, 2, 0}},
        {"Dora Lind", "All", "Gr\374\337e", {2, 250, 2, 0}},
    };
    for (size_t i = 0; i < ms.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(ms[i].number, i + 1);
        EXPECT_EQ(ms[i].from, expected[i].from);
        EXPECT_EQ(ms[i].to, expected[i].to);
        EXPECT_EQ(ms[i].subject, expected[i].subject);
        EXPECT_EQ(ms[i].orig, expected[i].orig);
        // Echomail goes to an area and not to a node, so no destination address may appear.
        EXPECT_TRUE(ms[i].dest.Empty());
        // Two seconds of slack on either side. The 2 is added to the date and not taken from
        // before, which keeps the unsigned numbers from wrapping.
        EXPECT_GE(ms[i].date_written + 2, before);
        EXPECT_LE(ms[i].date_written, after + 2);
        // One comparison for two bits: the echo bit must be set and the private bit clear.
        EXPECT_EQ(ms[i].attributes & (jam::kTypeEcho | jam::kPrivate), jam::kTypeEcho);
    }
    EXPECT_EQ(ms[0].msgid, msgid1);
    // The reply link is checked from both ends: message 1 names 3 as its first reply, message 3
    // names 1 as its parent, and the REPLY id of 3 equals the MSGID of 1. Message 2 answers
    // nothing, so its link is 0.
    EXPECT_EQ(ms[0].reply_first, 3u);
    EXPECT_EQ(ms[2].reply_to, 1u);
    EXPECT_EQ(ms[2].replyid, msgid1);
    EXPECT_EQ(ms[1].reply_to, 0u);
    // The lines come without kludges, while empty lines, the tear line and the origin line stay.
    EXPECT_EQ(
        Text(echo, ms[0]),
        (Lines{"Hi all,", "", "the new node list is up.", "Please check your entry.", "", "Alice",
               "--- CrashWrite II/Linux 1.7", " * Origin: Carter's Corner (2:250/2.0)"}));
    EXPECT_EQ(ms[3].charset, "LATIN-1 2");
    // The text is converted from Latin-1 to code page 437: the sharp s, \337 in the subject above,
    // is \341 here, and the u umlaut \374 is \201. The subject was compared in its Latin-1 bytes.
    EXPECT_EQ(Text(echo, ms[3])[0], "Gr\201\341e aus K\224ln");
    msgbase::CheckReport report = msgbase::Check(w + "/msgbase/peer_echo");
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);

    msgbase::Base net;
    ASSERT_EQ(msgbase::Open(w + "/msgbase/netmail", msgbase::Mode::Read, &net), Status::Ok)
        << net.error;
    std::vector<msgbase::Message> ns = All(net);
    ASSERT_EQ(ns.size(), 1u);
    EXPECT_EQ(ns[0].from, "Alice Carter");
    EXPECT_EQ(ns[0].to, "Lab Sysop");
    EXPECT_EQ(ns[0].subject, "Download limit");
    EXPECT_TRUE(ns[0].attributes & jam::kPrivate);
    EXPECT_TRUE(ns[0].attributes & jam::kTypeNet);
    // The point number 7 has to survive; the echomail from the same node has point 0.
    EXPECT_EQ(ns[0].orig, (msgbase::Address{2, 250, 2, 7}));
    EXPECT_EQ(ns[0].dest, (msgbase::Address{2, 250, 1, 0}));
    EXPECT_EQ(Text(net, ns[0]),
              (Lines{"Dear sysop,", "", "please raise my download limit.", "", "Alice"}));
    EXPECT_TRUE(msgbase::Check(w + "/msgbase/netmail").Ok());
}

TEST(Interop, ABaseTheBrokenTosserWroteStillShowsAllItsMessages) {
    Work work;
    std::string w = work.path() + "/toss";
    PEER_OR_SKIP("toss amd64 " + kCache + " " + w);
    msgbase::Base echo;
    ASSERT_EQ(msgbase::Open(w + "/msgbase/peer_echo", msgbase::Mode::Read, &echo), Status::Ok)
        << echo.error;
    std::vector<msgbase::Message> ms = All(echo);
    ASSERT_EQ(ms.size(), 4u);
    const char *subjects[] = {"Nodelist update", "Dropped sessions?", "Re: Nodelist update",
                              "Gr\374\337e"};
    for (size_t i = 0; i < ms.size(); ++i) {
        EXPECT_EQ(ms[i].subject, subjects[i]);
        EXPECT_FALSE(Text(echo, ms[i]).empty());
    }
    // A backward walk from beyond the end must reach the same four messages although the CRCs and
    // counters are wrong.
    std::vector<msgbase::Message> back;
    msgbase::Message m;
    for (auto s = msgbase::First(echo, 100, -1, &m); s == Status::Ok;
         s = msgbase::Next(echo, m.number, -1, &m))
        back.push_back(m);
    EXPECT_EQ(back.size(), 4u);
    // Its CRCs are garbage, and the checker says so.
    msgbase::CheckReport report = msgbase::Check(w + "/msgbase/peer_echo");
    EXPECT_FALSE(report.Ok());
    // Looks for one kind among the findings instead of comparing the whole list, since other
    // findings may stand beside it.
    bool crc_finding = false;
    for (const auto &e : report.entries)
        crc_finding = crc_finding || e.finding == msgbase::Finding::UserCrc;
    EXPECT_TRUE(crc_finding) << msgbase::FormatReport(report);
    // The repair sets them and keeps every message as it was.
    std::vector<Lines> texts;
    // Taken before the repair, so that there is something to compare the repaired texts with.
    for (const msgbase::Message &m : ms) texts.push_back(Text(echo, m));
    msgbase::RepairReport repair;
    std::string error;
    ASSERT_EQ(msgbase::Repair(w + "/msgbase/peer_echo", &repair, &error), Status::Ok) << error;
    report = msgbase::Check(w + "/msgbase/peer_echo");
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);
    // Reads through the handle that was opened before the repair, so a reader who had the base
    // open must still see the same messages afterwards.
    std::vector<msgbase::Message> repaired = All(echo);
    ASSERT_EQ(repaired.size(), ms.size());
    for (size_t i = 0; i < ms.size(); ++i) {
        EXPECT_EQ(repaired[i].number, ms[i].number);
        EXPECT_EQ(repaired[i].subject, ms[i].subject);
        EXPECT_EQ(Text(echo, repaired[i]), texts[i]);
    }

    msgbase::Base net;
    ASSERT_EQ(msgbase::Open(w + "/msgbase/netmail", msgbase::Mode::Read, &net), Status::Ok)
        << net.error;
    std::vector<msgbase::Message> ns = All(net);
    ASSERT_EQ(ns.size(), 1u);
    EXPECT_EQ(ns[0].subject, "Download limit");
    EXPECT_TRUE(ns[0].attributes & jam::kPrivate);
}

// The packets in the outbound folder, decoded.
std::vector<packet::Message> Outbound(const std::string &dir) {
    // The order follows the directory walk, which is unspecified, so callers look a message up by
    // its subject and not by its place.
    std::vector<packet::Message> out;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        // .pkt: echomail packets; .out: the netmail packet of a node in the outbound folder.
        std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".pkt" && ext != ".out")) continue;
        packet::Packet p;
        std::string error;
        // A packet that does not decode fails the test, but the loop goes on with the other files.
        EXPECT_TRUE(packet::Decode(Slurp(entry.path()), &p, &error))
            << entry.path() << ": " << error;
        for (auto &m : p.messages) out.push_back(m);
    }
    return out;
}

// Compares the whole subject, so "Welcome to the host" does not find the reply "Re: Welcome to the
// host". The pointer leads into ms and is good only while that vector lives unchanged; without a
// match it is null.
const packet::Message *BySubject(const std::vector<packet::Message> &ms,
                                 const std::string &subject) {
    for (const auto &m : ms)
        if (m.subject == subject) return &m;
    return nullptr;
}

// The whole line has to match, name and value, as in "PID: pexhost 1".
bool HasKludge(const packet::Message &m, const std::string &kludge) {
    return std::find(m.kludges.begin(), m.kludges.end(), kludge) != m.kludges.end();
}

// Two echomails and one netmail are written here, the tosser scans the bases, and its packets are
// decoded and compared with what went in. Last, the echo base is opened again to see what the
// tosser changed in it.
TEST(Interop, AppendedMessagesAreExportedIntactByTheTosser) {
    Work work;
    std::string w = work.path() + "/scan";
    PEER_OR_SKIP("setup " + kCache);
    fs::remove_all(w);
    fs::create_directories(w + "/msgbase");

    msgbase::Base echo, net;
    ASSERT_EQ(msgbase::Create(w + "/msgbase/host_echo", &echo), Status::Ok) << echo.error;
    msgbase::NewMessage first;
    first.from = "Host Sysop";
    first.to = "All";
    first.subject = "Welcome to the host";
    first.date_written = msgbase::LocalNow();
    first.attributes = jam::kLocal | jam::kTypeEcho;
    first.orig = {2, 250, 1, 0};
    // A fixed serial for each message, so the three MSGIDs differ.
    first.msgid_serial = 0x65000001;
    first.pid = "pexhost 1";
    first.text = "Welcome!\nThis came from the host.\n";
    first.origin = "The Host BBS";
    uint32_t n1, n2;
    ASSERT_EQ(msgbase::Append(echo, first, &n1), Status::Ok) << echo.error;
    // Starts as a copy, so address, date, attributes, PID and origin are those of the first
    // message. The serial has to be replaced below, or both would carry the same one.
    msgbase::NewMessage reply = first;
    reply.from = "Greta Lind";
    reply.to = "Host Sysop";
    reply.subject = "Re: Welcome to the host";
    reply.text = "Thanks \x84\x94\x81!\n";
    // The link is given as a message number; the packet must later show it as a REPLY kludge with
    // the parent's MSGID.
    reply.reply_to = n1;
    reply.msgid_serial = 0x65000002;
    ASSERT_EQ(msgbase::Append(echo, reply, &n2), Status::Ok) << echo.error;
    msgbase::Message parent;
    // Read back because the complete MSGID is made by the append and is not known here otherwise.
    ASSERT_EQ(msgbase::Read(echo, n1, &parent), Status::Ok);

    ASSERT_EQ(msgbase::Create(w + "/msgbase/netmail", &net), Status::Ok) << net.error;
    msgbase::NewMessage note;
    note.from = "Host Sysop";
    note.to = "Bob Hansen";
    note.subject = "Private note";
    note.date_written = msgbase::LocalNow();
    note.attributes = jam::kLocal | jam::kPrivate | jam::kTypeNet;
    note.orig = {2, 250, 1, 0};
    note.dest = {2, 250, 2, 0};
    note.msgid_serial = 0x65000003;
    note.pid = "pexhost 1";
    note.text = "Hi Bob,\nthis is private.\n";
    uint32_t n3;
    ASSERT_EQ(msgbase::Append(net, note, &n3), Status::Ok) << net.error;
    msgbase::Message note_read;
    ASSERT_EQ(msgbase::Read(net, n3, &note_read), Status::Ok);
    // Both handles are given up before the tosser works on the same files; the echo base is opened
    // afresh after the scan.
    msgbase::Close(&echo);
    msgbase::Close(&net);

    PEER_OR_SKIP("scan " + kCache + " " + w);
    std::vector<packet::Message> out = Outbound(w + "/outbound");
    // Two echomails and one netmail. ASSERT, with the tosser's own output as the message, because
    // the lookups below make no sense without them.
    ASSERT_EQ(out.size(), 3u) << Slurp(w + "/log/scan.out");

    const packet::Message *e1 = BySubject(out, "Welcome to the host");
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1->area, "HOST.ECHO");
    EXPECT_EQ(e1->from, "Host Sysop");
    EXPECT_EQ(e1->to, "All");
    EXPECT_TRUE(HasKludge(*e1, "MSGID: " + parent.msgid));
    EXPECT_TRUE(HasKludge(*e1, "PID: pexhost 1"));
    // Neither the character set nor the time zone was set in the new message, so these two kludges
    // test what the append adds by itself.
    EXPECT_TRUE(HasKludge(*e1, "CHRS: CP437 2"));
    EXPECT_TRUE(HasKludge(*e1, "TZUTC: " + msgbase::TzUtc()));
    // Must stop the test, since the lines below are indexed up to 3.
    ASSERT_GE(e1->lines.size(), 4u);
    EXPECT_EQ(e1->lines[0], "Welcome!");
    EXPECT_EQ(e1->lines[1], "This came from the host.");
    // The text given had two lines only; the tear line is built from the PID, and the origin line
    // from the origin and the address.
    EXPECT_EQ(e1->lines[2], "--- pexhost 1");
    EXPECT_EQ(e1->lines[3], " * Origin: The Host BBS (2:250/1)");
    EXPECT_EQ(e1->fixed.orig_net, 250);
    EXPECT_EQ(e1->fixed.orig_node, 1);
    // Bit 0 of the packet's attribute word is the private flag.
    EXPECT_EQ(e1->fixed.attribute & 1, 0); // not private

    const packet::Message *e2 = BySubject(out, "Re: Welcome to the host");
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->to, "Host Sysop");
    EXPECT_TRUE(HasKludge(*e2, "REPLY: " + parent.msgid));
    ASSERT_GE(e2->lines.size(), 1u);
    EXPECT_EQ(e2->lines[0], "Thanks \x84\x94\x81!");

    const packet::Message *p = BySubject(out, "Private note");
    ASSERT_NE(p, nullptr);
    // A packet message without an area is netmail.
    EXPECT_TRUE(p->area.empty());
    EXPECT_EQ(p->from, "Host Sysop");
    EXPECT_EQ(p->to, "Bob Hansen");
    EXPECT_EQ(p->fixed.attribute & 1, 1); // private
    EXPECT_EQ(p->fixed.dest_net, 250);
    EXPECT_EQ(p->fixed.dest_node, 2);
    EXPECT_TRUE(HasKludge(*p, "MSGID: " + note_read.msgid));
    // Only the first two lines are compared, as more may follow. The size test keeps the iterators
    // inside the vector; a shorter text is compared whole and then fails with its lines shown.
    EXPECT_EQ(p->lines.size() >= 2 ? Lines(p->lines.begin(), p->lines.begin() + 2) : p->lines,
              (Lines{"Hi Bob,", "this is private."}));

    // The tosser marked them sent and left the bases consistent.
    ASSERT_EQ(msgbase::Open(w + "/msgbase/host_echo", msgbase::Mode::Read, &echo), Status::Ok);
    for (const auto &m : All(echo)) EXPECT_TRUE(m.attributes & jam::kSent) << m.number;
    msgbase::CheckReport report = msgbase::Check(w + "/msgbase/host_echo");
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);
}

} // namespace
