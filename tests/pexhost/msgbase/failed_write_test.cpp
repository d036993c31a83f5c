// failed_write_test.cpp - writes that stop part way, as on a full disk: an append takes back
// what it wrote and a create removes what it made, so that the base stays as sound as it was
// and the next try is not refused. A file size limit of the process (RLIMIT_FSIZE, with
// SIGXFSZ ignored) stands in for the full disk: a write past it stops part way and fails.
#include <sys/resource.h>

#include <csignal>

#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;

// While it lives, no file of this process grows past `bytes`.
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    SizeLimit(const SizeLimit &) = delete;
    SizeLimit &operator=(const SizeLimit &) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

uintmax_t Size(const std::string &file) { return fs::file_size(file); }

TEST(FailedWrite, AnAppendThatStopsPartWayLeavesTheBaseAsItWas) {
    const struct {
        const char *what;
        int text_bytes;       // the new message's text
        uintmax_t jhr_spare;  // how far .JHR may grow (the limit past its size)
    } rows[] = {
        {"the text stops part way", 4000, 2000},  // .JDT passes the limit first
        {"the header stops part way", 100, 20},   // the text fits, the header does not
    };
    for (const auto &row : rows) {
        ScratchDir dir;
        const std::string path = dir / "full";
        MakeBase(path, 2);
        const std::string jdt = ReadFile(path + ".jdt"), jhr = ReadFile(path + ".jhr"),
                          jdx = ReadFile(path + ".jdx");
        msgbase::Base base;
        ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok);
        const msgbase::NewMessage m = Echo("W", "Too much", std::string(row.text_bytes, 'x'));
        uint32_t number = 0;
        {
            SizeLimit limit(Size(path + ".jhr") + row.jhr_spare);
            EXPECT_EQ(msgbase::Append(base, m, &number), Status::Error) << row.what;
        }
        EXPECT_NE(base.error.find("cannot write"), std::string::npos) << base.error;
        EXPECT_EQ(ReadFile(path + ".jdt"), jdt) << row.what;
        EXPECT_EQ(ReadFile(path + ".jhr"), jhr) << row.what;
        EXPECT_EQ(ReadFile(path + ".jdx"), jdx) << row.what;
        const msgbase::CheckReport report = msgbase::Check(path);
        EXPECT_TRUE(report.Ok()) << row.what << "\n" << msgbase::FormatReport(report);
        // Once there is room again the same handle posts as message 3.
        ASSERT_EQ(msgbase::Append(base, m, &number), Status::Ok) << base.error;
        EXPECT_EQ(number, 3u) << row.what;
        EXPECT_TRUE(msgbase::Check(path).Ok()) << row.what;
    }
}

TEST(FailedWrite, ACreateThatStopsPartWayLeavesNothingAndTheNextOneWorks) {
    ScratchDir dir;
    const std::string path = dir / "new";
    msgbase::Base base;
    {
        // The empty files are made; the header info block (1024 bytes) stops part way.
        SizeLimit limit(100);
        EXPECT_EQ(msgbase::Create(path, &base), Status::Error);
    }
    EXPECT_NE(base.error.find("new.jhr: cannot create: File too large"), std::string::npos)
        << base.error;
    for (const char *extension : {".jhr", ".jdt", ".jdx", ".jlr"}) {
        EXPECT_FALSE(fs::exists(path + extension)) << extension;
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "no temporary file either";
    ASSERT_EQ(msgbase::Create(path, &base), Status::Ok) << base.error;
    EXPECT_TRUE(msgbase::Check(path).Ok());
}

}  // namespace
