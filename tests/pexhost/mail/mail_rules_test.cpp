// mail_rules_test.cpp - the mail rules a caller is held to, on small fixture systems in this
// process: an area's new and personal counts agree with what he may open and with the walk of
// his new messages; a reading's marks; a post as the caller, his access and its reply links.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/description.h"
#include "pexhost/config/records_fill.h"
#include "pexhost/mail/area_list.h"
#include "pexhost/mail/new_messages.h"
#include "pexhost/mail/posting.h"
#include "pexhost/mail/read_marks.h"
#include "pexhost/msgbase/lastread.h"
#include "tests/harness/message_system.h"

namespace message_test {
namespace {

// Posts messages straight into the bases of a fixture system, then asks the mail code what a
// caller may count, walk, mark as read and post. Callers are user records made in memory, so a
// test can ask on behalf of someone the system does not list, such as Eve Eden. Counts come from
// GatherAreas and the walk from FirstNew and NextNew, two separate paths whose answers must agree.
// MailRules loads the system description on first use and keeps it, so an area has to be added
// before the first call of System().
PexUserRecord Caller(const std::string &name, const std::string &alias = "", int level = 10) {
    PexUserRecord user{};
    config::CopyField(user.name, sizeof user.name, name);
    config::CopyField(user.alias, sizeof user.alias, alias);
    user.level = static_cast<uint16_t>(level);
    return user;
}

// One message of a fixture area.
struct Msg {
    const char *from, *to;
    bool is_private = false;
    bool read = false;  // READ set by its addressee
};

// Area 1 is open, area 2 is netmail and area 3 wants level 100, which the default level 10 of
// Caller() does not reach. GoogleTest builds a new fixture object for each test, so message
// numbers and lastreads do not carry over from one test to the next.
class MailRules : public ::testing::Test {
protected:
    MailRules() {
        system_.AddArea(1, "General");
        system_.AddArea(2, "Netmail", "kind = netmail\n");
        system_.AddArea(3, "Staff", "write_level = 100\n");
        system_.AddCaller("Ann Able", 10, "Annie");
        system_.AddCaller("Bob Brown");
    }

    // Writes through the harness and not through mail::PostAs, so the sender is taken as given.
    // That lets a test store mail between other people, or mail whose READ bit is already set.
    uint32_t Post(int area, const Msg &m) {
        msgbase::NewMessage message;
        message.from = m.from;
        message.to = m.to;
        message.subject = "Subject";
        message.date_written = 1700000000;
        message.orig = {2, 280, 1, 0};
        message.attributes = jam::kLocal | (m.is_private ? uint32_t{jam::kPrivate} : 0u) |
                             (m.read ? uint32_t{jam::kRead} : 0u);
        message.text = "Text\n";
        return system_.Post(area, message);
    }

    // Loads once per test and hands out a reference into loaded_. NewOnes and MarkRead keep
    // references to areas inside it, so it must not be loaded again while they are in use.
    const config::System &System() {
        if (!loaded_) loaded_ = config::LoadSystem(system_.fixture().root()).system;
        return *loaded_;
    }

    // The counts of an area for the caller, as the area index gathers them.
    msgbase::Tally Counts(const PexUserRecord &user, int area) {
        const mail::AreaList list = mail::GatherAreas(System(), user, msgbase::Counting::All);
        for (const mail::AreaGroup &group : list.groups)
            for (const mail::AreaLine &line : group.areas)
                if (line.area->number == area && line.counted) return line.tally;
        // A helper that returns a value cannot use the ASSERT macros, which return void. It
        // records the failure and returns an empty tally, so the test goes on and its comparisons
        // may fail as well.
        ADD_FAILURE() << "area " << area << " not counted";
        return {};
    }

    // The numbers of the caller's new messages in an area, walked.
    std::vector<uint32_t> NewOnes(const PexUserRecord &user, int area) {
        msgbase::Base base;
        EXPECT_EQ(msgbase::Open(system_.BasePath(area), msgbase::Mode::Read, &base),
                  msgbase::Status::Ok);
        const config::Area &where = *config::FindArea(System(), area);
        std::vector<uint32_t> numbers;
        std::string problem;
        msgbase::Message m;
        // The walk continues from the number of the message just found, which NextNew then
        // overwrites in m. Any status other than Ok ends it, the end of the messages and an error
        // alike.
        for (auto s = mail::FirstNew(base, System(), user, where, &m, &problem);
             s == msgbase::Status::Ok; s = mail::NextNew(base, System(), user, where, m.number, &m))
            numbers.push_back(m.number);
        return numbers;
    }

    // A failed ASSERT leaves this helper but not the test that called it. The message is read
    // first because mail::MarkRead takes the stored message, not its number.
    void MarkRead(const PexUserRecord &user, int area, uint32_t number) {
        msgbase::Base base;
        msgbase::Message m;
        ASSERT_EQ(msgbase::Open(system_.BasePath(area), msgbase::Mode::Read, &base),
                  msgbase::Status::Ok);
        ASSERT_EQ(msgbase::Read(base, number, &m), msgbase::Status::Ok);
        std::string problem, error;
        ASSERT_EQ(mail::MarkRead(*config::FindArea(System(), area), user, m, &problem, &error),
                  msgbase::Status::Ok)
            << error;
    }

    MessageSystem system_;
    std::optional<config::System> loaded_;
};

// For Ann, 2 and 7 are private between others, which leaves five new messages. Of those, 3 and 5
// are personal, by name and by alias; 6 is addressed to her too but READ already, so the personal
// count is 2. For Bob 3 and 4 drop out, and 7 is his one personal message. The sysop gets all
// seven as new, none of them personal.
TEST_F(MailRules, NewAndPersonalCountWhatTheCallerMayOpen) {
    const std::vector<Msg> messages = {
        {"Bob Brown", "All"},                        // 1
        {"Bob Brown", "Cid Carver", true},           // 2: private between others
        {"Cid Carver", "Ann Able", true},            // 3: private, to Ann
        {"Ann Able", "Cid Carver", true},            // 4: private, from Ann
        {"Cid Carver", "Annie"},                     // 5: to Ann's alias
        {"Cid Carver", "Ann Able", false, true},     // 6: to Ann, READ already
        {"Dora Dee", "Bob Brown", true},             // 7: private between others
    };
    for (const Msg &m : messages) Post(1, m);
    const struct {
        const char *who;
        PexUserRecord user;
        uint32_t fresh, personal;
        std::vector<uint32_t> walk;
    } rows[] = {
        {"Ann", Caller("Ann Able", "Annie"), 5, 2, {1, 3, 4, 5, 6}},
        {"Bob", Caller("Bob Brown"), 5, 1, {1, 2, 5, 6, 7}},
        {"a third caller", Caller("Eve Eden"), 3, 0, {1, 5, 6}},
        {"the sysop", Caller(kSysop), 7, 0, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto &row : rows) {
        const msgbase::Tally tally = Counts(row.user, 1);
        // The total is the same for everybody: it includes the private messages a caller may not
        // open, while fresh leaves them out.
        EXPECT_EQ(tally.total, 7u) << row.who;
        EXPECT_EQ(tally.fresh, row.fresh) << row.who;
        EXPECT_EQ(tally.personal, row.personal) << row.who;
        EXPECT_EQ(NewOnes(row.user, 1), row.walk) << row.who;
        EXPECT_EQ(NewOnes(row.user, 1).size(), tally.fresh) << row.who;
    }
}

// Only what lies past his lastread counts, whatever is deleted or private on either side.
TEST_F(MailRules, NewCountsFromTheLastreadOverDeletedMessages) {
    // Odd numbers are public and even ones private between Bob and Cid, so Eve may open 1, 3, 5
    // and 7.
    for (int i = 1; i <= 8; ++i)
        Post(1, i % 2 == 0 ? Msg{"Bob Brown", "Cid Carver", true} : Msg{"Bob Brown", "All"});
    // One deletion falls before the lastread of 3 and one after it, so a count worked out by
    // subtracting message numbers would come out wrong.
    system_.Delete(1, 1);
    system_.Delete(1, 7);
    const PexUserRecord eve = Caller("Eve Eden");
    MarkRead(eve, 1, 3);
    const msgbase::Tally tally = Counts(eve, 1);
    // Eight posted less two deleted; messages up to the lastread and private ones stay in the
    // total.
    EXPECT_EQ(tally.total, 6u);
    EXPECT_EQ(tally.fresh, 1u) << "5 public; 4, 6 and 8 private between others; 7 deleted";
    EXPECT_EQ(NewOnes(eve, 1), (std::vector<uint32_t>{5}));
}

// In netmail a caller other than the sysop has only his own mail as new.
TEST_F(MailRules, NetmailIsNewOnlyToItsAddressee) {
    // The second message lacks the private bit and still is not new to Ann. The third is her own,
    // and not new here either, although in area 1 a private message from her counts as new to her.
    Post(2, {"Bob Brown", "Ann Able", true});
    Post(2, {"Bob Brown", "Cid Carver"});
    Post(2, {"Ann Able", "Bob Brown", true});
    EXPECT_EQ(Counts(Caller("Ann Able"), 2).fresh, 1u);
    EXPECT_EQ(NewOnes(Caller("Ann Able"), 2), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Counts(Caller(kSysop), 2).fresh, 3u);
}

// Message 1 is addressed to Ann, so her reading moves her lastread to 1 and sets READ in the
// stored header. Bob's reading of message 2, which is addressed to All, must leave that bit clear.
TEST_F(MailRules, AReadingMovesTheLastreadAndMarksTheAddresseesMail) {
    Post(1, {"Bob Brown", "Ann Able"});
    Post(1, {"Bob Brown", "All"});
    const PexUserRecord ann = Caller("Ann Able", "Annie");
    MarkRead(ann, 1, 1);
    EXPECT_EQ(NewOnes(ann, 1), (std::vector<uint32_t>{2}));
    EXPECT_EQ(Counts(ann, 1).personal, 0u);
    // Opened after Ann's reading and read afresh, so the bit is checked in the stored header and
    // not in the copy that the helper held.
    msgbase::Base base;
    msgbase::Message m;
    ASSERT_EQ(msgbase::Open(system_.BasePath(1), msgbase::Mode::Read, &base), msgbase::Status::Ok);
    ASSERT_EQ(msgbase::Read(base, 1, &m), msgbase::Status::Ok);
    EXPECT_NE(m.attributes & jam::kRead, 0u);
    MarkRead(Caller("Bob Brown"), 1, 2);
    ASSERT_EQ(msgbase::Read(base, 2, &m), msgbase::Status::Ok);
    EXPECT_EQ(m.attributes & jam::kRead, 0u) << "read by another than its addressee";
}

TEST_F(MailRules, APostIsTheCallersWithinHisAccessAndTheLimit) {
    mail::LocalPost post;
    // PostAs must replace this name with the caller's own; the saved message is expected to be
    // from Ann Able.
    post.from = "Somebody Else";
    post.to = "All";
    post.subject = "Hello";
    post.text = "Text\n";
    using Result = mail::PostOutcome::Result;
    const mail::PostOutcome saved =
        mail::PostAs(System(), *config::FindArea(System(), 1), Caller("Ann Able"), post, nullptr);
    ASSERT_EQ(saved.result, Result::Saved) << saved.error;
    EXPECT_EQ(saved.message.from, "Ann Able");
    EXPECT_EQ(mail::PostAs(System(), *config::FindArea(System(), 3), Caller("Ann Able"), post,
                           nullptr)
                  .result,
              Result::NoAccess);
    // One byte over the limit, the smallest text that has to be refused.
    post.text = std::string(static_cast<size_t>(System().post_limit) + 1, 'x');
    EXPECT_EQ(mail::PostAs(System(), *config::FindArea(System(), 1), Caller("Ann Able"), post,
                           nullptr)
                  .result,
              Result::TooLong);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(system_.BasePath(3), msgbase::Mode::Read, &base), msgbase::Status::Ok);
    const uint32_t active = base.info.active_msgs;  // a packed field: copied, not bound
    EXPECT_EQ(active, 0u) << "nothing written where it was refused";
}

// A link has two parts: reply_to, a number that means something only within the same area, and
// replyid, the original's msgid, which also holds in another area. Both depend on the reply going
// to the original's sender or addressee, compared without regard to letter case or surrounding
// quotes, and on the stored message still having the msgid that was shown.
TEST_F(MailRules, AReplyIsLinkedToTheMessageShownWhileItIsThere) {
    const uint32_t original = Post(1, {"Bob Brown", "All"});
    msgbase::Base base;
    msgbase::Message shown;
    ASSERT_EQ(msgbase::Open(system_.BasePath(1), msgbase::Mode::Read, &base), msgbase::Status::Ok);
    ASSERT_EQ(msgbase::Read(base, original, &shown), msgbase::Status::Ok);
    // With an empty msgid the replyid check below could not tell a linked reply from an unlinked
    // one.
    ASSERT_FALSE(shown.msgid.empty());
    const mail::Replied replied{1, original, "Bob Brown", "All", shown.msgid, shown.date_written};
    const struct {
        const char *what;
        int area;
        std::string to;
        mail::Replied replied;
        bool linked;
        uint32_t reply_to;
    } rows[] = {
        {"to its sender, same area", 1, "bob brown", replied, true, original},
        {"to its sender in quotes", 1, "\"Bob Brown\"", replied, true, original},
        {"to its addressee", 1, "All", replied, true, original},
        {"in another area: the REPLYID alone", 2, "Bob Brown", replied, true, 0},
        {"to somebody else", 1, "Cid Carver", replied, false, 0},
        {"a message changed since", 1, "Bob Brown",
         {1, original, "Bob Brown", "All", "2:280/1 00000000", shown.date_written}, false, 0},
    };
    // The replies pile up in the same bases, but the original keeps its number, so the rows do not
    // disturb one another.
    for (const auto &row : rows) {
        mail::LocalPost post;
        post.to = row.to;
        post.subject = "Re: Subject";
        post.text = "Reply\n";
        post.dest = {2, 280, 2, 0};
        const mail::PostOutcome outcome =
            mail::PostAs(System(), *config::FindArea(System(), row.area), Caller("Ann Able"), post,
                         &row.replied);
        ASSERT_EQ(outcome.result, mail::PostOutcome::Result::Saved) << row.what << outcome.error;
        EXPECT_EQ(outcome.linked, row.linked) << row.what;
        EXPECT_EQ(outcome.message.reply_to, row.reply_to) << row.what;
        EXPECT_EQ(outcome.message.replyid, row.linked ? shown.msgid : "") << row.what;
    }
}

}  // namespace
}  // namespace message_test
