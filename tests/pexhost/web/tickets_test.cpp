// tickets_test.cpp - one-time download links: once, in time, for their caller, unguessable.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "pexhost/web/limits.h"
#include "pexhost/web/tickets.h"

namespace web {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kNow = 1700000000;

std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    close(fd);
    return bytes;
}

std::string FileBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Tickets : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() /
                ("pex-tickets-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_);
        file_ = base_ / "TAGMAILS.TXT";
        std::ofstream(file_) << "the tagged messages\n";
        dir_ = TicketDir(base_);
    }
    void TearDown() override { fs::remove_all(base_); }

    Ticket Make(const std::string &address = "192.0.2.7", int64_t now = kNow) {
        std::string why;
        const std::optional<Ticket> ticket = MakeTicket(dir_, file_, "TAGMAILS.TXT", address,
                                                        now, &why);
        EXPECT_TRUE(ticket) << why;
        return ticket.value_or(Ticket{});
    }

    fs::path base_;
    fs::path file_;
    fs::path dir_;
};

TEST_F(Tickets, ALinkWorksOnceAndGivesTheFileAsItWasOffered) {
    const Ticket ticket = Make();
    // The file may change or go after the offer: the link gives the copy.
    fs::remove(file_);
    std::optional<Claimed> claimed = ClaimTicket(dir_, ticket.token, "192.0.2.7", kNow + 1);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->name, "TAGMAILS.TXT");
    EXPECT_EQ(claimed->size, 20u);
    EXPECT_EQ(ReadAll(claimed->fd), "the tagged messages\n");
    EXPECT_FALSE(ClaimTicket(dir_, ticket.token, "192.0.2.7", kNow + 2)) << "a second fetch";
    EXPECT_TRUE(fs::is_empty(dir_)) << "nothing of the ticket is left";
}

TEST_F(Tickets, AnotherAddressGetsNothingAndLeavesTheLinkToItsCaller) {
    const Ticket ticket = Make();
    EXPECT_FALSE(ClaimTicket(dir_, ticket.token, "198.51.100.1", kNow + 1));
    std::optional<Claimed> claimed = ClaimTicket(dir_, ticket.token, "192.0.2.7", kNow + 1);
    ASSERT_TRUE(claimed);
    close(claimed->fd);
}

TEST_F(Tickets, ALinkExpires) {
    const Ticket ticket = Make();
    EXPECT_FALSE(ClaimTicket(dir_, ticket.token, "192.0.2.7", kNow + kDownloadLinkSeconds + 1));
    EXPECT_TRUE(fs::is_empty(dir_)) << "an expired ticket is removed";
    const Ticket in_time = Make();
    std::optional<Claimed> claimed =
        ClaimTicket(dir_, in_time.token, "192.0.2.7", kNow + kDownloadLinkSeconds);
    ASSERT_TRUE(claimed);
    close(claimed->fd);
}

TEST_F(Tickets, TokensAreRandomAndNeitherStoredNorGuessable) {
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i) tokens.insert(Make().token);
    EXPECT_EQ(tokens.size(), 20u);
    for (const fs::directory_entry &entry : fs::directory_iterator(dir_)) {
        std::ifstream in(entry.path());
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        for (const std::string &token : tokens) {
            EXPECT_EQ(entry.path().string().find(token), std::string::npos);
            EXPECT_EQ(content.find(token), std::string::npos);
        }
    }
    const std::string token = *tokens.begin();
    std::string changed = token;
    changed.back() = changed.back() == 'A' ? 'B' : 'A';
    const std::string guesses[] = {changed, token.substr(1), token + "A", "", "../x",
                                   std::string(token.size(), 'A')};
    for (const std::string &guess : guesses) {
        EXPECT_FALSE(ClaimTicket(dir_, guess, "192.0.2.7", kNow)) << guess;
    }
    EXPECT_EQ((fs::status(dir_).permissions() & fs::perms::all), fs::perms::owner_all);
}

TEST_F(Tickets, NamesThatCouldBreakAHeaderAreRefused) {
    for (const char *name : {"a\"b.txt", "a\r\nSet-Cookie: x", ".profile", "", "a b.txt"}) {
        std::string why;
        EXPECT_FALSE(MakeTicket(dir_, file_, name, "192.0.2.7", kNow, &why)) << name;
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(Tickets, OldTicketsAreSweptAndRemovedTicketsAreGone) {
    const Ticket old = Make();
    for (const fs::directory_entry &entry : fs::directory_iterator(dir_)) {
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() -
                                              std::chrono::seconds(kDownloadLinkSeconds + 60));
    }
    const Ticket fresh = Make();  // making one sweeps the old ones
    EXPECT_FALSE(ClaimTicket(dir_, old.token, "192.0.2.7", kNow));
    RemoveTicket(dir_, fresh.id);
    EXPECT_FALSE(ClaimTicket(dir_, fresh.token, "192.0.2.7", kNow));
    EXPECT_TRUE(fs::is_empty(dir_));
}

// A download sent whole leaves its mark for the call that offered it, once.
TEST_F(Tickets, AFetchedDownloadIsMarkedOnce) {
    const Ticket ticket = Make();
    std::optional<Claimed> claimed = ClaimTicket(dir_, ticket.token, "192.0.2.7", kNow + 1);
    ASSERT_TRUE(claimed);
    close(claimed->fd);
    EXPECT_FALSE(Fetched(dir_, claimed->id)) << "claimed is not yet sent";
    MarkFetched(dir_, claimed->id);
    EXPECT_TRUE(Fetched(dir_, claimed->id));
    EXPECT_FALSE(Fetched(dir_, claimed->id)) << "the mark is taken";
    EXPECT_TRUE(fs::is_empty(dir_));
}

// An upload ticket takes one sending, in time, from its caller's address; what became of it is
// seen by the call that asked: the bytes and their sender's name, or why they did not come.
TEST_F(Tickets, AnUploadTicketTakesOneSendingInTimeFromItsCaller) {
    std::string why;
    const std::optional<Ticket> ticket = MakeUploadTicket(dir_, 1000, "192.0.2.7", kNow, &why);
    ASSERT_TRUE(ticket) << why;
    EXPECT_EQ(UploadPath(*ticket), "/upload/" + ticket->token);
    EXPECT_EQ(UploadStateOf(dir_, ticket->id).kind, UploadState::Kind::Waiting);
    EXPECT_FALSE(ClaimUpload(dir_, ticket->token, "198.51.100.1", kNow + 1)) << "another address";
    EXPECT_FALSE(ClaimTicket(dir_, ticket->token, "192.0.2.7", kNow + 1)) << "no download";
    std::optional<UploadClaim> claim = ClaimUpload(dir_, ticket->token, "192.0.2.7", kNow + 1);
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->limit, 1000u);
    EXPECT_FALSE(ClaimUpload(dir_, ticket->token, "192.0.2.7", kNow + 2)) << "a second sending";
    std::ofstream(claim->part, std::ios::binary) << "the reply packet";
    EXPECT_EQ(UploadStateOf(dir_, ticket->id).kind, UploadState::Kind::Waiting) << "not yet whole";
    ASSERT_TRUE(FinishUpload(dir_, *claim, "SALTMRSH.REP"));
    const UploadState state = UploadStateOf(dir_, ticket->id);
    ASSERT_EQ(state.kind, UploadState::Kind::Received);
    EXPECT_EQ(state.name, "SALTMRSH.REP");
    EXPECT_EQ(FileBytes(state.file), "the reply packet");
    RemoveTicket(dir_, ticket->id);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Tickets, AnUploadThatFailsSaysWhyAndAnOddNameIsReplaced) {
    std::string why;
    for (const char *name : {"../../etc/passwd", ".hidden", "a b", ""}) {
        const std::optional<Ticket> ticket = MakeUploadTicket(dir_, 10, "192.0.2.7", kNow, &why);
        ASSERT_TRUE(ticket) << why;
        std::optional<UploadClaim> claim = ClaimUpload(dir_, ticket->token, "192.0.2.7", kNow);
        ASSERT_TRUE(claim);
        ASSERT_TRUE(FinishUpload(dir_, *claim, name));
        EXPECT_EQ(UploadStateOf(dir_, ticket->id).name, "upload") << name;
        RemoveTicket(dir_, ticket->id);
    }
    const std::optional<Ticket> late = MakeUploadTicket(dir_, 10, "192.0.2.7", kNow, &why);
    ASSERT_TRUE(late);
    EXPECT_FALSE(ClaimUpload(dir_, late->token, "192.0.2.7", kNow + kDownloadLinkSeconds + 1));
    const std::optional<Ticket> ticket = MakeUploadTicket(dir_, 10, "192.0.2.7", kNow, &why);
    std::optional<UploadClaim> claim = ClaimUpload(dir_, ticket->token, "192.0.2.7", kNow);
    ASSERT_TRUE(claim);
    FailUpload(dir_, *claim, "the file is larger than the 10 bytes this board takes");
    const UploadState state = UploadStateOf(dir_, ticket->id);
    EXPECT_EQ(state.kind, UploadState::Kind::Failed);
    EXPECT_EQ(state.why, "the file is larger than the 10 bytes this board takes");
    EXPECT_FALSE(fs::exists(claim->part));
}

}  // namespace
}  // namespace web
