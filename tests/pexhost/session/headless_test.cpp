// The headless backend: keys one at a time, waits, the virtual clock, snaps, hangup, script end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "pexhost/session/headless.h"
#include "pexhost/session/trace.h"
#include "tests/harness/harness.h"

namespace session {
namespace {

KeyScript Script(const std::string &text) {
    KeyScript script;
    std::vector<std::string> errors;
    // A faulty script fails the test but does not stop it; the caller still gets whatever was
    // parsed.
    EXPECT_TRUE(ParseKeyScript(text, "keys", &script, &errors));
    return script;
}

// Plays a script against a session, with the clock starting at 1000 seconds. The session points at
// the backend beside it, so a copy of a Player would still use the first one's backend.
struct Player {
    explicit Player(const std::string &keys) : backend(Script(keys), 1000) {
        session.backend = &backend;
    }
    // What HostPollKey does.
    int Poll() {
        // A key the hook has taken uses up a poll of its own: the poll returns 0 and the script is
        // not touched.
        if (HookedKeyFirst(session)) {
            backend.EmptyPoll(session);
            return 0;
        }
        backend.TakeInput(session);
        const int key = NextKey(session);
        if (key == 0) backend.EmptyPoll(session);
        return key;
    }
    HeadlessBackend backend;
    Session session;
};

TEST(Headless, KeysComeOneAtATime) {
    Player run("\"ab\"");
    run.backend.TakeInput(run.session);
    run.backend.TakeInput(run.session);
    ASSERT_EQ(run.session.queue.size(), 1u) << "the next key waits until this one is taken";
    EXPECT_EQ(run.Poll(), 'a');
    EXPECT_EQ(run.Poll(), 'b');
    EXPECT_FALSE(run.session.end_requested);
    // Taking the last key does not end the run. The next poll, which finds the script used up,
    // does.
    EXPECT_EQ(run.Poll(), 0);
    EXPECT_TRUE(run.session.end_requested);
    EXPECT_EQ(run.session.end_reason, "script-end");
}

TEST(Headless, RemoteNamedKeyArrivesTogether) {
    Player run("remote up \"x\"");
    run.session.remote = true;
    EXPECT_EQ(run.Poll(), 0x1B);
    EXPECT_EQ(run.session.last_source, Source::Remote);
    EXPECT_EQ(NextRemoteByte(run.session), '[');
    EXPECT_EQ(NextRemoteByte(run.session), 'A');
    EXPECT_EQ(NextRemoteByte(run.session), 0xFF) << "the next key is not fetched by the line";
    EXPECT_EQ(run.Poll(), 'x');
}

TEST(Headless, WaitHoldsBackTheNextKeyAndEndsWaitsEarly) {
    Player run("\"a\" wait 2 \"b\"");
    // The two seconds count from the taking of "a" at 0 ms, so "b" is due at 2000. The empty poll
    // makes it 1, the wait of 500 makes it 501, and the wait of 5000 is cut short at 2000.
    EXPECT_EQ(run.Poll(), 'a');
    EXPECT_EQ(run.Poll(), 0);
    EXPECT_EQ(run.backend.Milliseconds(), 1) << "an empty poll lets a millisecond pass";
    run.backend.Wait(run.session, 500);
    EXPECT_EQ(run.backend.Milliseconds(), 501);
    run.backend.Wait(run.session, 5000);
    EXPECT_EQ(run.backend.Milliseconds(), 2000) << "the wait ends when the key is due";
    run.backend.Wait(run.session, 5000);
    EXPECT_EQ(run.backend.Milliseconds(), 2001) << "a wait that input ends still moves the clock";
    EXPECT_EQ(run.Poll(), 'b');
    // The start of 1000 seconds plus 2001 ms, in whole seconds.
    EXPECT_EQ(run.backend.Seconds(), 1002);
}

TEST(Headless, WaitsAtTheStartCountFromZero) {
    Player run("wait 1.5 \"a\"");
    run.backend.Wait(run.session, 10000);
    EXPECT_EQ(run.backend.Milliseconds(), 1500);
    EXPECT_EQ(run.Poll(), 'a');
}

TEST(Headless, LocalKeysGoToTheHookFirst) {
    Player run("up \"q\" down");
    std::vector<int> offered;
    run.session.offer = [](void *context, int key) {
        static_cast<std::vector<int> *>(context)->push_back(key);
        // Takes Up and leaves every other key.
        return key == 0x4800;
    };
    run.session.offer_context = &offered;
    EXPECT_EQ(run.Poll(), 0) << "Up was taken by the hook";
    EXPECT_EQ(run.Poll(), 0) << "the hooked Up is read before anything else";
    EXPECT_EQ(run.Poll(), 'q');
    EXPECT_EQ(run.Poll(), 0) << "Down was left by the hook and dropped";
    // Each key was offered once, so the second poll for the hooked Up did not offer it again.
    EXPECT_EQ(offered, (std::vector<int>{0x4800, 'q', 0x5000}));
}

TEST(Headless, HangupAndScriptEndDropCarrier) {
    Player hangup("hangup \"x\"");
    hangup.session.remote = true;
    EXPECT_EQ(hangup.Poll(), 0);
    EXPECT_FALSE(hangup.session.carrier);
    EXPECT_EQ(hangup.session.end_reason, "hangup");

    // An empty script is at its end on the first poll, and a remote caller then loses carrier.
    Player out("");
    out.session.remote = true;
    EXPECT_EQ(out.Poll(), 0);
    EXPECT_FALSE(out.session.carrier);
    EXPECT_TRUE(out.session.end_requested);
}

TEST(Headless, SnapsAreWrittenWhenInputIsAskedFor) {
    // The process id keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("pexhost-headless-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block destroys the player and the trace before the files are read, so their
        // output is complete by then.
        Player run("snap \"a\" snap");
        Trace trace;
        std::string error;
        ASSERT_TRUE(trace.Open(dir / "trace", &error));
        run.session.trace = &trace;
        ASSERT_TRUE(run.backend.OpenOutputs(dir / "screen", dir / "attrs", &error));
        Send(run.session, "first");
        // The snap stands before "a" in the script, but is written only when this poll asks for
        // input, by which time "first" is on the screen.
        EXPECT_EQ(run.Poll(), 'a');
        Send(run.session, "\r\nsecond");
        EXPECT_EQ(run.Poll(), 0);
        run.backend.WriteEndScreen();
    }
    const std::string screen = harness::ReadWhole(dir / "screen");
    // 11 characters for the heading with its line end and 6 for "first" with its own.
    EXPECT_EQ(screen.substr(0, 17), "--- snap 1\nfirst\n");
    EXPECT_NE(screen.find("--- snap 2\nfirst\nsecond\n"), std::string::npos);
    EXPECT_NE(screen.find("--- end\nfirst\nsecond\n"), std::string::npos);
    // Three captures, each of one heading and 24 screen rows.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 3 * 25);
    EXPECT_EQ(harness::ReadWhole(dir / "trace"), "snap 1\nsnap 2\nscript-end\n");
    std::string plain_row;
    for (int column = 0; column < 80; ++column) plain_row += "07";
    const std::string attrs = harness::ReadWhole(dir / "attrs");
    // After the heading come 80 cells of two digits and a line end, 161 characters in all.
    EXPECT_EQ(attrs.substr(0, 11 + 161), "--- snap 1\n" + plain_row + "\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace session
