// post_reply_test.cpp - a reply posted by menu function 27 is threaded to the message it
// answers: the message whose text the host last wrote to MSGTMP, when the data text's /T= names
// its sender or addressee. Headless runs of MSGTEST.PEX ("msgtmp AREA KEY", then "post DATA");
// the bases are read back with the message base library and checked.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/message_system.h"

namespace {

using message_test::MessageSystem;

// Saves the draft at once with the line editor, then says yes to saving.
constexpr const char *kSaveKeys = "\"/s\" enter enter ";

// Opens the base anew on each call, so it reads what the run left on disk and not a cached copy. A
// failure is recorded with ADD_FAILURE because gtest's ASSERT macros cannot be used in a function
// that returns a value. The test therefore goes on with whatever is in `m`, and its later checks
// may fail as well.
msgbase::Message Header(const MessageSystem &system, int area, uint32_t number) {
    msgbase::Base base;
    msgbase::Message m;
    if (msgbase::Open(system.BasePath(area), msgbase::Mode::Read, &base) != msgbase::Status::Ok ||
        msgbase::Read(base, number, &m) != msgbase::Status::Ok) {
        ADD_FAILURE() << "no message " << number << " in area " << area << ": " << base.error;
    }
    return m;
}

// gtest builds a new fixture for each test, so each one starts with a single message in area 1 and
// none in area 2. That fixes the numbers the tests expect: the first post into area 1 becomes
// message 2, the first into area 2 becomes message 1.
class PostReply : public ::testing::Test {
protected:
    PostReply() {
        system_.AddArea(1, "General");
        system_.AddArea(2, "Other");
        system_.AddCaller("Ann Able", 10);
        // The sender's name holds double quotes, while the tests address him as Bob B Brown, since
        // the /T= value is itself enclosed in quotes. A link to this message thus also shows that
        // names match with the quotes left out.
        original_ = system_.Post(1, "Bob \"B\" Brown", "Carl Cole", "Tides");
    }

    // MSGTMP of message `shown` of area 1 (0: none), then each post in turn, saved at once.
    harness::RunResult ShowThenPost(const std::vector<std::string> &posts, uint32_t shown = 1) {
        std::vector<std::string> words;
        // With `shown` 0 the list stays empty, so the first post gets no "+" in front of it.
        if (shown != 0) words = {"msgtmp", "1", std::to_string(shown)};
        std::string keys;
        for (const std::string &data : posts) {
            // "+" parts the calls of one run: posts A and B with `shown` 1 give msgtmp 1 1 + post
            // A + post B.
            if (!words.empty()) words.push_back("+");
            words.insert(words.end(), {"post", data});
            // All calls of the run read from one string of keys, so each post needs its own set to
            // leave its editor.
            keys += kSaveKeys;
        }
        return system_.Run(words, "Ann Able", keys);
    }

    MessageSystem system_;
    // Number of the constructor's message. It is 1, the first in its base, and the default of
    // `shown` and the log texts in the tests rely on that.
    uint32_t original_ = 0;
};

TEST_F(PostReply, AReplyToTheSenderIsLinkedBothWaysAndCarriesTheOriginalsMsgid) {
    const harness::RunResult run = ShowThenPost({"1 /T=\"Bob B Brown\" /S=\"Re: Tides\""});
    EXPECT_TRUE(run.Logged(
        "Posted message 2 in area 1 from Ann Able to Bob B Brown, a reply to message 1 of area 1"));
    const msgbase::Message original = Header(system_, 1, original_);
    const msgbase::Message reply = Header(system_, 1, 2);
    // Without this, an empty replyid would equal an empty msgid and the comparison below would
    // pass with no link made.
    ASSERT_FALSE(original.msgid.empty());
    EXPECT_EQ(reply.reply_to, original_);
    EXPECT_EQ(reply.replyid, original.msgid);
    // The link back is stored in the original, so posting a reply also changes a message already
    // in the base.
    EXPECT_EQ(original.reply_first, 2u);
    EXPECT_TRUE(msgbase::Check(system_.BasePath(1)).Ok())
        << msgbase::FormatReport(msgbase::Check(system_.BasePath(1)));
}

// Each case builds a system of its own, because a post left by one case would shift the numbers
// and links the next one expects.
TEST(PostReplyLink, OnlyAPostNamingTheSenderOrAddresseeOfTheTextShownIsLinked) {
    const struct {
        const char *what;
        uint32_t shown;      // the message whose text was written to MSGTMP first; 0 = none
        std::string data;
        std::string keys;    // what the caller types before the editor
        bool linked;
    } cases[] = {
        {"the sender", 1, "1 /T=\"Bob B Brown\" /S=\"Re\"", "", true},
        {"the addressee (a reply with o)", 1, "1 /T=\"Carl Cole\" /S=\"Re\"", "", true},
        {"the name in other letter case", 1, "1 /T=\"BOB B BROWN\" /S=\"Re\"", "", true},
        {"someone else", 1, "1 /T=\"Dora Dale\" /S=\"Re\"", "", false},
        {"no /T= (a new message, a forward): the name typed does not count", 1, "1 /S=\"Re\"",
         "\"Bob B Brown\" enter ", false},
        {"no text shown", 0, "1 /T=\"Bob B Brown\" /S=\"Re\"", "", false},
        {"the text of a message that is not there", 9, "1 /T=\"Bob B Brown\" /S=\"Re\"", "",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MessageSystem system;
        system.AddArea(1, "General");
        system.AddCaller("Ann Able", 10);
        system.Post(1, "Bob \"B\" Brown", "Carl Cole", "Tides");
        std::vector<std::string> words;
        // With `shown` 9 msgtmp still runs, but the area holds only message 1, so there is no text
        // to answer.
        if (c.shown != 0) words = {"msgtmp", "1", std::to_string(c.shown), "+"};
        words.insert(words.end(), {"post", c.data});
        const harness::RunResult run = system.Run(words, "Ann Able", c.keys + kSaveKeys);
        // Makes sure the post really landed as message 2 before its links are read. A failure here
        // ends the whole test, not just this case.
        ASSERT_EQ(run.TraceStarting("post area=1 number=2").size(), 1u) << run.output;
        const msgbase::Message reply = Header(system, 1, 2);
        EXPECT_EQ(reply.reply_to, c.linked ? 1u : 0u);
        // A link sets the number and the MSGID together, so replyid must be empty exactly when the
        // case is not linked.
        EXPECT_EQ(reply.replyid.empty(), !c.linked);
        EXPECT_EQ(Header(system, 1, 1).reply_first, c.linked ? 2u : 0u);
    }
}

// Both posts name the sender, so only the use of the shown text by the first one can explain why
// the second is not linked.
TEST_F(PostReply, OneTextShownThreadsOnePostAtMost) {
    ShowThenPost({"1 /T=\"Bob B Brown\" /S=\"Re\"", "1 /T=\"Bob B Brown\" /S=\"Again\""});
    EXPECT_EQ(Header(system_, 1, 2).reply_to, original_);
    EXPECT_EQ(Header(system_, 1, 3).reply_to, 0u);
    EXPECT_TRUE(Header(system_, 1, 3).replyid.empty());
}

TEST_F(PostReply, AnAbortedReplyAlsoTakesTheTextShown) {
    // The keys are read in order: "/a" aborts the first post, and kSaveKeys then saves the second.
    system_.Run({"msgtmp", "1", "1", "+", "post", "1 /T=\"Bob B Brown\" /S=\"Re\"", "+", "post",
                 "1 /T=\"Bob B Brown\" /S=\"Re\""},
                "Ann Able", std::string("\"/a\" enter ") + kSaveKeys);
    // The aborted post takes no number, so message 2 is the second, saved post.
    EXPECT_EQ(Header(system_, 1, 2).reply_to, 0u);
}

TEST_F(PostReply, RepliesToOneMessageFormItsReplyChain) {
    // Three separate runs, each showing the text again, because one showing threads one post at
    // most.
    ShowThenPost({"1 /T=\"Bob B Brown\" /S=\"First\""});
    ShowThenPost({"1 /T=\"Carl Cole\" /S=\"Second\""});
    ShowThenPost({"1 /T=\"Bob B Brown\" /S=\"Third\""});
    // The chain runs from the original's reply_first through each reply's reply_next: 1 to 2, 2 to
    // 3, 3 to 4, and 0 ends it. The second reply names the addressee and still joins the same
    // chain.
    EXPECT_EQ(Header(system_, 1, original_).reply_first, 2u);
    EXPECT_EQ(Header(system_, 1, 2).reply_next, 3u);
    EXPECT_EQ(Header(system_, 1, 3).reply_next, 4u);
    EXPECT_EQ(Header(system_, 1, 4).reply_next, 0u);
    for (uint32_t n : {2u, 3u, 4u}) EXPECT_EQ(Header(system_, 1, n).reply_to, original_);
    EXPECT_TRUE(msgbase::Check(system_.BasePath(1)).Ok());
}

TEST_F(PostReply, AReplyInAnotherAreaCarriesOnlyTheMsgid) {
    const harness::RunResult run = ShowThenPost({"2 /T=\"Bob B Brown\" /S=\"Re: Tides\""});
    const msgbase::Message reply = Header(system_, 2, 1);
    EXPECT_EQ(reply.reply_to, 0u) << "JAM numbers name messages of one base";
    EXPECT_EQ(reply.replyid, Header(system_, 1, original_).msgid);
    // The reply is message 1 of area 2; that number stored here would make the original point to
    // itself.
    EXPECT_EQ(Header(system_, 1, original_).reply_first, 0u);
    EXPECT_TRUE(run.Logged("Posted message 1 in area 2 from Ann Able to Bob B Brown, a reply to "
                           "message 1 of area 1"));
}

// Both bases end in a message of one serial (as an older host's may): posts into each, in one
// call, still get MSGIDs of their own, from the system's one counter.
TEST_F(PostReply, PostsIntoTwoAreasInOneCallGetMsgidsOfTheirOwn) {
    for (int area : {1, 2}) {
        msgbase::NewMessage last;
        last.from = "Bob Brown";
        last.to = "All";
        last.subject = "Tides again";
        last.attributes = jam::kLocal;
        last.orig = {2, 280, 1, 0};
        last.msgid_serial = 0x7ffffff0;
        system_.Post(area, last);
    }
    ShowThenPost({"1 /T=\"Bob B Brown\" /S=\"Re: Tides\"", "2 /T=\"Carl Cole\" /S=\"Tides\""});
    // The added messages are number 2 in area 1 and number 1 in area 2, so the two posts become 3
    // and 2.
    const msgbase::Message first = Header(system_, 1, 3), second = Header(system_, 2, 2);
    EXPECT_EQ(first.replyid, Header(system_, 1, original_).msgid);
    ASSERT_FALSE(first.msgid.empty());
    EXPECT_NE(first.msgid, second.msgid);
    // Compares the part of each MSGID before its first space. With the whole MSGIDs differing, the
    // difference must lie after it.
    EXPECT_EQ(first.msgid.substr(0, first.msgid.find(' ')),
              second.msgid.substr(0, second.msgid.find(' ')))
        << "the system's address in both";
}

TEST_F(PostReply, AMessageChangedInItsBaseSinceItWasShownThreadsNothing) {
    // The text is shown, then the message is deleted before the reply is posted.
    system_.Run({"msgtmp", "1", "1", "+", "delete", "1", "1", "+", "post",
                 "1 /T=\"Bob B Brown\" /S=\"Re\""},
                message_test::kSysop, kSaveKeys);
    // Deleting does not renumber the base, so the reply is still message 2.
    const msgbase::Message reply = Header(system_, 1, 2);
    EXPECT_EQ(reply.reply_to, 0u);
    EXPECT_TRUE(reply.replyid.empty());
}

// Areas 1 and 2, the caller Bob, and Ann's message 1 to him in area 1.
void MakeAnnsMessageToBob(MessageSystem &system, bool is_private) {
    system.AddArea(1, "General");
    system.AddArea(2, "Other");
    system.AddCaller("Bob Brown", 10);
    msgbase::NewMessage original;
    original.from = "Ann Able";
    original.to = "Bob Brown";
    original.subject = "Keys";
    // The brace form turns the flag into uint32_t so that both arms of the choice are unsigned.
    original.attributes = jam::kLocal | (is_private ? uint32_t{jam::kPrivate} : 0u);
    system.Post(1, original);
}

// The cases separate the draft from the text shown: all of them show the text, but a post is
// private only if a draft was made from it and the original was private. The receiver and the area
// make no difference.
TEST(PostReplyPrivacy, APostFromADraftOfAPrivateMessagesTextIsPrivate) {
    const struct {
        const char *what;
        bool original_private;
        std::vector<std::string> words;  // after the original's text is shown
        std::string keys;                // what the caller types before the editor
        int area;                        // where the post lands, as its first or next message
        bool posted_private;
    } cases[] = {
        {"a reply", true, {"draft", "> Quoted", "+", "post", "1 /T=\"Ann Able\" /S=\"Re\""}, "",
         1, true},
        {"a reply in another area", true,
         {"draft", "> Quoted", "+", "post", "2 /T=\"Ann Able\" /S=\"Re\""}, "", 2, true},
        {"a forward to someone else", true, {"draft", "* Forwarded", "+", "post", "2"},
         "\"Carl Cole\" enter \"Fwd\" enter ", 2, true},
        {"a new message written after it (no draft)", true,
         {"post", "1 /T=\"Ann Able\" /S=\"Later\""}, "", 1, false},
        {"a reply to a public message", false,
         {"draft", "> Quoted", "+", "post", "1 /T=\"Ann Able\" /S=\"Re\""}, "", 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MessageSystem system;
        MakeAnnsMessageToBob(system, c.original_private);
        std::vector<std::string> words = {"msgtmp", "1", "1", "+"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const harness::RunResult run = system.Run(words, "Bob Brown", c.keys + kSaveKeys);
        // Area 1 already holds Ann's message, so the post there is 2; area 2 is empty, so it is 1
        // there.
        const uint32_t number = c.area == 1 ? 2 : 1;
        ASSERT_EQ(run.TraceStarting("post area=" + std::to_string(c.area) + " number=" +
                                    std::to_string(number))
                      .size(),
                  1u)
            << run.output;
        // Masks out the other attribute bits, since only the private one is under test.
        EXPECT_EQ((Header(system, c.area, number).attributes & jam::kPrivate) != 0,
                  c.posted_private);
    }
}

TEST(PostReplyPrivacy, ADraftKeptForTheNextTryStaysPrivate) {
    MessageSystem system;
    MakeAnnsMessageToBob(system, true);
    // Area 2's index holds part of a record: the reply there is refused and its text kept.
    std::ofstream(system.BasePath(2) + ".jdx", std::ios::binary | std::ios::app) << "xyz";
    // There is one draft call and two posts. The second post has no draft of its own, so its
    // privacy can only come from the text kept after the first was refused.
    const harness::RunResult run =
        system.Run({"msgtmp", "1", "1", "+", "draft", "> Quoted", "+", "post",
                    "2 /T=\"Ann Able\" /S=\"Re\"", "+", "post", "1 /T=\"Ann Able\" /S=\"Re\""},
                   "Bob Brown", std::string(kSaveKeys) + "enter " + kSaveKeys);
    // Had the first post gone through, no draft would have been kept and the check at the end
    // would prove nothing.
    ASSERT_NE(run.log.find("Post to area 2 failed"), std::string::npos) << run.log;
    ASSERT_EQ(run.TraceStarting("post area=1 number=2").size(), 1u) << run.output;
    EXPECT_NE(Header(system, 1, 2).attributes & jam::kPrivate, 0u);
}

TEST_F(PostReply, AnOriginalWithoutMsgidIsLinkedWithoutAReplyKludge) {
    msgbase::NewMessage plain;
    plain.from = "Eve Elm";
    plain.to = "All";
    plain.subject = "No id";
    plain.attributes = jam::kLocal;
    // The message is given no serial and no origin address, and it is stored without a MSGID. It
    // becomes number 2, its reply 3.
    const uint32_t number = system_.Post(1, plain);
    ShowThenPost({"1 /T=\"Eve Elm\" /S=\"Re: No id\""}, number);
    const msgbase::Message reply = Header(system_, 1, number + 1);
    // Within one base the link by number needs no MSGID, so both directions are set while replyid
    // stays empty.
    EXPECT_EQ(reply.reply_to, number);
    EXPECT_TRUE(reply.replyid.empty());
    EXPECT_EQ(Header(system_, 1, number).reply_first, number + 1);
}

}  // namespace
