// read_marks_test.cpp - what a caller's reading leaves in the base (MSGTEST.PEX, headless): a
// text written to MSGTMP moves the caller's lastread and marks the addressee's message READ with
// TimesRead; a text taken by HostReadMessageText (the search) and a header read leave both as
// they were; a damaged lastread file is logged and replaced by a fresh record.
#include <gtest/gtest.h>

#include <cstring>

#include "pexhost/msgbase/lastread.h"
#include "tests/harness/message_system.h"

namespace message_test {
namespace {

// Fixture that posts three messages into area 1 of a test system, runs MSGTEST commands as a named
// caller and looks at what stayed on disk. The order of the posts fixes the numbers the tests use:
// 1 goes to All, 2 to Bob through his alias, 3 to Ann. After a run, LastReadOf fetches one
// caller's lastread record and Received the marks in one message's header; both open the base
// anew, so they see what the run wrote.
class ReadMarks : public ::testing::Test {
protected:
    ReadMarks() {
        system_.AddArea(1, "General");
        system_.AddCaller("Ann Able");
        system_.AddCaller("Bob Brown", 10, "Bobby");
        system_.Post(1, "Ann Able", "All", "One");
        system_.Post(1, "Ann Able", "bobby", "Two");
        system_.Post(1, "Bob Brown", "Ann Able", "Three");
    }

    msgbase::LastRead LastReadOf(const std::string &name) {
        msgbase::Base base;
        msgbase::LastRead out;
        std::string problem;
        EXPECT_EQ(msgbase::Open(system_.BasePath(1), msgbase::Mode::Read, &base),
                  msgbase::Status::Ok);
        EXPECT_EQ(msgbase::ReadLastRead(base, name, &out, &problem), msgbase::Status::Ok);
        return out;
    }

    // TimesRead and whether READ is set, from the message's header.
    std::pair<uint32_t, bool> Received(uint32_t number) {
        msgbase::Base base;
        msgbase::Message m;
        EXPECT_EQ(msgbase::Open(system_.BasePath(1), msgbase::Mode::Read, &base),
                  msgbase::Status::Ok);
        EXPECT_EQ(msgbase::Read(base, number, &m), msgbase::Status::Ok);
        // The header is copied raw from the .jhr file at the offset Read gave, so the marks
        // compared are the stored bytes themselves.
        const std::string jhr = harness::ReadWhole(system_.BasePath(1) + ".jhr");
        jam::MessageHeader h{};
        std::memcpy(&h, jhr.data() + m.header_offset, sizeof h);
        return {h.times_read, (h.attribute & jam::kRead) != 0};
    }

    MessageSystem system_;
};

TEST_F(ReadMarks, ATextWrittenForTheCallerIsRead) {
    system_.Run({"msgtmp", "1", "1", "+", "msgtmp", "1", "3", "+", "msgtmp", "1", "2"},
                "Ann Able");
    const msgbase::LastRead ann = LastReadOf("Ann Able");
    EXPECT_TRUE(ann.found);
    EXPECT_EQ(ann.last_read, 3u) << "read 1, 3, then 2: the lastread stays at 3";
    EXPECT_EQ(Received(3), std::make_pair(1u, true)) << "Ann is its addressee";
    EXPECT_EQ(Received(2), std::make_pair(0u, false)) << "to Bob's alias, not to Ann";

    // Message 2 was posted to "bobby" while the alias is "Bobby", so a count of 2 also needs a
    // match that ignores case.
    system_.Run({"msgtmp", "1", "2", "+", "msgtmp", "1", "2"}, "Bob Brown");
    EXPECT_EQ(Received(2), std::make_pair(2u, true)) << "by the alias, twice";
    EXPECT_EQ(LastReadOf("Bob Brown").last_read, 2u);
    EXPECT_EQ(LastReadOf("Ann Able").last_read, 3u) << "every caller has his own";
}

TEST_F(ReadMarks, TheSearchAndTheListReadNothing) {
    const std::string jlr_before = harness::ReadWhole(system_.BasePath(1) + ".jlr");
    // Ann is the addressee of message 3, so a search or header read that counted as reading would
    // show in her lastread and in that header. Message 9 is past the last one, 3, and asking for
    // it must leave no mark either.
    system_.Run({"text", "1", "3", "200", "+", "walk", "1", "1", "0", "+", "read", "1", "3", "+",
                 "msgtmp", "1", "9"},
                "Ann Able");
    EXPECT_EQ(harness::ReadWhole(system_.BasePath(1) + ".jlr"), jlr_before);
    EXPECT_FALSE(LastReadOf("Ann Able").found);
    EXPECT_EQ(Received(3), std::make_pair(0u, false));
}

TEST_F(ReadMarks, ADamagedLastreadFileIsLoggedAndStartsAfresh) {
    // The CRC of Ann's name makes this her record, and 77 lies past the last message, 3.
    jam::LastReadRecord broken{jam::Crc("Ann Able"), 1, 77, 77};
    {
        std::string bytes(reinterpret_cast<const char *>(&broken), sizeof broken);
        // Three stray bytes after the 16-byte record give 19, which is no multiple of 16.
        bytes += "xyz";
        std::FILE *out = std::fopen((system_.BasePath(1) + ".jlr").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    const harness::RunResult run = system_.Run({"msgtmp", "1", "1"}, "Ann Able");
    bool logged = false;
    for (const std::string &line : run.Logs()) {
        // Both complaints must stand in the same log line; finding them in two separate lines
        // would not do.
        logged = logged ||
                 (line.find("a1.jlr: the lastread record of Ann Able points past the last "
                            "message (lastread 77, highest read 77, last message 3); it starts "
                            "afresh") != std::string::npos &&
                  line.find("a1.jlr: 19 bytes, not whole 16-byte lastread records") !=
                      std::string::npos);
    }
    EXPECT_TRUE(logged) << run.log;
    const msgbase::LastRead ann = LastReadOf("Ann Able");
    EXPECT_TRUE(ann.found);
    EXPECT_EQ(ann.last_read, 1u);
    // An appended record would have made the file longer than its 19 bytes.
    EXPECT_EQ(harness::ReadWhole(system_.BasePath(1) + ".jlr").size(), 19u)
        << "the fresh record took the damaged one's place";
}

}  // namespace
}  // namespace message_test
