// call_test.cpp - the call (call/call.h) on a door of the test's own, in this process, with
// the played backend: a caller the door knows skips the login, one it names that the store
// does not hold is turned away, the lowest free node of the call's nodes, all of them busy.
#include <gtest/gtest.h>

#include <string>

#include "pexhost/call/call.h"
#include "pexhost/config/description.h"
#include "pexhost/session/node_lock.h"
#include "pexhost/session/played.h"
#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace {

// A door over the played backend, with the caller it knows.
class PlayedDoor : public call::Door {
public:
    PlayedDoor(std::vector<int> keys, std::string known)
        : backend_(std::move(keys)), known_(std::move(known)) {}
    // Hands out the door's own member, so a door has to outlive the call made on it; the tests
    // create it first and read sent() when RunCall has returned.
    session::Backend &backend() override { return backend_; }
    std::string name() const override { return "test"; }
    std::string address() const override { return ""; }
    std::string origin() const override { return "test door"; }
    std::string known_caller() const override { return known_; }
    void Open(session::Session &) override {}
    bool Cp437(const config::System &) const override { return false; }
    bool Delete7f(const config::System &) const override { return false; }
    std::string Describe(bool) const override { return "a test door"; }
    int columns() const override { return 80; }
    int rows() const override { return 24; }
    void Close(session::Session &) override {}
    const std::string &sent() const { return backend_.sent(); }

private:
    session::PlayedBackend backend_;
    std::string known_;
};

// Builds a small system on disk and loads it as the program would, so that a test can pass it to
// RunCall directly. The store holds the sysop and Ann Able only, which is what makes any other
// name unknown.
class Call : public ::testing::Test {
protected:
    // The added menu has the single key Q, which is what the 'q' played by the doors chooses to
    // end a call.
    Call()
        : fixture_(harness::DefaultSystemIni() + "[menu]\nQ = Goodbye | goodbye\n") {
        harness::WriteUsers(fixture_, {{.name = harness::kSysop, .level = 255},
                                       {.name = "Ann Able", .level = 20}});
        // Stays empty when the system does not load, which is why each test asserts system_ before
        // it dereferences it.
        system_ = config::LoadSystem(fixture_.root()).system;
    }
    harness::Fixture fixture_;
    std::optional<config::System> system_;
};

TEST_F(Call, ACallerTheDoorKnowsSkipsTheLogin) {
    ASSERT_TRUE(system_);
    PlayedDoor door({'\r', 'q'}, "Ann Able");  // the mail scan's Enter, then goodbye
    // Both nodes are free, so the call must take 1, the lower one.
    const call::CallResult result =
        call::RunCall(*system_, {.first_node = 1, .last_node = 2}, door);
    EXPECT_EQ(result.end, call::CallResult::End::Done) << result.error;
    EXPECT_EQ(result.node, 1);
    EXPECT_EQ(door.sent().find("Your name:"), std::string::npos) << door.sent();
    EXPECT_NE(door.sent().find("Thank you for calling"), std::string::npos) << door.sent();
    // The log names the door by its origin(), "test door", which shows that the login was made on
    // the door's word.
    EXPECT_NE(harness::ReadWhole(system_->log_file).find("Login of Ann Able by the test door"),
              std::string::npos);
}

TEST_F(Call, ACallerTheDoorNamesButTheStoreHasNotIsTurnedAway) {
    ASSERT_TRUE(system_);
    PlayedDoor door({'q'}, "Nobody Here");
    const call::CallResult result =
        call::RunCall(*system_, {.first_node = 1, .last_node = 1}, door);
    EXPECT_EQ(result.end, call::CallResult::End::NoLogin);
    EXPECT_NE(door.sent().find("This system cannot take callers now."), std::string::npos)
        << door.sent();
    // "Goodbye" is the text of the menu's only entry, so its absence shows that the call ended
    // before a menu was drawn.
    EXPECT_EQ(door.sent().find("Goodbye"), std::string::npos) << "no menu";
}

TEST_F(Call, TheLowestFreeNodeOfTheCallsNodes) {
    ASSERT_TRUE(system_);
    session::NodeLock held;
    std::string error;
    // The test occupies node 1 itself and keeps the lock through both calls below. The first call
    // may use nodes 1 to 2 and moves on to 2; the second may use node 1 alone and finds nothing
    // free.
    ASSERT_TRUE(held.Take(session::NodeLockDirectory(system_->root), 1,
                          {"Sam Sysop", "pextest", "console"}, &error))
        << error;
    PlayedDoor second({'q'}, "Ann Able");
    EXPECT_EQ(call::RunCall(*system_, {.first_node = 1, .last_node = 2}, second).node, 2);
    // A new door for the second call, so that the text searched below was sent by the refused call
    // and not by the one before.
    PlayedDoor refused({'q'}, "Ann Able");
    const call::CallResult busy =
        call::RunCall(*system_, {.first_node = 1, .last_node = 1}, refused);
    EXPECT_EQ(busy.end, call::CallResult::End::NoNode);
    EXPECT_NE(refused.sent().find("All nodes are busy."), std::string::npos) << refused.sent();
}

}  // namespace
