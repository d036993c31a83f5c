// reading_test.cpp - what a caller's reading in the real mail lister keeps, seen through
// `pexhost areas --user` and the area index: lastread after reading in the reader, after the
// last message read was deleted, after another node's post; the addressee's READ mark; and a
// caller who logs in twice on a line, reads two new messages in between, and finds his counts
// down by exactly those two.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "pexhost/config/users.h"
#include "pexhost/msgbase/lastread.h"
#include "tests/harness/harness.h"
#include "tests/harness/lister_system.h"

namespace {

using lister_test::ListerSystem;
using lister_test::Msg;

struct Counts {
    long total = -1, fresh = -1, personal = -1;
    bool operator==(const Counts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Counts &c) {
    return out << "{total " << c.total << ", new " << c.fresh << ", personal " << c.personal
               << "}";
}

Msg To(const std::string &to, const std::string &subject) {
    Msg msg;
    msg.from = "Bob Brown";
    msg.to = to;
    msg.subject = subject;
    return msg;
}

class Reading : public ::testing::Test {
protected:
    Reading() {
        system_.AddArea(1, "General");
        system_.AddCaller({.name = "Ann Able", .alias = "Annie"});
        system_.AddCaller({.name = "Bob Brown"});
        // 1 All, 2 Ann Able, 3 All, 4 annie, 5 All, 6 All
        const char *const to[] = {"All", "Ann Able", "All", "annie", "All", "All"};
        for (int i = 0; i < 6; ++i)
            system_.Post(1, To(to[i], "Subject " + std::to_string(i + 1)));
    }

    // Area 1's counts for the caller, from `pexhost areas --user`.
    Counts CountsFor(const std::string &user) {
        const harness::CommandResult areas = harness::RunPexhost(
            {"areas", "--system", system_.fixture().root().string(), "--user", user});
        EXPECT_EQ(areas.exit_code, 0) << areas.output;
        std::istringstream lines(areas.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string number, name;
            Counts c;
            if (words >> number >> name >> c.total >> c.fresh >> c.personal && number == "1")
                return c;
        }
        ADD_FAILURE() << areas.output;
        return {};
    }

    // The lister in area 1 for the caller: ascending order, then `keys`.
    harness::RunResult Lister(const std::string &keys, const std::string &user = "Ann Able") {
        return system_.RunList(keys, user);
    }

    msgbase::LastRead LastReadOf(const std::string &name) {
        msgbase::Base base;
        msgbase::LastRead out;
        std::string problem;
        EXPECT_EQ(msgbase::Open(Base(), msgbase::Mode::Read, &base), msgbase::Status::Ok);
        EXPECT_EQ(msgbase::ReadLastRead(base, name, &out, &problem), msgbase::Status::Ok);
        return out;
    }

    std::string Base() { return (system_.fixture().root() / "msgbase" / "a1").string(); }

    ListerSystem system_;
};

TEST_F(Reading, TheReaderMovesTheLastreadAndMarksTheAddresseesMessage) {
    EXPECT_EQ(CountsFor("Ann Able"), (Counts{6, 6, 2}));
    // Read the first message, then the next one, back to the list, leave.
    const harness::RunResult run = Lister("enter right snap \"q\" \"q\"");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_NE(run.Snap(1).Text().find("Subject 2"), std::string::npos) << run.Snap(1).Text();
    EXPECT_EQ(LastReadOf("Ann Able").last_read, 2u);
    EXPECT_EQ(CountsFor("Ann Able"), (Counts{6, 4, 1})) << "message 2 was to Ann: read now";
    EXPECT_EQ(CountsFor("annie"), (Counts{6, 4, 1})) << "the same caller by the alias";
    EXPECT_EQ(CountsFor("Bob Brown"), (Counts{6, 6, 0})) << "Bob's reading is his own";

    msgbase::Base base;
    msgbase::Message second, first;
    ASSERT_EQ(msgbase::Open(Base(), msgbase::Mode::Read, &base), msgbase::Status::Ok);
    ASSERT_EQ(msgbase::Read(base, 2, &second), msgbase::Status::Ok);
    ASSERT_EQ(msgbase::Read(base, 1, &first), msgbase::Status::Ok);
    EXPECT_NE(second.attributes & jam::kRead, 0u) << "read by its addressee";
    EXPECT_EQ(first.attributes & jam::kRead, 0u) << "to All: nobody's to receive";

    // Reading an older message again moves nothing back.
    Lister("enter \"q\" \"q\"");
    EXPECT_EQ(LastReadOf("Ann Able").last_read, 2u);
    EXPECT_EQ(CountsFor("Ann Able"), (Counts{6, 4, 1}));
}

TEST_F(Reading, CountsStayRightWhenTheLastMessageReadIsDeleted) {
    Lister("enter right right \"q\" \"q\"");
    ASSERT_EQ(LastReadOf("Ann Able").last_read, 3u);
    {
        msgbase::Base base;
        ASSERT_EQ(msgbase::Open(Base(), msgbase::Mode::Write, &base), msgbase::Status::Ok);
        ASSERT_EQ(msgbase::Delete(base, 3), msgbase::Status::Ok);
        ASSERT_EQ(msgbase::Delete(base, 5), msgbase::Status::Ok);
    }
    EXPECT_EQ(CountsFor("Ann Able"), (Counts{4, 2, 1})) << "4 and 6 are new, 4 to the alias";
    EXPECT_EQ(LastReadOf("Ann Able").last_read, 3u) << "a deleted number keeps its place";
    // The next message in the list is 4 now.
    const harness::RunResult run = Lister("down down enter snap \"q\" \"q\"");
    ASSERT_NE(run.Snap(1).Text().find("Subject 4"), std::string::npos) << run.Snap(1).Text();
    EXPECT_EQ(CountsFor("Ann Able"), (Counts{4, 1, 0}));
}

TEST_F(Reading, AnotherNodesPostIsNew) {
    Lister("down down down down down enter \"q\" \"q\"");
    ASSERT_EQ(CountsFor("Ann Able"), (Counts{6, 0, 0}));
    const harness::CommandResult post = harness::RunPexhost(
        {"post", "--system", system_.fixture().root().string(), "--area", "1", "--from",
         "Bob Brown", "--to", "Annie", "--subject", "From node 2"},
        {}, "Hello Ann.\n");
    ASSERT_EQ(post.exit_code, 0) << post.output;
    system_.Post(1, To("All", "Another one"));
    EXPECT_EQ(CountsFor("Ann Able"), (Counts{8, 2, 1}));
    // The index on node 2 shows the same, and reading on node 2 moves the same lastread.
    const harness::RunResult run = system_.Run(
        {.keys = "snap enter enter enter down down down down down down enter \"q\" \"q\" snap "
                 "\"q\"",
         .user = "Ann Able",
         .host_options = {"--area-index"}, .node = 2});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.Snap(1).Text().find("You have 1 new message addressed to you in General."),
              std::string::npos)
        << run.Snap(1).Text();
    EXPECT_NE(run.Snap(2).Row(5).find("8      1       0"), std::string::npos)
        << run.Snap(2).Row(5);
    EXPECT_EQ(LastReadOf("Ann Able").last_read, 7u);
}

// A caller who has read the area and posts there finds no new mail in his own post; one who
// has not keeps every message he has not read as new, his own post among them.
TEST_F(Reading, ACallersOwnPostIsNoNewMailToHimOnceHeHasReadTheRest) {
    Lister("down down down down down enter \"q\" \"q\"");
    ASSERT_EQ(CountsFor("Ann Able"), (Counts{6, 0, 0}));
    const std::string write = "\"i\" enter \"Mine\" enter \"Hi\" enter \"/s\" enter enter \"q\"";
    ASSERT_EQ(Lister(write).exit_code, 0);
    EXPECT_EQ(CountsFor("Ann Able"), (Counts{7, 0, 0}));
    EXPECT_EQ(LastReadOf("Ann Able").last_read, 7u);
    ASSERT_EQ(Lister(write, "Bob Brown").exit_code, 0);
    EXPECT_EQ(CountsFor("Bob Brown"), (Counts{8, 8, 0})) << "nothing he had not read is taken";
    EXPECT_EQ(LastReadOf("Bob Brown").last_read, 0u);
    EXPECT_EQ(CountsFor("Ann Able"), (Counts{8, 1, 0})) << "Bob's post is new to Ann";
}

}  // namespace
