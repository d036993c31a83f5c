// privacy_test.cpp - the private-message rule from the sides of its sender, its addressee, a
// third caller and the sysop: every way an article can be reached over the news door shows a
// private message to them and hides it from everyone else.
#include <gtest/gtest.h>

#include "tests/pexhost/nntp/news_board.h"

namespace nntp_test {
namespace {

struct Side {
    const char *caller;
    std::vector<std::string> chat;  // the chat's article numbers the caller may see
};

// The caller's name stands for the case in the test's listing.
void PrintTo(const Side &side, std::ostream *out) { *out << side.caller; }

class PrivacyTest : public ::testing::TestWithParam<Side> {
protected:
    static void SetUpTestSuite() {
        board_ = new NewsBoard;
        ASSERT_TRUE(board_->Start());
        // The Message-IDs of the two private messages, as the sysop, who sees both, gets them.
        auto sysop = board_->Connect(kSysop);
        sysop->Send("GROUP harbour.chat");
        ann_to_bob_ = new std::string(sysop->Send("STAT 4").line.substr(6));
        cora_to_sysop_ = new std::string(sysop->Send("STAT 6").line.substr(6));
    }
    static void TearDownTestSuite() {
        delete board_;
        delete ann_to_bob_;
        delete cora_to_sysop_;
    }

    static bool Sees(const std::vector<std::string> &chat, const std::string &number) {
        return std::find(chat.begin(), chat.end(), number) != chat.end();
    }

    static NewsBoard *board_;
    static std::string *ann_to_bob_;
    static std::string *cora_to_sysop_;
};

NewsBoard *PrivacyTest::board_ = nullptr;
std::string *PrivacyTest::ann_to_bob_ = nullptr;
std::string *PrivacyTest::cora_to_sysop_ = nullptr;

TEST_P(PrivacyTest, EveryWayToAnArticleKeepsTheRule) {
    const Side &side = GetParam();
    auto client = board_->Connect(side.caller);
    ASSERT_EQ(client->Send("LISTGROUP harbour.chat").data, side.chat);
    std::vector<std::string> over, subjects;
    for (const std::string &line : client->Send("OVER 1-").data) {
        over.push_back(line.substr(0, line.find('\t')));
    }
    EXPECT_EQ(over, side.chat);
    for (const std::string &line : client->Send("HDR Subject 1-").data) {
        subjects.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(subjects, side.chat);
    const std::pair<std::string, std::string> privates[] = {{"4", *ann_to_bob_},
                                                            {"6", *cora_to_sysop_}};
    for (const auto &[number, id] : privates) {
        const bool sees = Sees(side.chat, number);
        const int by_number = sees ? 220 : 423;
        const int by_id = sees ? 220 : 430;
        EXPECT_EQ(client->Send("ARTICLE " + number).code, by_number) << number;
        EXPECT_EQ(client->Send("HEAD " + number).code, sees ? 221 : 423) << number;
        EXPECT_EQ(client->Send("BODY " + id).code, sees ? 222 : 430) << id;
        EXPECT_EQ(client->Send("ARTICLE " + id).code, by_id) << id;
        EXPECT_EQ(client->Send("OVER " + id).code, sees ? 224 : 430) << id;
        const std::vector<std::string> news =
            client->Send("NEWNEWS * 19900101 000000 GMT").data;
        EXPECT_EQ(std::find(news.begin(), news.end(), id) != news.end(), sees) << id;
    }
    // NEXT and LAST step over what the caller may not see.
    client->Send("GROUP harbour.chat");
    std::vector<std::string> walked = {client->Send("STAT").line.substr(4, 1)};
    for (NewsReply next = client->Send("NEXT"); next.code == 223; next = client->Send("NEXT")) {
        walked.push_back(next.line.substr(4, next.line.find(' ', 4) - 4));
    }
    EXPECT_EQ(walked, side.chat);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, PrivacyTest,
    ::testing::Values(Side{kAnn, {"1", "2", "3", "4", "5"}},         // the sender of 4
                      Side{kBob, {"1", "2", "3", "4", "5"}},         // its addressee
                      Side{kCora, {"1", "2", "3", "5", "6"}},        // a third caller; 6 is hers
                      Side{kSysop, {"1", "2", "3", "4", "5", "6"}}),  // the sysop sees all
    [](const ::testing::TestParamInfo<Side> &info) {
        std::string name = info.param.caller;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });

}  // namespace
}  // namespace nntp_test
