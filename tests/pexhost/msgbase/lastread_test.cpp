// lastread_test.cpp - the readers' records in .JLR and the counts they give: records written by
// other programs honoured and kept, damaged files answered with a fresh record, READ and
// TimesRead for the addressee, two processes noting reads at once, and new and personal counts
// against bases whose answer is known (deletes on both sides of the lastread, blanked and broken
// index records, a CRC that matches another name, counters a tosser got wrong).
#include <sys/wait.h>

#include "pexhost/msgbase/lastread.h"
#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;

// Gives the raw bytes of one record, 16 of them, in the order name CRC, user id, lastread, highest
// read. Joined together, such strings make a whole .jlr file.
std::string Record(uint32_t crc, uint32_t id, uint32_t last, uint32_t high) {
    jam::LastReadRecord r{crc, id, last, high};
    return std::string(reinterpret_cast<const char *>(&r), sizeof r);
}

// The index counts records, not bytes: record 1 is bytes 16 to 31 and needs a file of at least 32.
jam::LastReadRecord RecordAt(const std::string &jlr, size_t index) {
    jam::LastReadRecord r{};
    EXPECT_LE((index + 1) * sizeof r, jlr.size());
    // The test is repeated because EXPECT does not stop: a file that is too short must not be read
    // past its end, and the caller then gets a record of zeros.
    if ((index + 1) * sizeof r <= jlr.size())
        std::memcpy(&r, jlr.data() + index * sizeof r, sizeof r);
    return r;
}

// The sender is the same for all, and only the addressee matters to the personal counts.
msgbase::NewMessage To(const std::string &to, const std::string &subject) {
    msgbase::NewMessage m = Echo("Writer", subject);
    m.to = to;
    return m;
}

// Opens the base for this one message, so each append starts from what is in the files.
uint32_t Append(const std::string &path, const msgbase::NewMessage &m) {
    msgbase::Base base;
    uint32_t number = 0;
    EXPECT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok) << base.error;
    EXPECT_EQ(msgbase::Append(base, m, &number), Status::Ok) << base.error;
    return number;
}

// When the base does not open, problem is left as it was and only the status tells of it.
Status Note(const std::string &path, const std::string &name, uint32_t number, bool addressee,
            std::string *problem) {
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) return Status::Error;
    return msgbase::NoteRead(base, name, number, addressee, problem);
}

// Opens for reading only, so looking up a record is tested apart from writing one. A caller that
// leaves problem out does not see the problem line.
msgbase::LastRead Mine(const std::string &path, const std::string &name,
                       std::string *problem = nullptr) {
    msgbase::Base base;
    msgbase::LastRead out;
    std::string ignored;
    EXPECT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok) << base.error;
    EXPECT_EQ(msgbase::ReadLastRead(base, name, &out, problem ? problem : &ignored), Status::Ok)
        << base.error;
    return out;
}

// Counts from the files through a fresh handle, so patches and records written just before are
// taken into account.
msgbase::Tally Count(const std::string &path, const msgbase::Reader &reader,
                     std::string *problem = nullptr) {
    msgbase::Base base;
    msgbase::Tally tally;
    std::string ignored;
    EXPECT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok) << base.error;
    EXPECT_EQ(msgbase::TallyFor(base, reader, msgbase::Counting::All, &tally,
                                problem ? problem : &ignored),
              Status::Ok)
        << base.error;
    return tally;
}

// Takes the counter straight from the bytes of .jhr, so the check does not rest on the library's
// own reading.
uint32_t ModCounter(const std::string &path) {
    jam::HeaderInfo info{};
    const std::string jhr = ReadFile(path + ".jhr");
    std::memcpy(&info, jhr.data(), sizeof info);
    return info.mod_counter;
}

// Copies the fixed header only, without subfields. The message needs an index record that leads to
// its header, as HeaderOffset supplies the position.
jam::MessageHeader Header(const std::string &path, uint32_t number) {
    jam::MessageHeader h{};
    const std::string jhr = ReadFile(path + ".jhr");
    std::memcpy(&h, jhr.data() + HeaderOffset(path, number), sizeof h);
    return h;
}

// The stored CRC is that of "ann able" and the lookups use two other spellings, so the record is
// found only if letter case does not count.
TEST(LastRead, ARecordAnotherProgramWroteIsFoundByTheNameAndKeptInPlace) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, 10);
    // Another program's file: two other readers around ours, its own user ids.
    const std::string before = Record(jam::Crc("Bob Brown"), 3, 9, 9);
    const std::string after = Record(jam::Crc("Carl Cole"), 12, 2, 5);
    WriteFile(path + ".jlr", before + Record(jam::Crc("ann able"), 7, 4, 6) + after);

    const msgbase::LastRead found = Mine(path, "Ann Able");
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.user_id, 7u);
    EXPECT_EQ(found.last_read, 4u);
    EXPECT_EQ(found.high_read, 6u);
    // Ten messages and lastread 4 leave 5 to 10, six new ones. Counting from the highest read, 6,
    // would give four.
    EXPECT_EQ(Count(path, {"Ann Able", "", false}).fresh, 6u) << "past the lastread, not the high";

    std::string problem;
    ASSERT_EQ(Note(path, "ANN ABLE", 5, false, &problem), Status::Ok);
    EXPECT_EQ(problem, "");
    const std::string jlr = ReadFile(path + ".jlr");
    // Three records of 16 bytes. 64 would mean that a second record of the same reader had been
    // added.
    ASSERT_EQ(jlr.size(), 48u) << "updated in place, no second record";
    EXPECT_EQ(jlr.substr(0, 16), before);
    EXPECT_EQ(jlr.substr(32, 16), after);
    const jam::LastReadRecord mine = RecordAt(jlr, 1);
    EXPECT_EQ(mine.user_id, 7u) << "the other program's id stays";
    EXPECT_EQ(mine.last_read_msg, 5u);
    // Reading message 5 moves lastread from 4 to 5, but 5 is below the highest read, which stays
    // at 6.
    EXPECT_EQ(mine.high_read_msg, 6u);
}

TEST(LastRead, AFreshRecordCarriesTheNameCrcAsUserIdAndOnlyMovesUp) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, 10);
    // Without the file the first noted read has to make it as well as the record.
    std::filesystem::remove(path + ".jlr");
    std::string problem;
    EXPECT_FALSE(Mine(path, "Ann Able").found);
    // The steps build on each other in one file. After 8 has been read, going back to 2 leaves
    // both fields at 8, and 10 moves them up again.
    const struct {
        uint32_t read, last, high;
    } rows[] = {{3, 3, 3}, {8, 8, 8}, {2, 8, 8}, {8, 8, 8}, {10, 10, 10}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.read);
        ASSERT_EQ(Note(path, "Ann Able", row.read, false, &problem), Status::Ok);
        const std::string jlr = ReadFile(path + ".jlr");
        ASSERT_EQ(jlr.size(), 16u);
        const jam::LastReadRecord r = RecordAt(jlr, 0);
        EXPECT_EQ(r.user_crc, jam::Crc("ann able"));
        EXPECT_EQ(r.user_id, jam::Crc("ann able"));
        EXPECT_EQ(r.last_read_msg, row.last);
        EXPECT_EQ(r.high_read_msg, row.high);
    }
    // The ten messages account for the 10; the five reads noted above have not raised it.
    EXPECT_EQ(ModCounter(path), 10u) << "lastread is no change of the messages";
}

TEST(LastRead, DamagedFilesGiveAProblemLineAndAFreshRecord) {
    const struct {
        const char *what;
        std::string jlr;            // the file before
        const char *problem_part;   // in the problem line
        // For the cut file, 21 bytes lose the broken 5 and gain a record: 16 + 16 = 32. The other
        // two rows keep their size, as the bad record is written over where it stands.
        size_t size_after;          // bytes after the reader has read message 2
        // Position in records: 1 behind Bob's in the cut file, 0 where the reader's own bad record
        // is reused.
        size_t mine;                // the reader's record after it
    } rows[] = {
        {"cut in the middle of a record",
         Record(jam::Crc("Bob Brown"), 3, 1, 1) + std::string("\x11\x22\x33\x44\x55", 5),
         "area.jlr: 21 bytes, not whole 16-byte lastread records; the last 5 bytes", 32, 1},
        {"a record that points past the last message",
         Record(jam::Crc("Ann Able"), 9, 900, 901) + Record(jam::Crc("Bob Brown"), 3, 1, 1),
         "the lastread record of Ann Able points past the last message (lastread 900, highest "
         "read 901, last message 4); it starts afresh",
         32, 0},
        {"a record from a file that is no JAM lastread at all",
         Record(jam::Crc("Ann Able"), 0x20202020, 0x41414141, 0x42424242),
         "points past the last message", 16, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        const std::string path = dir / "area";
        MakeBase(path, 4);
        WriteFile(path + ".jlr", row.jlr);
        std::string problem;
        // A reading call says what is wrong with the file but hands out no record.
        EXPECT_FALSE(Mine(path, "Ann Able", &problem).found);
        EXPECT_NE(problem.find(row.problem_part), std::string::npos) << problem;
        // The bad lastread must not be used: with 900 taken as it stands, none of the four
        // messages would be new.
        EXPECT_EQ(Count(path, {"Ann Able", "", false}).fresh, 4u) << "everything is new";

        ASSERT_EQ(Note(path, "Ann Able", 2, false, &problem), Status::Ok);
        // The call that mends the file reports the problem as well, so it is not repaired without
        // a word.
        EXPECT_NE(problem.find(row.problem_part), std::string::npos) << problem;
        const std::string jlr = ReadFile(path + ".jlr");
        EXPECT_EQ(jlr.size(), row.size_after);
        const jam::LastReadRecord r = RecordAt(jlr, row.mine);
        EXPECT_EQ(r.user_crc, jam::Crc("Ann Able"));
        EXPECT_EQ(r.last_read_msg, 2u);
        EXPECT_EQ(r.high_read_msg, 2u);
        // Emptied so that the text of the earlier call cannot be taken for one from the next.
        problem.clear();
        EXPECT_TRUE(Mine(path, "Ann Able", &problem).found);
        EXPECT_EQ(problem, "") << "the fresh record is sound";
        // Messages 3 and 4 are left after message 2 has been read.
        EXPECT_EQ(Count(path, {"Ann Able", "", false}).fresh, 2u);
    }
}

TEST(LastRead, TheAddresseeMarksTheMessageReadAndCountsTimesRead) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, 0);
    Append(path, To("All", "public"));
    Append(path, To("Ann Able", "to Ann"));
    std::string problem;
    // Taken after the two appends, so that only what the noted reads add is measured.
    const uint32_t counter = ModCounter(path);
    // Not the addressee: the lastread record is written, but header, TimesRead and the base's
    // change counter stay as they were.
    ASSERT_EQ(Note(path, "Bob Brown", 1, false, &problem), Status::Ok);
    EXPECT_EQ(Header(path, 1).attribute & jam::kRead, 0u);
    EXPECT_EQ(Header(path, 1).times_read, 0u);
    EXPECT_EQ(ModCounter(path), counter);

    for (uint32_t times = 1; times <= 2; ++times) {
        // Reading the same message twice counts twice, 1 and then 2, and each time the change
        // counter goes up by one because the header is written.
        ASSERT_EQ(Note(path, "Ann Able", 2, true, &problem), Status::Ok);
        const jam::MessageHeader h = Header(path, 2);
        EXPECT_NE(h.attribute & jam::kRead, 0u);
        // With the READ bit masked out the other attributes must be just those the append gave.
        EXPECT_EQ(h.attribute & ~uint32_t(jam::kRead), jam::kLocal | jam::kTypeEcho);
        EXPECT_EQ(h.times_read, times);
        EXPECT_EQ(ModCounter(path), counter + times);
    }
    msgbase::CheckReport report = msgbase::Check(path);
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);
    EXPECT_EQ(Count(path, {"Ann Able", "", false}).personal, 0u);
}

TEST(LastRead, ADeletedOrMissingMessageChangesNothing) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, 3);
    {
        // The block ends the handle's life before the file is copied below.
        msgbase::Base base;
        ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok);
        ASSERT_EQ(msgbase::Delete(base, 2), Status::Ok);
    }
    // Copied after the delete, which itself changes .jhr; from here on no byte may change.
    const std::string jhr = ReadFile(path + ".jhr");
    std::string problem;
    // One below the first message, the deleted one, the first past the end, and one far past it.
    for (uint32_t number : {0u, 2u, 4u, 99u}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(Note(path, "Ann Able", number, true, &problem), Status::NotFound);
    }
    EXPECT_EQ(ReadFile(path + ".jlr"), "");
    EXPECT_EQ(ReadFile(path + ".jhr"), jhr);
}

// Two processes note reads at once: every reader's record is there once with its highest read.
TEST(LastRead, TwoProcessesNotingReadsAtOnceLoseNothing) {
    ScratchDir dir;
    const std::string path = dir / "area";
    // Enough messages for the two processes to overlap; divisible by ten, which the expected file
    // size below relies on.
    constexpr uint32_t kMessages = 300;
    MakeBase(path, kMessages);
    std::filesystem::remove(path + ".jlr");
    pid_t children[2];
    for (int id = 0; id < 2; ++id) {
        children[id] = fork();
        ASSERT_GE(children[id], 0);
        if (children[id] == 0) {
            // Each child opens the base itself after the fork, so the two have separate handles,
            // as two real programs would.
            msgbase::Base base;
            std::string problem;
            if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) _exit(1);
            // Reader "Shared" on both; "Own N" starts a record of its own now and then.
            for (uint32_t n = 1; n <= kMessages; ++n) {
                // One child counts up from 1 to 300, the other down from 300 to 1, so the shared
                // record is written with low and high numbers mixed. It must end at 300 whichever
                // child comes last.
                const uint32_t number = id == 0 ? n : kMessages + 1 - n;
                if (msgbase::NoteRead(base, "Shared", number, false, &problem) != Status::Ok)
                    _exit(2);
                // The id times 1000 keeps the names apart: "Own 10" to "Own 300" in one child,
                // "Own 1010" to "Own 1300" in the other. These new records make the file grow
                // while the shared one is updated.
                if (n % 10 == 0 &&
                    msgbase::NoteRead(base, "Own " + std::to_string(id * 1000 + n), n, false,
                                      &problem) != Status::Ok)
                    _exit(3);
            }
            // _exit ends the child at once without running destructors, so it does not remove the
            // scratch folder that the parent still needs.
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The codes tell the steps apart: 1 for opening, 2 for the shared record, 3 for a record
        // of its own.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const std::string jlr = ReadFile(path + ".jlr");
    // One shared record and 30 from each child: 61 records, 976 bytes. A lost record makes the
    // file shorter, a doubled one longer.
    EXPECT_EQ(jlr.size(), (1 + 2 * kMessages / 10) * sizeof(jam::LastReadRecord));
    const msgbase::LastRead shared = Mine(path, "Shared");
    EXPECT_EQ(shared.last_read, kMessages);
    EXPECT_EQ(shared.high_read, kMessages);
    for (int id = 0; id < 2; ++id)
        for (uint32_t n = 10; n <= kMessages; n += 10) {
            const msgbase::LastRead own = Mine(path, "Own " + std::to_string(id * 1000 + n));
            EXPECT_TRUE(own.found) << id << " " << n;
            EXPECT_EQ(own.last_read, n);
        }
}

// One base whose every count is known: 12 messages, lastread set per row.
//   1 All   2 Ann Able   3 All (deleted)   4 annie   5 All   6 Ann Able (READ)
//   7 All (deleted)   8 Ann Able (deleted)   9 All (index blanked, as other tools delete)
//   10 Ann Abel (its index CRC made Ann Able's)   11 ANN ABLE   12 All
class Counts : public ::testing::Test {
protected:
    // Runs before each test of this fixture, so each starts from the same base and may patch it
    // freely.
    void SetUp() override {
        path_ = dir_ / "area";
        MakeBase(path_, 0);
        const char *const to[] = {"All", "Ann Able", "All", "annie", "All", "Ann Able",
                                  "All", "Ann Able", "All", "Ann Abel", "ANN ABLE", "All"};
        // i counts from 0 and messages from 1, so message n gets subject n and a date 60 seconds
        // after the one before it.
        for (int i = 0; i < 12; ++i) {
            msgbase::NewMessage m = To(to[i], "Subject " + std::to_string(i + 1));
            m.date_written = 1700000000 + 60 * static_cast<uint32_t>(i);
            Append(path_, m);
        }
        msgbase::Base base;
        ASSERT_EQ(msgbase::Open(path_, msgbase::Mode::Write, &base), Status::Ok);
        // Message 9 is deleted here in the ordinary way too, before its index record is blanked
        // below.
        for (uint32_t number : {3u, 7u, 8u, 9u})
            ASSERT_EQ(msgbase::Delete(base, number), Status::Ok);
        // Writes the whole attribute field, so the local and echo bits have to be given again
        // beside READ.
        Patch(path_ + ".jhr", HeaderOffset(path_, 6) + offsetof(jam::MessageHeader, attribute),
              uint32_t(jam::kLocal | jam::kTypeEcho | jam::kRead));
        // Record 8 counted from 0 is message 9. Both fields are blanked, so nothing in the index
        // leads to its header any more.
        Patch(path_ + ".jdx", 8 * sizeof(jam::IndexRecord),
              jam::IndexRecord{jam::kNone, jam::kNone});
        // Message 10 keeps its true header offset and gets only a wrong CRC. The index then speaks
        // for Ann Able while the header names Ann Abel, so a count by CRC alone would be one too
        // high.
        Patch(path_ + ".jdx", 9 * sizeof(jam::IndexRecord),
              jam::IndexRecord{jam::Crc("Ann Able"), HeaderOffset(path_, 10)});
    }
    // Replaces the whole file with one record, so nothing is left over from the row before.
    void SetLastRead(uint32_t last) {
        WriteFile(path_ + ".jlr", Record(jam::Crc("Ann Able"), 1, last, last));
    }

    ScratchDir dir_;
    std::string path_;
};

TEST_F(Counts, NewAndPersonalPastTheLastRead) {
    const struct {
        // own_mail is the number of new messages when only those to the reader count. A message
        // already marked READ is still in it, unlike in personal.
        uint32_t lastread, fresh, personal, own_mail;
    } rows[] = {
        // new: messages past the lastread that are not deleted (1 2 4 5 6 10 11 12 remain).
        // personal: 2, 4 (alias), 11 (other case), never 6 (READ), 8 (deleted), 10 (CRC only).
        {0, 8, 3, 4},  {1, 7, 3, 4}, {2, 6, 2, 3}, {3, 6, 2, 3}, {5, 4, 1, 2},
        {6, 3, 1, 1},  {9, 3, 1, 1}, {10, 2, 1, 1}, {11, 1, 0, 0}, {12, 0, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.lastread);
        SetLastRead(row.lastread);
        // Take lastread 5: 6, 10, 11 and 12 remain, so four are new. Only 11 is personal, since 6
        // is READ and 10 matches by CRC alone, while own mail is 6 and 11, two.
        const msgbase::Tally t = Count(path_, {"Ann Able", "Annie", false});
        // Twelve less the four deleted ones, whatever the lastread is.
        EXPECT_EQ(t.total, 8u);
        EXPECT_EQ(t.fresh, row.fresh);
        EXPECT_EQ(t.personal, row.personal);
        // The date of message 12, the newest: 11 steps of 60 seconds after the first.
        EXPECT_EQ(t.last_date, 1700000000u + 60 * 11);
        const msgbase::Tally own = Count(path_, {"Ann Able", "Annie", true});
        EXPECT_EQ(own.fresh, row.own_mail) << "only the messages to the reader are new";
        EXPECT_EQ(own.personal, row.personal);
        msgbase::Base base;
        msgbase::Tally scan;
        std::string problem;
        ASSERT_EQ(msgbase::Open(path_, msgbase::Mode::Read, &base), Status::Ok);
        // The count of personal messages alone takes another mode and must agree with the full
        // tally. Only that one field is compared here.
        ASSERT_EQ(msgbase::TallyFor(base, {"Ann Able", "Annie", false},
                                    msgbase::Counting::PersonalOnly, &scan, &problem),
                  Status::Ok);
        EXPECT_EQ(scan.personal, row.personal);
    }
    SetLastRead(0);
    // Without the alias message 4 to "annie" drops out, and 2 and 11 remain.
    EXPECT_EQ(Count(path_, {"Ann Able", "", false}).personal, 2u) << "without the alias";
    EXPECT_EQ(Count(path_, {"Bob Brown", "", false}).fresh, 8u) << "no record: all is new";
}

TEST_F(Counts, CountersATosserGotWrongAreNotTrusted) {
    // Far more than the base holds, so a total or new count taken from this counter could not give
    // the figures below.
    Patch(path_ + ".jhr", offsetof(jam::HeaderInfo, active_msgs), uint32_t(4000000000u));
    const struct {
        uint32_t lastread, fresh;
    } rows[] = {{0, 8}, {5, 4}, {11, 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.lastread);
        SetLastRead(row.lastread);
        // With lastread 11 only message 12 is new. The figures match those of the test above,
        // where the counter was not patched.
        const msgbase::Tally t = Count(path_, {"Ann Able", "Annie", false});
        EXPECT_EQ(t.total, 8u);
        EXPECT_EQ(t.fresh, row.fresh);
    }
}

// The total alone (pexhost areas) is a reader's total: deleted messages, also those whose index
// record was kept or blanked, left out; a counter a tosser got wrong not trusted.
TEST_F(Counts, TheTotalAloneIsAReadersTotal) {
    // Opens the base anew at each call, so the second one sees the patched counter.
    const auto total = [&] {
        msgbase::Base base;
        uint32_t messages = 0;
        EXPECT_EQ(msgbase::Open(path_, msgbase::Mode::Read, &base), Status::Ok);
        EXPECT_EQ(msgbase::CountMessages(base, &messages), Status::Ok) << base.error;
        return messages;
    };
    EXPECT_EQ(total(), 8u);
    Patch(path_ + ".jhr", offsetof(jam::HeaderInfo, active_msgs), uint32_t(4000000000u));
    // Still 12 less 4, counted from the messages and not taken from the header.
    EXPECT_EQ(total(), 8u);
}

TEST(LastRead, AnEmptyBaseCountsNothing) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, 0);
    const msgbase::Tally t = Count(path, {"Ann Able", "Annie", false});
    EXPECT_EQ(t.total, 0u);
    EXPECT_EQ(t.fresh, 0u);
    EXPECT_EQ(t.personal, 0u);
    // With no message there is no date to give, and 0 stands for that.
    EXPECT_EQ(t.last_date, 0u);
}

} // namespace

namespace {

// Opens for writing, as the file may be rewritten. When the base does not open, removed keeps the
// caller's value.
Status Forget(const std::string &path, const std::string &name, int *removed) {
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) return Status::Error;
    return msgbase::ForgetReader(base, name, removed);
}

// The same pattern for a change of name: moved tells how many records went over to the new name.
Status Rename(const std::string &path, const std::string &from, const std::string &to,
              int *moved) {
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) return Status::Error;
    return msgbase::RenameReader(base, from, to, moved);
}

}  // namespace

TEST(LastRead, AReaderWhoLeavesTakesEveryRecordOfHisNameAlong) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, 10);
    const std::string bob = Record(jam::Crc("Bob Brown"), 3, 9, 9);
    const std::string carl = Record(jam::Crc("Carl Cole"), 12, 2, 5);
    // Ann's record from this host and one another program wrote, then a broken end.
    WriteFile(path + ".jlr", bob + Record(jam::Crc("ann able"), jam::Crc("ann able"), 4, 6) +
                                 carl + Record(jam::Crc("Ann Able"), 7, 8, 8) + "\x01\x02\x03");
    // An unusual mode on purpose, so that the check below notices if the rewritten file does not
    // keep it.
    std::filesystem::permissions(path + ".jlr", std::filesystem::perms(0640));

    // Starts at -1, so the 0 expected next can only come from the call.
    int removed = -1;
    ASSERT_EQ(Forget(path, "Nobody Here", &removed), Status::Ok);
    EXPECT_EQ(removed, 0);
    // Four records and the three broken bytes: 4 * 16 + 3 = 67. Even the broken end stays when the
    // name has no record.
    EXPECT_EQ(ReadFile(path + ".jlr").size(), 67u) << "nothing to change: nothing written";

    ASSERT_EQ(Forget(path, "ANN ABLE", &removed), Status::Ok);
    // Both records go, though their user ids differ, because they share the CRC of the name.
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(ReadFile(path + ".jlr"), bob + carl) << "the others in their order, no broken end";
    EXPECT_EQ(std::filesystem::status(path + ".jlr").permissions(), std::filesystem::perms(0640));
    EXPECT_FALSE(Mine(path, "Ann Able").found);
    // The rewrite must leave no temporary file beside the base.
    EXPECT_FALSE(std::filesystem::exists(path + ".jlr.tmp"));

    std::filesystem::remove(path + ".jlr");
    ASSERT_EQ(Forget(path, "Bob Brown", &removed), Status::Ok);
    EXPECT_FALSE(std::filesystem::exists(path + ".jlr")) << "no file is made for nobody";
}

TEST(LastRead, ARenamedReaderReadsOnWhereHeWas) {
    // A record whose id equals the CRC of its name counts as one this host started, and then both
    // fields change. Any other id, such as 7, is left alone.
    const uint32_t ann = jam::Crc("Ann Able"), nan = jam::Crc("Nan Nable");
    const std::string bob = Record(jam::Crc("Bob Brown"), 3, 9, 9);
    const struct {
        const char *what;
        std::string jlr;
        const char *to;
        // Counts records that went over to the new name. Removing a former holder's record does
        // not count, so that row expects 0 although the file changes.
        int moved;
        std::string after;  // empty: the file as it was
    } rows[] = {
        {"a record this host started: its id follows the name", bob + Record(ann, ann, 4, 6),
         "Nan Nable", 1, bob + Record(nan, nan, 4, 6)},
        {"another program's id stays", Record(ann, 7, 4, 6) + bob, "Nan Nable", 1,
         Record(nan, 7, 4, 6) + bob},
        {"what a former holder of the new name read goes",
         Record(nan, nan, 10, 10) + bob + Record(ann, ann, 2, 3), "nan nable", 1,
         bob + Record(nan, nan, 2, 3)},
        {"no record of his own: the new name starts afresh", Record(nan, 5, 10, 10) + bob,
         "Nan Nable", 0, bob},
        {"only the letter case changes: the same CRC", bob + Record(ann, ann, 4, 6), "ANN able",
         0, ""},
        {"nobody of either name", bob, "Nan Nable", 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        const std::string path = dir / "area";
        MakeBase(path, 10);
        WriteFile(path + ".jlr", row.jlr);
        int moved = -1;
        ASSERT_EQ(Rename(path, "Ann Able", row.to, &moved), Status::Ok);
        EXPECT_EQ(moved, row.moved);
        // An empty after stands for no change, so the file is then compared with what was written
        // before the call.
        EXPECT_EQ(ReadFile(path + ".jlr"), row.after.empty() ? row.jlr : row.after);
    }
}

// A reader forgotten again and again while another process starts records of new readers: no
// record of the others is lost to a rewrite.
TEST(LastRead, ForgettingWhileAnotherProcessNotesReadsLosesNothing) {
    ScratchDir dir;
    const std::string path = dir / "area";
    constexpr int kReaders = 100;
    MakeBase(path, kReaders);
    pid_t children[2];
    for (int id = 0; id < 2; ++id) {
        children[id] = fork();
        ASSERT_GE(children[id], 0);
        // The parent goes straight on to start the other child; everything below runs in a child,
        // which ends at _exit and does not come back to this loop.
        if (children[id] != 0) continue;
        std::string problem;
        int removed = 0;
        // The first child notes message n for reader "Keep n". The second adds "Gone" at odd steps
        // and forgets it at even ones; as 100 is even, its last step is a removal.
        for (int n = 1; n <= kReaders; ++n) {
            // Opened afresh at each step, so the base is opened and used many times while the
            // other process is changing the file.
            msgbase::Base base;
            if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) _exit(1);
            const Status status =
                id == 0 ? msgbase::NoteRead(base, "Keep " + std::to_string(n),
                                            static_cast<uint32_t>(n), false, &problem)
                        : (n % 2 == 1 ? msgbase::NoteRead(base, "Gone", 1, false, &problem)
                                      : msgbase::ForgetReader(base, "Gone", &removed));
            if (status != Status::Ok) _exit(2);
        }
        _exit(0);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code, so this is checked before the code is read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Just the hundred "Keep" records, 1600 bytes. A note written into a file that a rewrite was
    // replacing would be missing here.
    EXPECT_EQ(ReadFile(path + ".jlr").size(), kReaders * sizeof(jam::LastReadRecord));
    EXPECT_FALSE(Mine(path, "Gone").found);
    for (int n = 1; n <= kReaders; ++n)
        EXPECT_EQ(Mine(path, "Keep " + std::to_string(n)).last_read, static_cast<uint32_t>(n));
}
