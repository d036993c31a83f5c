// The console backend over pipes: remote bytes, carrier, local key decoding with the quiet
// time of a lone Esc, waits that input ends, Ctrl-C.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pexhost/session/console.h"

namespace session {
namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input_), 0);
        ASSERT_EQ(pipe(output_), 0);
    }
    void TearDown() override {
        for (int fd : {input_[0], input_[1], output_[0], output_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    void Type(const std::string &bytes) {
        ASSERT_EQ(write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string Queued() {
        std::string bytes;
        for (const auto &entry : session_.queue) bytes += static_cast<char>(entry.byte);
        return bytes;
    }

    int input_[2] = {-1, -1};
    int output_[2] = {-1, -1};
    Session session_;
};

TEST_F(Console, RemoteBytesArriveAsTheyAre) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    backend.Start();
    Type("ab\x1b[A\x03");
    backend.TakeArrived(session_);
    EXPECT_EQ(Queued(), "ab\x1b[A\x03");
    EXPECT_EQ(session_.queue.back().source, Source::Remote);
    EXPECT_FALSE(session_.end_requested) << "a caller's Ctrl-C is a byte like any other";
    backend.Stop();
}

TEST_F(Console, ClosedInputIsCarrierLoss) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    close(input_[1]);
    input_[1] = -1;
    backend.TakeArrived(session_);
    EXPECT_FALSE(session_.carrier);
    EXPECT_TRUE(session_.end_requested);
    EXPECT_EQ(session_.end_reason, "hangup");
}

TEST_F(Console, LocalKeysAreDecodedAndALoneEscWaitsForQuiet) {
    ConsoleBackend backend(input_[0], output_[1], false);
    session_.backend = &backend;
    std::vector<int> offered;
    session_.offer = [](void *context, int key) {
        static_cast<std::vector<int> *>(context)->push_back(key);
        return false;
    };
    session_.offer_context = &offered;
    Type("\x1b[Bz\x1b");
    backend.TakeInput(session_);
    EXPECT_EQ(offered, (std::vector<int>{0x5000, 'z'}));
    EXPECT_EQ(Queued(), "z");
    session_.queue.clear();
    backend.Wait(session_, 2000);
    EXPECT_EQ(offered.back(), 0x1B) << "the lone Esc after the quiet time";
    EXPECT_EQ(Queued(), "\x1b");
}

TEST_F(Console, WaitEndsWhenInputArrives) {
    ConsoleBackend backend(input_[0], output_[1], true);
    session_.backend = &backend;
    std::thread typist([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Type("k");
    });
    const auto start = std::chrono::steady_clock::now();
    backend.Wait(session_, 20000);
    const auto waited = std::chrono::steady_clock::now() - start;
    typist.join();
    EXPECT_EQ(Queued(), "k");
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(Console, OutputGoesToTheTerminal) {
    ConsoleBackend backend(input_[0], output_[1], false);
    session_.backend = &backend;
    Send(session_, "hello");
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
    EXPECT_EQ(Queued(), "a");
    EXPECT_TRUE(session_.end_requested);
    EXPECT_EQ(session_.end_reason, "interrupted");
    backend.Stop();
}

}  // namespace
}  // namespace session
