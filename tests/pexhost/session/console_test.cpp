// The console backend over pipes: the remote line's keys (type-ahead, split sequences, Backspace
// and Del, UTF-8, the bounded queue, a flood), carrier, local key decoding with the quiet time of
// a lone Esc, waits that input ends, Ctrl-C.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pexhost/session/console.h"
#include "pexhost/session/remote_line.h"

namespace session {
namespace {

// Fixture that stands two pipes in for a terminal: Type writes to the input pipe, TakeInput or
// Wait lets the backend read and decode those bytes into the session's queue, and the tests
// inspect the queue or take keys from it as a plug-in would. The last argument of ConsoleBackend
// chooses a remote line (true) or the local keyboard (false), which decode differently. Tests of
// decoding alone feed a RemoteLine directly and pass the time themselves. The session needs its
// backend pointer set before keys or output are to pass through it.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input_), 0);
        ASSERT_EQ(pipe(output_), 0);
    }
    void TearDown() override {
        // Descriptors at -1 were not opened, or were already closed by the test itself.
        for (int fd : {input_[0], input_[1], output_[0], output_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    void Type(const std::string &bytes) {
        // The write blocks if the pipe has no room, so a test must let the backend read between
        // large amounts. A failed ASSERT here leaves Type but not the test that called it.
        ASSERT_EQ(write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string Queued() {
        std::string bytes;
        // Joining the entries hides where one key ends and the next begins; Keys keeps that apart.
        for (const auto &entry : session_.queue) bytes += entry.bytes;
        return bytes;
    }
    // The queued keys, each as the bytes a plug-in reads.
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (const auto &entry : session_.queue) keys.push_back(entry.bytes);
        return keys;
    }
    // Bytes written to the line that pexhost has not read yet.
    int Unread() {
        int count = 0;
        // FIONREAD counts the bytes still in the pipe, so bytes the backend had read ahead and
        // kept to itself would be missing from the count.
        ioctl(input_[0], FIONREAD, &count);
        return count;
    }

    int input_[2] = {-1, -1};
    int output_[2] = {-1, -1};
    Session session_;
};

TEST_F(Console, RemoteKeysKeepTheirBoundaries) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    backend.Start();
    // ESC O B, the application form of cursor Down, is queued as ESC [ B, so a plug-in meets a
    // single form.
    Type("ab\x1b[A\x03\rq\x1bOBz");
    backend.TakeInput(session_);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "\x1b[A", "\x03", "\r", "q",
                                                "\x1b[B", "z"}));
    EXPECT_EQ(session_.queue.back().source, Source::Remote);
    EXPECT_FALSE(session_.end_requested) << "a caller's Ctrl-C is a key like any other";

    // A key's rest goes to the remote byte reads, then nothing: never a byte of the next key.
    EXPECT_EQ(NextKey(session_), 'a');
    // 0xFF means that the current key has no more bytes; 'b' is already queued but must not be
    // handed out here.
    EXPECT_EQ(NextRemoteByte(session_), 0xFF);
    EXPECT_EQ(NextKey(session_), 'b');
    EXPECT_EQ(NextKey(session_), 0x1B);
    EXPECT_EQ(NextRemoteByte(session_), '[');
    EXPECT_EQ(NextRemoteByte(session_), 'A');
    EXPECT_EQ(NextRemoteByte(session_), 0xFF);
    EXPECT_EQ(NextKey(session_), 0x03);
    EXPECT_EQ(NextKey(session_), '\r');
    // Asking again after the end of a key still gives 0xFF and does not move on to the waiting
    // 'q'.
    EXPECT_EQ(NextRemoteByte(session_), 0xFF);
    EXPECT_EQ(NextRemoteByte(session_), 0xFF);
    EXPECT_EQ(NextKey(session_), 'q');
    backend.Stop();
}

// Every key of the queue as a plug-in reads it: the polled byte and the remote bytes after it.
std::vector<std::string> PluginKeys(Session &session) {
    std::vector<std::string> keys;
    // NextKey gives 0 for an empty queue, so the loop depends on NUL not being queued as a key.
    for (int first = NextKey(session); first != 0; first = NextKey(session)) {
        std::string key(1, static_cast<char>(first));
        for (int rest = NextRemoteByte(session); rest != 0xFF; rest = NextRemoteByte(session)) {
            key += static_cast<char>(rest);
        }
        keys.push_back(key);
    }
    return keys;
}

TEST_F(Console, RemoteKeysAsThePlugInsReadThem) {
    // Each row is typed in one piece. The two flags change what a byte means: 7F is Backspace by
    // default but Del with delete_7f, and 94 is an invalid byte in UTF-8 but a finished character
    // with cp437. A character that CP437 lacks gives one question mark however many bytes it has,
    // so the three-byte and four-byte ones give two in all. Some literals are split, as in "\x9b"
    // "6n", because a hex escape would otherwise swallow the digit after it.
    const struct {
        const char *what;
        std::string typed;
        std::vector<std::string> keys;
        bool cp437 = false;
        bool delete_7f = false;
    } rows[] = {
        {"Backspace of most terminals", "x\x7f", {"x", "\b"}},
        {"Ctrl-H", "\b", {"\b"}},
        {"Del", "\x1b[3~", {"\x7f"}},
        {"Del of a BBS terminal in CP437 mode", "x\x7f\b", {"x", "\x7f", "\b"}, true, true},
        {"Ins", "\x1b[2~", {"\x16"}},
        {"application cursor keys", "\x1bOA\x1bOD", {"\x1b[A", "\x1b[D"}},
        {"keys the plug-ins have no code for", "\x1b[H\x1b[F\x1b[5~\x1bOP\x1b[15;5~\x1b[Z",
         {}},
        {"ESC and a letter is Esc, then the letter", "\x1bq", {"\x1b", "q"}},
        {"two Esc keys", "\x1b\x1b[B", {"\x1b", "\x1b[B"}},
        {"UTF-8 to CP437", "J\xc3\xb6rg \xe2\x94\x80", {"J", "\x94", "r", "g", " ", "\xc4"}},
        {"a character CP437 lacks", "\xe2\x82\xac\xf0\x9f\x98\x80", {"?", "?"}},
        {"bytes that are no UTF-8", "\x94\xff", {"?", "?"}},
        {"C1 controls are no key", "\xc2\x9b" "6n", {"6", "n"}},
        {"a CP437 terminal's bytes as they are", "J\x94rg", {"J", "\x94", "r", "g"}, true},
        {"a sequence longer than any key", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1Ax", {"x"}},
        {"NUL is no key", std::string("a\0b", 3), {"a", "b"}},
        {"CR LF together is one Enter", "a\r\nb", {"a", "\r", "b"}},
        {"CR NUL is one Enter", std::string("\r\0q", 3), {"\r", "q"}},
        {"a bare LF stays a key", "\nq\n", {"\n", "q", "\n"}},
        {"keypad Enter and LF", "\x1bOM\n", {"\r"}},
    };
    for (const auto &row : rows) {
        // A fresh session and line for each row keep an unfinished sequence or a remembered CR
        // from reaching the next row.
        Session session;
        session.output.cp437 = row.cp437;
        session.delete_7f = row.delete_7f;
        RemoteLine line;
        line.Feed(session, row.typed, 0);
        EXPECT_EQ(PluginKeys(session), row.keys) << row.what;
    }
}

TEST_F(Console, CrAndLfApartAreTwoKeys) {
    Session session;
    RemoteLine line;
    // The last argument is the time in milliseconds, so the test need not sleep. The four bytes
    // give three keys: one Enter for the pair at 0 and 40, then Enter and LF for the pair further
    // apart than the quiet time.
    line.Feed(session, "\r", 0);
    line.Feed(session, "\n", 40);  // still together: one Enter
    line.Feed(session, "\r", 1000);
    line.Feed(session, "\n", 1000 + kRemoteEscapeQuietMs + 1);  // apart: Enter, then LF
    EXPECT_EQ(PluginKeys(session), (std::vector<std::string>{"\r", "\r", "\n"}));
}

// The host's own screens (the area index) get every key the table knows as its PC key code,
// also those the plug-ins have none for.
TEST_F(Console, RemoteKeysAsTheHostScreensReadThem) {
    Session session;
    RemoteLine line;
    // Eleven keys are typed and ten come out: ESC [15;5~ has no code here and is dropped whole.
    // Home and End are each sent in two forms that must give the same code.
    line.Feed(session, "\x1b[5~\x1b[6~\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[A\x7fq\x1b[15;5~\r", 0);
    std::vector<int> keys;
    for (int key = NextScreenKey(session); key != 0; key = NextScreenKey(session)) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<int>{PC_KEY_PAGE_UP, PC_KEY_PAGE_DOWN, PC_KEY_HOME, PC_KEY_END,
                                      PC_KEY_HOME, PC_KEY_END, PC_KEY_UP, PC_KEY_BACKSPACE, 'q',
                                      PC_KEY_ENTER}));
    EXPECT_EQ(session.last_source, Source::Remote);
}

TEST_F(Console, SequencesSplitAcrossReadsStayWhole) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    // Each part is read before the next is written, whatever the time between them.
    for (const char *part : {"a", "\x1b", "[", "A", "b\x1b[3", "~", "\xc3", "\xb6"}) {
        Type(part);
        backend.TakeInput(session_);
    }
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "\x1b[A", "b", "\x7f", "\x94"}));
    // Keys lists the whole queue, so the first part's keys must go before the second is checked.
    session_.queue.clear();

    // A long sequence fed byte by byte leaves nothing behind.
    for (char ch : std::string("\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1Az")) {
        // The decoder must still know, many reads later, that it is throwing a sequence away;
        // otherwise the late digits or the closing A would turn up as keys before z.
        Type(std::string(1, ch));
        backend.TakeInput(session_);
    }
    EXPECT_EQ(Keys(), std::vector<std::string>{"z"});
}

TEST_F(Console, ALoneRemoteEscIsAKeyOnceTheLineIsQuiet) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    Type("\x1b");
    backend.TakeInput(session_);
    EXPECT_TRUE(session_.queue.empty()) << "it may be the start of a cursor key";
    // The 20000 ms are an upper limit; the Esc has to be queued once the quiet time passes within
    // them.
    backend.Wait(session_, 20000);
    EXPECT_EQ(Keys(), std::vector<std::string>{"\x1b"});
}

TEST_F(Console, TheQueueIsBoundedAndTheRestWaitsOnTheLine) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    std::string typed;
    // The repeating alphabet makes a lost or swapped key visible in the final comparison.
    for (size_t i = 0; i < kInputQueueLimit + 1000; ++i) typed += static_cast<char>('a' + i % 26);
    Type(typed);
    backend.TakeInput(session_);
    // A wait with a full queue must not read on either, so the size is checked after both calls.
    backend.Wait(session_, 10);
    EXPECT_EQ(session_.queue.size(), kInputQueueLimit);
    // Exactly the 1000 bytes above the limit are still in the pipe, so the backend has not taken
    // them and dropped them.
    EXPECT_EQ(Unread(), 1000) << "nothing more is read while the queue is full";
    std::string taken;
    while (taken.size() < typed.size()) {
        const int key = NextKey(session_);
        // Here 0 means the queue ran empty, and the next TakeInput must bring more from the pipe.
        // The ASSERT turns a backend that has stopped reading into a failure instead of an endless
        // loop.
        if (key == 0) {
            backend.TakeInput(session_);
            ASSERT_FALSE(session_.queue.empty()) << "the rest is read as the queue empties";
            continue;
        }
        taken += static_cast<char>(key);
    }
    EXPECT_EQ(taken, typed) << "nothing lost, nothing out of order";
}

TEST_F(Console, AFloodEndsTheCall) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    const std::string chunk(4096, 'x');
    // The plug-in takes every key at once; the line brings far more than its allowance (the
    // allowance grows by only a KiB a second meanwhile).
    for (int64_t sent = 0; sent <= 16 * kFloodBurstBytes && !session_.end_requested;
         sent += static_cast<int64_t>(chunk.size())) {
        Type(chunk);
        // Each chunk is drained before the next is typed, as a full pipe would block Type. The
        // check of end_requested lets the loop stop with bytes still unread once the call has
        // ended.
        while (Unread() > 0 && !session_.end_requested) {
            backend.TakeInput(session_);
            // Emptying the queue keeps its limit from holding back the reading, which would hide
            // the flood.
            session_.queue.clear();
        }
    }
    EXPECT_TRUE(session_.end_requested);
    EXPECT_EQ(session_.end_reason, "flood");
}

TEST_F(Console, ClosedInputIsCarrierLoss) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    // With the writing end closed and the pipe empty, a read reports end of file, which the
    // backend must take as the caller hanging up.
    close(input_[1]);
    // This keeps TearDown from closing the same descriptor number a second time.
    input_[1] = -1;
    backend.TakeInput(session_);
    EXPECT_FALSE(session_.carrier);
    EXPECT_TRUE(session_.end_requested);
    EXPECT_EQ(session_.end_reason, "hangup");
}

TEST_F(Console, LocalKeysAreDecodedAndALoneEscWaitsForQuiet) {
    ConsoleBackend backend(input_[0], output_[1], false);
    session_.backend = &backend;
    std::vector<int> offered;
    // The lambda captures nothing and finds the vector through the context pointer. Returning
    // false lets the key go on to the queue, as the 'z' below shows.
    session_.offer = [](void *context, int key) {
        static_cast<std::vector<int> *>(context)->push_back(key);
        return false;
    };
    session_.offer_context = &offered;
    Type("\x1b[Bz\x1b");
    backend.TakeInput(session_);
    // Cursor Down is offered as the code 0x5000 but adds no bytes to the queue. The final Esc is
    // in neither place yet, since more of a sequence could follow.
    EXPECT_EQ(offered, (std::vector<int>{0x5000, 'z'}));
    EXPECT_EQ(Queued(), "z");
    // The queue is cleared so that the last check sees the Esc by itself.
    session_.queue.clear();
    backend.Wait(session_, 2000);
    EXPECT_EQ(offered.back(), 0x1B) << "the lone Esc after the quiet time";
    EXPECT_EQ(Queued(), "\x1b");
}

TEST_F(Console, ALongLocalSequenceFedByteByByteBecomesNoKey) {
    ConsoleBackend backend(input_[0], output_[1], false);
    session_.backend = &backend;
    std::vector<int> offered;
    session_.offer = [](void *context, int key) {
        static_cast<std::vector<int> *>(context)->push_back(key);
        return false;
    };
    session_.offer_context = &offered;
    // As on the remote line, the discarding must last across reads, here with one TakeInput for
    // each byte; of the whole input, the 'x' after the sequence is the one key offered.
    for (char ch : std::string("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17Ax")) {
        Type(std::string(1, ch));
        backend.TakeInput(session_);
    }
    EXPECT_EQ(offered, std::vector<int>{'x'}) << "neither its digits nor its final byte";
}

TEST_F(Console, WaitEndsWhenInputArrives) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    // The thread touches just the pipe's writing end, and the session stays with the main thread,
    // so the two share no data that needs a lock. The pause gives Wait time to begin before the
    // key arrives.
    std::thread typist([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Type("k");
    });
    const auto start = std::chrono::steady_clock::now();
    backend.Wait(session_, 20000);
    const auto waited = std::chrono::steady_clock::now() - start;
    typist.join();
    EXPECT_EQ(Queued(), "k");
    // Ten seconds is half the limit given to Wait: far more than the 50 ms needed, even on a slow
    // machine, yet short enough to tell an early return from a wait that ran out.
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(Console, OutputGoesToTheTerminal) {
    ConsoleBackend backend(input_[0], output_[1], false);
    session_.backend = &backend;
    Send(session_, "hello");
    // Eight zeroed bytes leave a terminator after the five that are read, which the string
    // comparison needs.
    char got[8] = {};
    ASSERT_EQ(read(output_[0], got, 5), 5);
    EXPECT_STREQ(got, "hello");
}

TEST_F(Console, CtrlCAsksTheRunToEnd) {
    ConsoleBackend backend(input_[0], output_[1], false);
    session_.backend = &backend;
    backend.Start();
    Type("a\x03");
    backend.TakeInput(session_);
    // The key typed before Ctrl-C stays in the queue, while Ctrl-C itself is not queued. On a
    // remote line the same byte is an ordinary key and ends nothing.
    EXPECT_EQ(Queued(), "a");
    EXPECT_TRUE(session_.end_requested);
    EXPECT_EQ(session_.end_reason, "interrupted");
    backend.Stop();
}

}  // namespace
}  // namespace session
