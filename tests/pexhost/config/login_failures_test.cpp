// The shared record of failed logins in users.db: when a name locks, how long, what clears it,
// that every process of the system sees the same record, and that no typed name is kept.
#include "pexhost/config/login_failures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "pexhost/config/user_db.h"

namespace config {
namespace {

// Drives the count of failed logins with made-up times, so that no test waits for a real clock.
// Each test gets its own system folder with a users.db, and a lock of three failures in 15
// minutes. LoginFailures works on that database through Fail, LockedFor and Clear, or through
// Attempt, which joins the look at the lock, the password check and the count in one step. The
// tests that fork let each child open its own connection, so what the processes share is the
// database file alone.
constexpr int64_t kNow = 1'700'000'000;
constexpr int64_t kMinute = 60;

class LoginLock : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process number keep test programs that run side by side out of
        // each other's folders. A folder left by an earlier run with the same number is removed
        // first.
        system_.root = std::filesystem::path(testing::TempDir()) /
                       (std::string("lock_") + t->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(system_.root);
        std::filesystem::create_directories(system_.root);
        system_.login_lock_failures = 3;
        system_.login_lock_minutes = 15;
        db_ = Db();
    }
    void TearDown() override { std::filesystem::remove_all(system_.root); }

    std::shared_ptr<UserDb> Db() const {
        std::string error;
        std::shared_ptr<UserDb> db = UserDb::Open(system_, &error);
        EXPECT_NE(db, nullptr) << error;
        return db;
    }
    // Every byte of the database and its log.
    std::string Bytes() const {
        // In SQLite's WAL mode a fresh row may stand in the log and not yet in the main file, so
        // both are read. A file that is missing adds no bytes.
        std::string bytes;
        for (const char *name : {"users.db", "users.db-wal"}) {
            std::ifstream in(system_.root / name, std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return bytes;
    }
    int64_t Rows() const {
        Query count(*db_, "SELECT COUNT(*) FROM login_failures");
        return count.Next() ? count.Int(0) : -1;
    }

    System system_;
    std::shared_ptr<UserDb> db_;
};

struct Step {
    const char *what;
    enum Kind { Fail, Clear } kind;
    const char *name;
    int64_t at;          // seconds after kNow
    bool locks;          // Fail: this failure locks the name
    int64_t locked_for;  // then: what LockedFor says of the name, at the same time
};

TEST_F(LoginLock, ANameLocksAfterItsFailuresWithinTheTime) {
    // The third failure, at second 2, locks until second 902, so at second 60 there are 900 - 58 =
    // 842 seconds left. At 902 the lock is over and that failure is the first of a new count.
    // After the clear, failures come at 905, 907 and 1806; the first and last are 901 seconds
    // apart, one more than the time allows, so the third does not lock.
    const Step steps[] = {
        {"first failure", Step::Fail, "Ann Able", 0, false, 0},
        {"second, other case", Step::Fail, "ANN ABLE", 1, false, 0},
        {"third, blanks around it", Step::Fail, " ann able ", 2, true, 15 * kMinute},
        {"locked: a failure does not make it longer", Step::Fail, "Ann Able", 60, false,
         15 * kMinute - 58},
        {"the lock is over", Step::Fail, "Ann Able", 2 + 15 * kMinute, false, 0},
        {"a fresh count began", Step::Fail, "Ann Able", 3 + 15 * kMinute, false, 0},
        {"a success clears it", Step::Clear, "Ann Able", 4 + 15 * kMinute, false, 0},
        {"one after the clear", Step::Fail, "Ann Able", 5 + 15 * kMinute, false, 0},
        {"another name counts alone", Step::Fail, "Bob Baker", 6 + 15 * kMinute, false, 0},
        {"two after the clear", Step::Fail, "Ann Able", 7 + 15 * kMinute, false, 0},
        {"failures spread over more than the time", Step::Fail, "Ann Able", 6 + 30 * kMinute,
         false, 0},
    };
    LoginFailures failures(system_, *db_);
    for (const Step &step : steps) {
        if (step.kind == Step::Clear) {
            failures.Clear(step.name);
        } else {
            EXPECT_EQ(failures.Fail(step.name, kNow + step.at), step.locks) << step.what;
        }
        EXPECT_EQ(failures.LockedFor(step.name, kNow + step.at), step.locked_for) << step.what;
    }
}

TEST_F(LoginLock, EveryProcessOfTheSystemSeesTheSameRecord) {
    db_.reset();  // no connection is carried into a child
    for (int i = 0; i < 2; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::shared_ptr<UserDb> own_db = Db();
            LoginFailures own(system_, *own_db);
            own.Fail("Ann Able", kNow + i);
            // _exit leaves without running the fixture's TearDown or the rest of the test program,
            // which in a child would remove the folder the parent still uses.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
    }
    db_ = Db();
    LoginFailures here(system_, *db_);
    EXPECT_TRUE(here.Fail("ann able", kNow + 2)) << "the third failure from a third process";
    // A further connection opened just for this question also sees the lock, so it is read from
    // the database and not from memory of the object that set it.
    EXPECT_GT(LoginFailures(system_, *Db()).LockedFor("Ann Able", kNow + 3), 0);
}

TEST_F(LoginLock, ATryLooksAtTheLockChecksAndCountsInOneTurn) {
    using Try = LoginFailures::Try;
    const struct {
        const char *what;
        const char *name;
        bool right;       // the password the check finds
        Try outcome;
        bool checked;     // the check ran
    } tries[] = {
        {"a wrong password", "Ann Able", false, Try::Refused, true},
        {"a right one clears the count", "ann able", true, Try::Accepted, true},
        {"wrong again: one", "Ann Able", false, Try::Refused, true},
        {"two", "Ann  Able", false, Try::Refused, true},
        {"three: this one locks", "Ann Able", false, Try::RefusedAndLocked, true},
        {"locked: the right password is not even tried", "Ann Able", true, Try::Locked, false},
        {"another name is not locked", "Bob Baker", true, Try::Accepted, true},
    };
    LoginFailures failures(system_, *db_);
    for (const auto &t : tries) {
        bool checked = false;
        const Try outcome = failures.Attempt(t.name, kNow, [&] {
            checked = true;
            return t.right;
        });
        EXPECT_EQ(outcome, t.outcome) << t.what;
        EXPECT_EQ(checked, t.checked) << t.what;
    }
}

TEST_F(LoginLock, TriesOfOneNameFromManyProcessesTakeTurns) {
    // Eight processes try a wrong password of one name at once against a lock of three: three
    // passwords are checked, five tries meet the lock.
    const std::filesystem::path checked = system_.root / "checked";
    db_.reset();  // no connection is carried into a child
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::shared_ptr<UserDb> own = Db();
            LoginFailures failures(system_, *own);
            // The look at the lock, the check and the count have to be one turn. If they were
            // separate steps, all eight children could find the name unlocked before the first
            // failure was counted, and more than three passwords would be checked.
            const LoginFailures::Try outcome = failures.Attempt("Ann Able", kNow, [&] {
                // Each check appends one byte, so the length of the file is the number of checks
                // over all the processes.
                std::ofstream(checked, std::ios::app) << "x";
                return false;
            });
            // The exit code carries the outcome to the parent: 1 for a try that met the lock, 0
            // for one whose password was checked. The sum over the children is the number that was
            // locked out, 8 - 3 = 5.
            _exit(outcome == LoginFailures::Try::Locked ? 1 : 0);
        }
        children.push_back(child);
    }
    int locked = 0;
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        locked += WEXITSTATUS(status);
    }
    EXPECT_EQ(locked, 5);
    std::ifstream in(checked, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "xxx");
}

TEST_F(LoginLock, TheRecordKeepsNoTypedName) {
    LoginFailures failures(system_, *db_);
    failures.Fail("secret-password-typed-as-name", kNow);
    EXPECT_EQ(Rows(), 1);
    const std::string bytes = Bytes();
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    // Names are compared without regard to case, so a folded form in capitals would give the typed
    // text away just as well.
    EXPECT_EQ(bytes.find("SECRET"), std::string::npos);
}

TEST_F(LoginLock, NoLockWhenTheSystemSetsNone) {
    system_.login_lock_failures = 0;
    LoginFailures failures(system_, *db_);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(failures.Fail("Ann Able", kNow + i));
    EXPECT_EQ(failures.LockedFor("Ann Able", kNow + 10), 0);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(LoginLock, RowsPastTheirTimeAreDroppedByTheNextFailure) {
    LoginFailures failures(system_, *db_);
    failures.Fail("Ann Able", kNow);
    failures.Fail("Bob Baker", kNow + 10 * kMinute);
    EXPECT_EQ(Rows(), 2);
    // At minute 16 Ann's failure is 16 minutes old and goes, while Bob's is 6 minutes old and
    // stays. With Cid's new row that makes two again.
    failures.Fail("Cid Carver", kNow + 16 * kMinute);
    EXPECT_EQ(Rows(), 2) << "Ann's failure is past the counting time";
    failures.Clear("Bob Baker");
    EXPECT_EQ(Rows(), 1);
}

}  // namespace
}  // namespace config
