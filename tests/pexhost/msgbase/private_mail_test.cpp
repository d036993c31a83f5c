// The private messages of a base that name someone: only private ones that are not deleted are
// looked at, each as its header gives it, and counted when the test takes it.
#include <gtest/gtest.h>

#include <vector>

#include "tests/harness/msgbase_fixture.h"

namespace msgbase_test {
namespace {

msgbase::NewMessage Mail(const std::string &from, const std::string &to, bool is_private) {
    msgbase::NewMessage m = Echo(from, "About " + to);
    m.to = to;
    m.attributes = jam::kLocal | (is_private ? uint32_t{jam::kPrivate} : 0u);
    return m;
}

TEST(PrivateMail, OnlyPrivateMessagesNotDeletedAreLookedAtAndCounted) {
    ScratchDir dir;
    const std::string path = dir / "netmail";
    {
        msgbase::Base base;
        ASSERT_EQ(msgbase::Create(path, &base), msgbase::Status::Ok) << base.error;
        const msgbase::NewMessage messages[] = {
            Mail("Carl Cole", "Bob Brown", false),  // 1: public
            Mail("Ann Able", "Bob Brown", true),    // 2: to Bob
            Mail("Bob Brown", "Dora Dune", true),   // 3: from Bob
            Mail("Eve Elm", "Bob Brown", true),     // 4: to Bob, deleted below
            Mail("Ann Able", "Dora Dune", true),    // 5: neither
        };
        for (const msgbase::NewMessage &m : messages) {
            uint32_t number = 0;
            ASSERT_EQ(msgbase::Append(base, m, &number), msgbase::Status::Ok) << base.error;
        }
        ASSERT_EQ(msgbase::Delete(base, 4), msgbase::Status::Ok);
    }
    std::vector<uint32_t> looked_at;
    const msgbase::MessageTest bob = [&](const msgbase::Message &m) {
        looked_at.push_back(m.number);
        return m.from == "Bob Brown" || m.to == "Bob Brown";
    };
    msgbase::PrivateMail found;
    std::string error;
    ASSERT_EQ(msgbase::CountPrivateMail(path, bob, &found, &error), msgbase::Status::Ok) << error;
    EXPECT_EQ(looked_at, (std::vector<uint32_t>{2, 3, 5}));
    EXPECT_EQ(found.count, 2u);
    EXPECT_EQ(found.first, 2u);

    EXPECT_EQ(msgbase::CountPrivateMail(dir / "none", bob, &found, &error), msgbase::Status::Error);
    EXPECT_NE(error.find("no such message base"), std::string::npos) << error;
}

}  // namespace
}  // namespace msgbase_test
