// stopped_test.cpp - a toss stopped half way and run again loses nothing and doubles nothing:
// killed at every write it makes (strace's fault injection: SIGKILL at the Nth call of each
// writing system call), stopped by a full disk (a small tmpfs under the bases where the test
// may mount one, else ENOSPC injected into the texts' writes); and tossing while callers post.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "pexhost/archive/archive.h"
#include "tests/pexhost/ftn/board.h"

namespace ftn_test {
namespace {

// The system calls that write, and how often a whole toss of the fixture makes each.
const char *const kWritingCalls[] = {"pwrite64", "write",  "rename", "renameat2", "unlink",
                                     "unlinkat", "fsync", "fdatasync", "ftruncate"};

// Gives a status the way a shell does: the exit code, or 128 plus the signal. A command ended by
// SIGKILL, signal 9, gives 137, so any kill is nonzero for the callers.
int Shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Where the program isn't installed the shell itself returns 127, which counts as "no".
bool HaveStrace() { return Shell("strace -V >/dev/null 2>&1") == 0; }

// strace with these words; a sanitizer's leak check, which cannot run under ptrace, is off
// for what it traces.
std::string Strace(const std::string &words) {
    // The shell fills in ${ASAN_OPTIONS:-}, so options already set for the test run are kept and
    // the leak setting is added after them.
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace " + words;
}

// Makes one shell word of any text. Nothing is special within single quotes but the quote itself,
// which is written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'.
std::string Quoted(const std::string &word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The toss as a line of shell text, since it has to be placed behind strace or between other
// commands; Board::Pexhost starts the program directly for the tests.
std::string TossCommand(const Board &board) {
    return Quoted(harness::PexhostBinary().string()) + " ftn toss --quiet --system " +
           Quoted(board.root().string());
}

// A bundle of two packets (a duplicate and a bad tag among their six messages) in the inbound.
void PutMail(const Board &board) {
    // The packets are made outside the inbound and removed at the end, so the toss finds the
    // bundle only and the packets can't be taken twice.
    const fs::path work = board.root() / "mail";
    fs::create_directories(work);
    // It has the serial of the first message and another text, so only its MSGID makes it a
    // duplicate.
    TestMessage dupe = Echo("00000001", "first, again");
    // The stream is a temporary that is closed at the end of the statement, so the packet is
    // complete on disk before WriteZip reads it.
    std::ofstream(work / "a.pkt", std::ios::binary) << PacketBytes(
        {.messages = {Echo("00000001", "first"), Echo("00000002", "second"), dupe}});
    // NO.SUCH is no area of the board. Of the six messages four belong in the echo area, one in
    // the duplicates and one in the bad mail.
    std::ofstream(work / "b.pkt", std::ios::binary) << PacketBytes(
        {.messages = {Echo("00000003", "third"), Echo("00000004", "x", "NO.SUCH"),
                      Echo("00000005", "fifth")}});
    std::string error;
    ASSERT_TRUE(archive::WriteZip(board.Inbound() / "0000fffe.mo0",
                                  {{"a.pkt", work / "a.pkt"}, {"b.pkt", work / "b.pkt"}}, &error))
        << error;
    fs::remove_all(work);
}

// The MSGIDs in the order Messages gives them, so comparing the lists also checks the order.
std::vector<std::string> Msgids(const Board &board, int area) {
    std::vector<std::string> ids;
    for (const Stored &s : board.Messages(area)) ids.push_back(s.header.msgid);
    return ids;
}

// Everything of PutMail once, and nothing else, with sound bases and an empty inbound.
void ExpectTossedOnce(const Board &board, const std::string &what) {
    // Comparing whole lists catches a lost message, a doubled one and a changed order at once.
    EXPECT_EQ(Msgids(board, kTestEcho),
              (std::vector<std::string>{"2:250/2 00000001", "2:250/2 00000002",
                                        "2:250/2 00000003", "2:250/2 00000005"}))
        << what;
    // Exactly one duplicate is allowed, the one PutMail put in. A second run that filed messages
    // already tossed as duplicates would show up here.
    EXPECT_EQ(Msgids(board, kDupes), std::vector<std::string>{"2:250/2 00000001"}) << what;
    EXPECT_EQ(Msgids(board, kBad), std::vector<std::string>{"2:250/2 00000004"}) << what;
    for (int area : {kTestEcho, kDupes, kBad}) {
        const msgbase::CheckReport report = msgbase::Check(board.Base(area).string());
        // One finding is accepted: text that no header refers to, which a kill between writing a
        // text and its header can leave behind. It takes room but is no message. Any other finding
        // fails.
        for (const msgbase::CheckEntry &e : report.entries)
            EXPECT_EQ(e.finding, msgbase::Finding::UnreferencedText)
                << what << ": area " << area << "\n" << msgbase::FormatReport(report);
    }
    // Neither the bundle nor a packet unpacked from it may be left, or the next toss would take it
    // again.
    EXPECT_TRUE(FilesEndingIn(board.Inbound(), ".pkt").empty()) << what;
    EXPECT_TRUE(FilesEndingIn(board.Inbound(), ".mo0").empty()) << what;
}

// How many times a whole toss calls each writing system call (strace's count).
std::map<std::string, int> CallCounts() {
    Board board;
    PutMail(board);
    const fs::path table = board.root() / "calls.txt";
    std::string calls;
    // Joins the names with commas, as strace's trace= option takes them.
    for (const char *call : kWritingCalls) calls += std::string(calls.empty() ? "" : ",") + call;
    // -c makes strace write a table of totals instead of each call, and -f counts child processes
    // too.
    EXPECT_EQ(Shell(Strace("-f -c -o " + Quoted(table.string()) + " -e trace=" + calls + " " +
                           TossCommand(board))),
              0);
    ExpectTossedOnce(board, "the toss under strace");
    std::map<std::string, int> counts;
    std::ifstream in(table);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // A row holds share of time, seconds, microseconds per call, calls, errors if there were
        // any, and the name. The name is therefore taken from the end and the count from the
        // fourth word: "40.00 0.000120 3 40 pwrite64" gives 40. Headings and the total end in
        // other words and are passed over. A call that was never made has no row and no entry in
        // the map.
        if (w.size() >= 5 && std::find(std::begin(kWritingCalls), std::end(kWritingCalls),
                                       w.back()) != std::end(kWritingCalls))
            counts[w.back()] = std::atoi(w[3].c_str());
    }
    return counts;
}

TEST(Stopped, ATossKilledAtAnyWriteAndRunAgainLosesAndDoublesNothing) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    // The counts come from an undisturbed toss of the same mail and set how far the loops below
    // go.
    const std::map<std::string, int> counts = CallCounts();
    // A low count would mean the table wasn't read properly, and the loops would then test next to
    // nothing.
    ASSERT_GT(counts.at("pwrite64"), 30) << "the toss writes its messages";
    int stops = 0;
    for (const auto &[call, count] : counts) {
        for (int n = 1; n <= count; ++n) {
            // Each stop needs a board of its own, as the kill leaves this one half done.
            Board board;
            PutMail(board);
            const std::string what = "killed at " + call + " #" + std::to_string(n);
            // Only the Nth call of this one kind is hit. The kill is dealt out by strace, so the
            // program gets no chance to tidy up.
            const int killed = Shell(Strace("-f -qq -o /dev/null -e trace=" + call +
                                            " -e inject=" + call + ":signal=KILL:when=" +
                                            std::to_string(n) + " " + TossCommand(board)) +
                                     " >/dev/null 2>&1");
            // Only counted, not demanded of each run: a toss that makes fewer calls than the
            // counted one ends normally, and the second toss then finds nothing to do.
            stops += killed != 0;
            // The second run has no strace and must finish the work from whatever the first left
            // on disk.
            const harness::CommandResult again = board.Pexhost({"ftn", "toss"});
            EXPECT_EQ(again.exit_code, 0) << what << "\n" << again.output;
            ExpectTossedOnce(board, what);
            // Stops at the first kill point that fails; the others would mostly repeat the same
            // report at the cost of two tosses each.
            if (HasFailure()) return;
        }
    }
    // Without this the test would also pass if the injection never took effect and every toss
    // simply ran to its end.
    EXPECT_GT(stops, 30) << "the kills stopped the tosses";
}

// Mounts a tmpfs of `kib` over `dir` (false when this process may not); unmounted on leaving.
class Tmpfs {
public:
    // Mounting needs privileges that a test run often lacks. A refusal is no failure: it is kept
    // in mounted_, and the test takes the other way.
    Tmpfs(const fs::path &dir, int kib) : dir_(dir) {
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0,
                           ("size=" + std::to_string(kib) + "k").c_str()) == 0;
    }
    ~Tmpfs() {
        // MNT_DETACH takes the mount out of the tree at once, even if something still has a file
        // open there. In the test this object is declared after the Board, so it is destroyed
        // first and the directory is uncovered before the Board goes.
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // A remount changes the limit and keeps the files, so the half-written bases are still there
    // for the second toss.
    bool Grow(int kib) {
        return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT,
                       ("size=" + std::to_string(kib) + "k").c_str()) == 0;
    }

private:
    fs::path dir_;
    bool mounted_ = false;
};

// Twelve messages of 8 KB.
std::vector<TestMessage> BigMessages() {
    std::vector<TestMessage> messages;
    for (int i = 1; i <= 12; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "%08x", i);
        // Each message is filled with its own letter, 'b' for the first to 'm' for the twelfth, so
        // no two texts are alike.
        messages.push_back(Echo(serial, std::string(8000, static_cast<char>('a' + i))));
    }
    return messages;
}

void ExpectTwelveOnce(const Board &board) {
    // The total of twelve and one of each serial together rule out losses, doubles and strangers.
    // The serials must be formatted as in BigMessages: message 12 is 0000000c.
    const std::vector<std::string> ids = Msgids(board, kTestEcho);
    ASSERT_EQ(ids.size(), 12u);
    for (int i = 1; i <= 12; ++i) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "2:250/2 %08x", i);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), serial), 1) << serial;
    }
    // The second toss meets messages that the first had already stored from the same packet. They
    // must be passed over, not filed as duplicates.
    EXPECT_TRUE(board.Messages(kDupes).empty());
    EXPECT_TRUE(FilesEndingIn(board.Inbound(), ".pkt").empty());
}

TEST(Stopped, ATossStoppedByAFullDiskGoesOnOnceThereIsRoom) {
    Board board;
    const std::string bytes = PacketBytes({.messages = BigMessages()});
    board.Put("big.pkt", bytes);
    // The texts alone are 12 times 8000, or 96000 bytes, so 48 KB is used up part of the way
    // through.
    Tmpfs disk(board.root() / "msgbase", 48);
    harness::CommandResult full;
    if (disk.mounted()) {
        full = board.Pexhost({"ftn", "toss"});
    } else {
        if (!HaveStrace()) GTEST_SKIP() << "neither a tmpfs nor strace can be had here";
        // The base of area 1 made first, so that strace can be given its text file.
        ASSERT_EQ(board.Pexhost({"post", "--area", "6", "--from", "Sam Sysop", "--to", "All",
                                 "--subject", "x"}, "x\n").exit_code, 0);
        // Creating the base makes sure that the .jdt file exists, so that strace has a file to
        // match its -P path with.
        msgbase::Base base;
        ASSERT_EQ(msgbase::Create(board.Base(kTestEcho).string(), &base), msgbase::Status::Ok);
        // -P limits the injection to the text file of this one area. "when=6+" lets five writes
        // through and fails the sixth and all after it, so some messages are stored before the
        // disk seems full.
        const int status = Shell(Strace("-f -qq -o /dev/null -P " +
                                        Quoted(board.Base(kTestEcho).string() + ".jdt") +
                                        " -e trace=pwrite64 -e inject=pwrite64:error=ENOSPC:" +
                                        "when=6+ " + TossCommand(board)) + " > " +
                                 Quoted((board.root() / "full.txt").string()) + " 2>&1");
        full = {status, harness::ReadWhole(board.root() / "full.txt")};
    }
    // From here on both ways of filling the disk have to give the same result.
    EXPECT_EQ(full.exit_code, 1) << full.output;
    EXPECT_NE(full.output.find("No space left on device"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("stopped by an error"), std::string::npos) << full.output;
    EXPECT_EQ(harness::ReadWhole(board.Inbound() / "big.pkt"), bytes) << "the packet stays";
    const size_t before = board.Messages(kTestEcho).size();
    // The stop must come in the middle. With none stored or all twelve, the second toss would have
    // nothing to pick up from.
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, 12u);
    if (disk.mounted()) {
        // Only the tmpfs needs room made. In the other case the second toss runs without strace,
        // and its writes go through.
        ASSERT_TRUE(disk.Grow(4096));
    }
    const harness::CommandResult again = board.Pexhost({"ftn", "toss"});
    EXPECT_EQ(again.exit_code, 0) << again.output;
    ExpectTwelveOnce(board);
}

// Callers post into the echo area while the tosser writes into it: nothing of either is lost.
TEST(Stopped, CallersPostingWhileTheTosserWritesLoseNothing) {
    Board board;
    for (int p = 0; p < 4; ++p) {
        std::vector<TestMessage> messages;
        for (int i = 0; i < 100; ++i) {
            char serial[16];
            // The packet's number and the message's make up the serial, so all 400 differ: message
            // 10 of packet 2 is 0002000a. The texts are all the same, and the MSGID alone tells
            // them apart.
            std::snprintf(serial, sizeof serial, "%04x%04x", p, i);
            messages.push_back(Echo(serial, "tossed"));
        }
        std::string name = "p";
        name += std::to_string(p);
        name += ".pkt";
        board.Put(name, PacketBytes({.messages = messages}));
    }
    std::string posts;
    for (int caller = 0; caller < 4; ++caller) {
        // Each caller is a subshell in the background that posts 25 messages in turn, so four
        // posts and the toss can compete for the base. A background job's exit status isn't seen,
        // so a failed post prints a word that is looked for later.
        posts += "(for i in $(seq 25); do echo text | " +
                 Quoted(harness::PexhostBinary().string()) + " post --system " +
                 Quoted(board.root().string()) + " --area 1 --from 'Caller " +
                 std::to_string(caller) + "' --to All --subject \"post $i\" >/dev/null || "
                 "echo FAILED; done) & ";
    }
    const fs::path failed = board.root() / "failed.txt";
    // "wait" holds the shell until the callers are done; without it the area would be read while
    // posts were still coming in. Its own status is what Shell returns, so zero says nothing of
    // the toss or the posts, and the search for FAILED does that.
    ASSERT_EQ(Shell("(" + posts + TossCommand(board) + " || echo FAILED; wait) > " +
                    Quoted(failed.string()) + " 2>&1"),
              0);
    EXPECT_EQ(harness::ReadWhole(failed).find("FAILED"), std::string::npos)
        << harness::ReadWhole(failed);
    const std::vector<Stored> area = board.Messages(kTestEcho);
    // Four packets of 100 and four callers with 25 posts each.
    EXPECT_EQ(area.size(), 500u);
    std::map<std::string, int> tossed;
    int local = 0;
    for (const Stored &s : area) {
        // The local mark separates the callers' posts from the tossed mail.
        if (s.header.attributes & jam::kLocal) {
            ++local;
        } else {
            ++tossed[s.header.msgid];
        }
    }
    EXPECT_EQ(local, 100);
    // The map counts different MSGIDs. With 500 messages, 100 of them local, 400 different ones
    // mean that none was stored twice.
    EXPECT_EQ(tossed.size(), 400u);
    const msgbase::CheckReport report = msgbase::Check(board.Base(kTestEcho).string());
    // Stricter than after a kill: nothing was interrupted here, so the check must come out clear.
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);
}

} // namespace
} // namespace ftn_test
