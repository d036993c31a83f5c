// repair_test.cpp - damaged bases: an append refuses what it relies on and writes nothing, the
// checker names headers the index does not reach and text no header refers to, and the repair
// mends the base in place: every readable message kept under its number, no number given out
// twice, the lost text reclaimed, an interrupted repair finished, the writers' lock kept.
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>

#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Finding;
using msgbase::Status;

constexpr int kMessages = 4;

// All three files as one string, so a single comparison before and after a call shows whether a
// byte or a size changed in any of them.
std::string Files(const std::string &path) {
    return ReadFile(path + ".jhr") + "|" + ReadFile(path + ".jdx") + "|" + ReadFile(path + ".jdt");
}

// The subjects of the messages a walk hands out, by number.
std::vector<std::pair<uint32_t, std::string>> Messages(const std::string &path) {
    // The walk starts from number 0 and ends at the first status that is not Ok, so a read error
    // and the end of the base look alike here. Callers notice an early stop by comparing the
    // numbers they get with those they expect.
    std::vector<std::pair<uint32_t, std::string>> out;
    msgbase::Base base;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok) << base.error;
    msgbase::Message m;
    for (auto s = msgbase::First(base, 0, 1, &m); s == Status::Ok;
         s = msgbase::Next(base, m.number, 1, &m))
        out.emplace_back(m.number, m.subject);
    return out;
}

// Appends "After"; its number, or 0 with the error in *error.
uint32_t AppendOne(const std::string &path, std::string *error) {
    // A fresh open for each call, so the append judges the files as they are on disk now and not
    // through a handle from before the damage.
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) {
        *error = base.error;
        // 0 can stand for failure because the bases built here number their messages from 1 or
        // from 100.
        return 0;
    }
    uint32_t number = 0;
    // The subject "After" sets this message apart from the fixture's "Subject N"; the repair test
    // relies on that to recognise a fifth message kept from an unfinished post.
    if (msgbase::Append(base, Echo("Writer", "After"), &number) != Status::Ok) {
        *error = base.error;
        return 0;
    }
    return number;
}

// True if at least one entry carries the finding; how often it occurs and for which message is not
// looked at.
bool Has(const msgbase::CheckReport &report, Finding finding) {
    return std::any_of(report.entries.begin(), report.entries.end(),
                       [finding](const msgbase::CheckEntry &e) { return e.finding == finding; });
}

// Ends every line with a newline, the last one too, so a test that compares the whole text must
// include it, while the others search for a part of a line.
std::string Joined(const msgbase::RepairReport &report) {
    std::string out;
    for (const std::string &line : report.done) out += line + "\n";
    return out;
}

// A fifth message whose post stopped after its header: the header stays, its index record not.
void UnfinishedPost(const std::string &p) {
    // The post is made whole first and then its index record is taken away, so the header and text
    // of message 5 are exactly what an append writes.
    std::string error;
    ASSERT_EQ(AppendOne(p, &error), 5u) << error;
    // Keeps 4 records of 8 bytes, 32 in all. .JHR and .JDT are not touched, so the header of
    // message 5 and its text stay behind.
    fs::resize_file(p + ".jdx", 8 * 4);
}

// Headers and texts stay whole; only the way from a number to its header is lost, so everything
// can still be found by reading .JHR itself.
void EmptiedIndex(const std::string &p) { fs::resize_file(p + ".jdx", 0); }
// Leaves 30 bytes of message 4's header, less than its fixed part of 76 bytes, so that message
// cannot be read back while 1 to 3 are untouched.
void JhrCutInMessage4(const std::string &p) {
    fs::resize_file(p + ".jhr", HeaderOffset(p, 4) + 30);
}
// Of the 24 bytes of text 3 remain: message 1 keeps half of its text, and messages 2 to 4 start
// past the end of the file.
void JdtCut(const std::string &p) { fs::resize_file(p + ".jdt", 3); }
// Zeroes the first four bytes of the header, where its signature stands, so the header is no
// longer recognised. Its index record still points there and its text is still in .JDT.
void HeaderTwoDestroyed(const std::string &p) {
    Patch(p + ".jhr", HeaderOffset(p, 2), uint32_t(0));
}
// Adds 11 bytes after the last text without a header or an index record; the tests below expect
// this 11 in the counts.
void TextOfAnInterruptedPost(const std::string &p) {
    WriteFile(p + ".jdt", ReadFile(p + ".jdt") + "orphan text");
}
// Spoils only values that can be worked out again from the messages: the CRC at the start of each
// index record, the MSGID CRC in each header and the count of active messages. Header offsets,
// numbers and texts stay right, which is why appends go on and the repair moves nothing.
void BrokenTosser(const std::string &p) {
    for (uint32_t n = 1; n <= kMessages; ++n) {
        Patch(p + ".jdx", (n - 1) * 8, uint32_t(0x55F0 + n));
        Patch(p + ".jhr", HeaderOffset(p, n) + offsetof(jam::MessageHeader, msgid_crc),
              uint32_t(0x7977B47A));
    }
    Patch(p + ".jhr", offsetof(jam::HeaderInfo, active_msgs), uint32_t(0xFBFBFBFF));
}

// Each row must fail three ways at once: no number given, the reason named, and the files byte for
// byte as they were.
TEST(WriteSafety, AnAppendWritesNothingIntoWhatItCannotRelyOn) {
    // The damage is a plain function pointer, so a row can take a named helper or a lambda, but
    // the lambda must capture nothing.
    const struct {
        const char *name;
        void (*damage)(const std::string &path);
        const char *why;
    } rows[] = {
        {"the index emptied beside its headers", EmptiedIndex,
         "area.jhr holds 4 headers (messages 1 to 4) that the index does not reach"},
        {"the index cut, two headers beyond it", [](const std::string &p) {
             // 16 bytes are two records of 8, so messages 1 and 2 stay indexed and the headers of
             // 3 and 4 lie beyond the index.
             fs::resize_file(p + ".jdx", 16);
         },
         "area.jhr holds 2 headers (messages 3 to 4) that the index does not reach"},
        {".JHR cut inside the last header", JhrCutInMessage4,
         "the last index record (message 4) points past the end of area.jhr"},
        {".JDT cut", JdtCut, "the text of message 4 runs past the end of area.jdt"},
        {".JDX cut inside a record", [](const std::string &p) {
             // Three whole records and 5 bytes of the fourth: 24 + 5 = 29, the size the error
             // names.
             fs::resize_file(p + ".jdx", 8 * 3 + 5);
         },
         "area.jdx has 29 bytes, not a whole number of index records"},
        {"the last index record points at another header", [](const std::string &p) {
             // Record 4 starts at 3 * 8 = 24 and its header offset is the second half, at 28. The
             // target is a sound header, so only the number in it gives the mistake away.
             Patch(p + ".jdx", 3 * 8 + 4, HeaderOffset(p, 2));
         },
         "the last index record (message 4) points at the header of message 2"},
        {"the last index record points at no header", [](const std::string &p) {
             // Three bytes into message 4's header: the offset lies inside the file, but no header
             // begins there.
             Patch(p + ".jdx", 3 * 8 + 4, HeaderOffset(p, 4) + 3);
         },
         "the last index record (message 4) points at no header"},
        {"an unfinished post: its header without index record", UnfinishedPost,
         "area.jhr holds a header of message 5 that the index does not reach"},
        {"an interrupted repair", [](const std::string &p) {
             // The presence of this file is enough to stop an append; its content here is no real
             // journal.
             WriteFile(p + ".jhr.repair", "journal");
         },
         "a repair of it was interrupted"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string path = dir / "area";
        MakeBase(path, kMessages);
        row.damage(path);
        // Taken after the damage and before the append, so the comparison at the end sees only
        // what the append did.
        const std::string before = Files(path);
        std::string error;
        EXPECT_EQ(AppendOne(path, &error), 0u);
        EXPECT_NE(error.find(row.why), std::string::npos) << error;
        // The advice must come with every reason, and the check below keeps the whole error on one
        // line.
        EXPECT_NE(error.find("nothing was written. `pexhost jam check --repair` mends it"),
                  std::string::npos)
            << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(Files(path), before) << "the append changed a file";
    }
}

// The counterpart of the test above: damage that does not mislead an append about where to write
// or which number comes next must not block posting.
TEST(WriteSafety, WhatAWriteDoesNotRelyOnStopsNoAppend) {
    const struct {
        const char *name;
        void (*damage)(const std::string &path);
        uint32_t next;
    } rows[] = {
        {"garbage CRCs and counters (the broken tosser build)", BrokenTosser, 5},
        {"an unfinished post: its text alone", TextOfAnInterruptedPost, 5},
        {"the last message deleted with its index record", [](const std::string &p) {
             // Fills all 8 bytes of record 4 with ones, so it points at no header. The record
             // still takes up its place, and the next number is therefore 5 and not a second 4.
             Patch(p + ".jdx", 3 * 8, uint64_t(~0ull));
         },
         5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string path = dir / "area";
        MakeBase(path, kMessages);
        row.damage(path);
        std::string error;
        EXPECT_EQ(AppendOne(path, &error), row.next) << error;
    }
}

// Writes the headers of messages 1..count (each followed by the next in .JHR) in the reverse
// order, their index records following them.
void ReverseHeaders(const std::string &path, uint32_t count) {
    // .JHR is read once and the offsets are collected before any index record is changed, so the
    // copying below works from the old layout throughout.
    const std::string jhr = ReadFile(path + ".jhr");
    // The entry 0 at the front is a filler that lets at[n] belong to message n. With the end of
    // .JHR as the last entry, at[n + 1] - at[n] is the length of every header, the last included.
    std::vector<uint32_t> at{0};  // by number; the end of .JHR last
    for (uint32_t n = 1; n <= count; ++n) at.push_back(HeaderOffset(path, n));
    at.push_back(uint32_t(jhr.size()));
    // The header info block stays at the front; only the message headers after it change places.
    std::string reversed = jhr.substr(0, sizeof(jam::HeaderInfo));
    for (uint32_t n = count; n >= 1; --n) {
        // The length of the text built so far is where header n will start, so the record must be
        // patched before the header is added. For count 4, message 4 gets the offset right after
        // the info block.
        Patch(path + ".jdx", (n - 1) * 8 + 4, uint32_t(reversed.size()));
        reversed += jhr.substr(at[n], at[n + 1] - at[n]);
    }
    WriteFile(path + ".jhr", reversed);
}

// Two kinds of damage at once, to show that neither hides the other.
TEST(Check, NamesHeadersTheIndexMissesAndTextNoHeaderRefersTo) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, kMessages);
    EmptiedIndex(path);
    TextOfAnInterruptedPost(path);
    const msgbase::CheckReport report = msgbase::Check(path);
    EXPECT_TRUE(Has(report, Finding::Unindexed));
    // Only the 11 orphan bytes count. The four headers still refer to their 24 bytes though the
    // index is empty; if the checker went by the index alone, this would be 35.
    EXPECT_EQ(report.unreferenced_text, 11u);
    const std::string text = msgbase::FormatReport(report);
    EXPECT_NE(text.find("  area.jhr holds 4 headers (messages 1 to 4) that the index does not "
                        "reach\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  area.jdt: 11 bytes of text that no header refers to\n"),
              std::string::npos)
        << text;
}

// Message 3's header points at message 2's text.
void SecondTextShared(const std::string &p) {
    const std::string jhr = ReadFile(p + ".jhr");
    uint32_t second = 0;
    std::memcpy(&second, jhr.data() + HeaderOffset(p, 2) + offsetof(jam::MessageHeader, txt_offset),
                4);
    // Message 3's own 6 bytes are now referred to by nobody, while message 2's are referred to
    // twice. Adding up text lengths would still give 24 and miss the gap.
    Patch(p + ".jhr", HeaderOffset(p, 3) + offsetof(jam::MessageHeader, txt_offset), second);
}

// The text no header refers to, counted whatever the order of the headers and texts, and
// however their texts overlap (each text of the fixture is "Hello\r", 6 bytes).
TEST(Check, TextNoHeaderRefersToIsCountedInAnyOrder) {
    // The reversed rows make the text offsets fall as .JHR is read from the front, so a count that
    // expects each text to follow the one before would go wrong.
    const struct {
        const char *name;
        void (*damage)(const std::string &path);
        uint64_t unreferenced;
    } rows[] = {
        {"nothing", [](const std::string &) {}, 0},
        {"the headers in reverse order", [](const std::string &p) { ReverseHeaders(p, kMessages); },
         0},
        {"an interrupted post's text, the headers reversed",
         [](const std::string &p) {
             ReverseHeaders(p, kMessages);
             TextOfAnInterruptedPost(p);
         },
         11},
        {"two headers sharing the second's text", SecondTextShared, 6},
        {"the same, the headers reversed",
         [](const std::string &p) {
             // The order matters: the headers are moved first, so that the patch after it goes to
             // the places where messages 2 and 3 now stand.
             ReverseHeaders(p, kMessages);
             SecondTextShared(p);
         },
         6},
        {"the first text cut short, the headers reversed",
         [](const std::string &p) {
             ReverseHeaders(p, kMessages);
             // Message 1 now claims 2 of its 6 bytes, which leaves a gap of 4 in front of message
             // 2's text.
             Patch(p + ".jhr", HeaderOffset(p, 1) + offsetof(jam::MessageHeader, txt_len),
                   uint32_t(2));
         },
         4},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string path = dir / "area";
        MakeBase(path, kMessages);
        row.damage(path);
        EXPECT_EQ(msgbase::Check(path).unreferenced_text, row.unreferenced);
    }
}

// One damaged base a row, mended: the messages kept, the next number, what the report says.
struct Mend {
    const char *name;
    void (*damage)(const std::string &path);
    // The numbers a walk over the mended base must give, in that order; a lost message is a gap
    // and the others do not move up.
    std::vector<uint32_t> kept;
    // The number the first append after the repair must get. It lies above every number the
    // damaged base had used, even one whose message is lost: with message 4 cut off, the kept ones
    // are 1 to 3 and the next is still 5.
    uint32_t next;
    const char *said; // a line the repair reports
};

// The messages kept differ only where a header itself is gone. Cut texts cost no message, and an
// unfinished post is completed: its header is indexed as 5 and the next number becomes 6.
const Mend kMends[] = {
    {"the index emptied beside its headers", EmptiedIndex, {1, 2, 3, 4}, 5,
     "indexed 4 headers the index did not reach (1, 2, 3, 4)"},
    {".JHR cut inside the last header", JhrCutInMessage4, {1, 2, 3}, 5,
     "1 index record pointed at no sound header (4): its number stays unused"},
    {".JDT cut", JdtCut, {1, 2, 3, 4}, 5, "cut 4 texts to what area.jdt holds (1, 2, 3, 4)"},
    {"a header destroyed", HeaderTwoDestroyed, {1, 3, 4}, 5,
     "reclaimed 6 bytes of area.jdt that no kept message refers to"},
    {"the text of an interrupted post", TextOfAnInterruptedPost, {1, 2, 3, 4}, 5,
     "reclaimed 11 bytes of area.jdt that no kept message refers to"},
    {"an unfinished post", UnfinishedPost, {1, 2, 3, 4, 5}, 6,
     "indexed 1 header the index did not reach (5)"},
    {"garbage CRCs and counters (the broken tosser build)", BrokenTosser, {1, 2, 3, 4}, 5,
     "set the addressee's UserCRC of 4 index records"},
};

TEST(Repair, EveryReadableMessageIsKeptAndNoNumberGivenTwice) {
    for (const Mend &row : kMends) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string path = dir / "area";
        MakeBase(path, kMessages);
        row.damage(path);
        msgbase::RepairReport report;
        std::string error;
        ASSERT_EQ(msgbase::Repair(path, &report, &error), Status::Ok) << error;
        EXPECT_NE(Joined(report).find(row.said), std::string::npos) << Joined(report);
        // The checker is the judge of the repair: whatever was broken, it must find nothing left
        // to report.
        const msgbase::CheckReport after = msgbase::Check(path);
        EXPECT_TRUE(after.Ok()) << msgbase::FormatReport(after);
        std::vector<uint32_t> kept;
        for (const auto &[number, subject] : Messages(path)) {
            kept.push_back(number);
            // Ties each number to its content, so a repair that kept the right numbers but mixed
            // up the headers would fail. Numbers above 4 can only come from the unfinished post,
            // made with the subject "After".
            EXPECT_EQ(subject, number <= kMessages ? "Subject " + std::to_string(number) : "After");
        }
        EXPECT_EQ(kept, row.kept);
        // Comes last because it adds a message, which would otherwise show up among those kept.
        EXPECT_EQ(AppendOne(path, &error), row.next) << error;
    }
}

// Damage that moves no header and no text is mended in place: the texts stay where they are,
// .JHR keeps its size; damage that leaves headers or texts to move rewrites the base.
TEST(Repair, WhatNeedsNothingMovedIsMendedInPlace) {
    const struct {
        const char *name;
        void (*damage)(const std::string &path);
        bool in_place;
    } rows[] = {
        {"garbage CRCs and counters", BrokenTosser, true},
        {"the index emptied", EmptiedIndex, true},
        {"an unfinished post", UnfinishedPost, true},
        {".JDT cut", JdtCut, true},
        {"the text of an interrupted post", TextOfAnInterruptedPost, true},
        {"a header destroyed", HeaderTwoDestroyed, false},
        {".JHR cut inside the last header", JhrCutInMessage4, false},
        {"a header numbered far beyond any message",
         [](const std::string &p) {
             // The header stays readable with a number no index record could reasonably reach, so
             // it cannot just be indexed where it lies.
             Patch(p + ".jhr", HeaderOffset(p, 4) + offsetof(jam::MessageHeader, message_number),
                   uint32_t(4000000000u));
         },
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string path = dir / "area";
        MakeBase(path, kMessages);
        row.damage(path);
        // The sizes and texts as the damage left them, not as the fixture made them: the repair is
        // compared with what it was given.
        const std::string jhr = ReadFile(path + ".jhr"), jdt = ReadFile(path + ".jdt");
        msgbase::RepairReport report;
        std::string error;
        ASSERT_EQ(msgbase::Repair(path, &report, &error), Status::Ok) << error;
        EXPECT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
        const bool in_place = Joined(report).find("mended in place") != std::string::npos;
        EXPECT_EQ(in_place, row.in_place) << Joined(report);
        // A rewrite may move headers and texts, so the comparisons below hold for the rows mended
        // in place only.
        if (!row.in_place) continue;
        EXPECT_EQ(ReadFile(path + ".jhr").size(), jhr.size());
        const std::string mended_jdt = ReadFile(path + ".jdt");
        // The mended file must be a beginning of the damaged one. It may be shorter, as when 11
        // orphan bytes are dropped from the end, but no byte that remains may differ.
        EXPECT_EQ(mended_jdt, jdt.substr(0, mended_jdt.size())) << "no text moved";
    }
}

// A base whose numbers start at 100: messages 100 to 102, subjects S0 to S2, texts "line N",
// "second".
void MakeBaseFrom100(const std::string &path) {
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(path, &base), Status::Ok) << base.error;
    // Must come before the first append, since a number is this base plus the place in the index.
    // The base is open while the file is patched, so the appends have to take the value from the
    // file.
    Patch(path + ".jhr", offsetof(jam::HeaderInfo, base_msg_num), uint32_t(100));
    for (int i = 0; i < 3; ++i) {
        uint32_t number = 0;
        // Every message gets a text of its own in two lines, so a text joined to the wrong header
        // shows.
        ASSERT_EQ(msgbase::Append(base, Echo("W", "S" + std::to_string(i),
                                              "line " + std::to_string(i) + "\rsecond\r"),
                                  &number),
                  Status::Ok)
            << base.error;
    }
}

TEST(Repair, TextsDeletionsAndTheFirstNumberSurviveIt) {
    ScratchDir dir;
    const std::string path = dir / "area";
    // An ASSERT in a helper only leaves the helper; this wrapper makes its failure stop the test
    // too.
    ASSERT_NO_FATAL_FAILURE(MakeBaseFrom100(path));
    {
        msgbase::Base base;
        ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok) << base.error;
        // With the index emptied afterwards, the header is the only place left that can tell that
        // 101 is deleted.
        ASSERT_EQ(msgbase::Delete(base, 101), Status::Ok);
    }
    EmptiedIndex(path);
    msgbase::RepairReport report;
    std::string error;
    ASSERT_EQ(msgbase::Repair(path, &report, &error), Status::Ok) << error;
    EXPECT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok);
    // Copied into plain variables because EXPECT_EQ takes its arguments by reference and a
    // reference cannot bind to a field of a packed struct.
    const uint32_t first = base.info.base_msg_num, active = base.info.active_msgs;  // packed
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(active, 2u);
    // 101 keeps its place between the two but is not handed out, so the deleted message neither
    // comes back nor shifts 102.
    EXPECT_EQ(Walk(base, 0, 1), (std::vector<uint32_t>{100, 102}));
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, 102, &m), Status::Ok);
    std::vector<std::string> lines;
    ASSERT_EQ(msgbase_test::DisplayLinesOf(base, m, &lines), Status::Ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"line 2", "second"}));
    EXPECT_EQ(AppendOne(path, &error), 103u) << error;
}

// A base whose numbers start at 100, with its header info block damaged: the messages keep
// their numbers, the index stays as small as they need and the next post follows them.
TEST(Repair, AWrongOrLostFirstNumberLosesNoMessageAndGrowsNoIndex) {
    const struct {
        const char *name;
        void (*damage)(const std::string &path);
        const char *said;
    } rows[] = {
        {"the header info block destroyed",
         [](const std::string &p) { Patch(p + ".jhr", 0, uint32_t(0)); },
         "the header info block was unreadable; made anew"},
        {"BaseMsgNum far beyond every header",
         [](const std::string &p) {
             Patch(p + ".jhr", offsetof(jam::HeaderInfo, base_msg_num), uint32_t(4000000000u));
         },
         "BaseMsgNum 4000000000 lies far from every header's number: taken as damaged"},
        {"BaseMsgNum far below every header",
         [](const std::string &p) {
             Patch(p + ".jhr", offsetof(jam::HeaderInfo, base_msg_num), uint32_t(1));
         },
         "BaseMsgNum 1 lies far from every header's number: taken as damaged"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string path = dir / "area";
        ASSERT_NO_FATAL_FAILURE(MakeBaseFrom100(path));
        row.damage(path);
        msgbase::RepairReport report;
        std::string error;
        ASSERT_EQ(msgbase::Repair(path, &report, &error), Status::Ok) << error;
        EXPECT_NE(Joined(report).find(row.said), std::string::npos) << Joined(report);
        EXPECT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
        // One record for each message, 24 bytes at most. Had the repair kept BaseMsgNum 1, message
        // 102 would need 102 records, 816 bytes, nearly all of them empty.
        EXPECT_LE(fs::file_size(path + ".jdx"), 3u * sizeof(jam::IndexRecord));
        std::vector<uint32_t> kept;
        for (const auto &[number, subject] : Messages(path)) kept.push_back(number);
        EXPECT_EQ(kept, (std::vector<uint32_t>{100, 101, 102}));
        EXPECT_EQ(AppendOne(path, &error), 103u) << error;
    }
}

TEST(Repair, TheIndexedCopyOfAHeaderWins) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, kMessages);
    // Message 2's header moved to the end of .JHR (a header that grew), the old copy deleted.
    std::string jhr = ReadFile(path + ".jhr");
    // The copy goes to the old end of the file, so its offset is the size before anything is
    // added.
    const uint32_t old_at = HeaderOffset(path, 2), new_at = static_cast<uint32_t>(jhr.size());
    uint32_t subfield_len = 0;
    std::memcpy(&subfield_len, jhr.data() + old_at + offsetof(jam::MessageHeader, subfield_len), 4);
    // A header is its fixed 76 bytes and the subfields after them, so both are copied to give a
    // complete second header with the same number and the same text.
    WriteFile(path + ".jhr", jhr + jhr.substr(old_at, 76 + subfield_len));
    Patch(path + ".jhr", old_at + offsetof(jam::MessageHeader, attribute),
          uint32_t(jam::kLocal | jam::kTypeEcho | jam::kDeleted));
    // Record 2 starts at 8 and its header offset at 12; from here on the index names the new copy.
    Patch(path + ".jdx", 8 + 4, new_at);
    // A left-over deleted copy is no damage as long as the index points at the other one. Without
    // this check a later failure could come from the setup.
    ASSERT_TRUE(msgbase::Check(path).Ok());
    EmptiedIndex(path);  // now the index cannot say which copy is the one
    msgbase::RepairReport report;
    std::string error;
    ASSERT_EQ(msgbase::Repair(path, &report, &error), Status::Ok) << error;
    EXPECT_NE(Joined(report).find("left out 1 older or unused copy of a header (2)"),
              std::string::npos)
        << Joined(report);
    std::vector<uint32_t> kept;
    for (const auto &[number, subject] : Messages(path)) kept.push_back(number);
    EXPECT_EQ(kept, (std::vector<uint32_t>{1, 2, 3, 4})) << "the copy not deleted is kept";
}

// Headers written in the reverse of their numbers' order (as far from append order as they can
// be), more of them than the rewrite keeps its choices for in memory at once, one destroyed:
// every other message is kept under its number with its own text, the headers now in number
// order.
TEST(Repair, ARewriteKeepsEachMessageWhateverTheOrderOfItsHeaders) {
    // Message 700 lies inside the range, with 600 headers before it in the reversed file and 699
    // after it, so the rewrite has to close a gap and not just drop an end.
    constexpr uint32_t kMany = 1300, kDestroyed = 700;
    ScratchDir dir;
    const std::string path = dir / "area";
    {
        msgbase::Base base;
        ASSERT_EQ(msgbase::Create(path, &base), Status::Ok) << base.error;
        for (uint32_t n = 1; n <= kMany; ++n) {
            uint32_t number = 0;
            const std::string id = std::to_string(n);
            ASSERT_EQ(msgbase::Append(base, Echo("W", "Subject " + id, "Text " + id + "\r"),
                                      &number),
                      Status::Ok)
                << base.error;
        }
    }
    ReverseHeaders(path, kMany);
    // Shows that the reversed order itself is sound, so the destroyed header is the only thing to
    // mend.
    ASSERT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
    Patch(path + ".jhr", HeaderOffset(path, kDestroyed), uint32_t(0));

    msgbase::RepairReport report;
    std::string error;
    ASSERT_EQ(msgbase::Repair(path, &report, &error), Status::Ok) << error;
    EXPECT_NE(Joined(report).find("1 index record pointed at no sound header (700)"),
              std::string::npos)
        << Joined(report);
    EXPECT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok) << base.error;
    std::vector<uint32_t> expected;
    for (uint32_t n = 1; n <= kMany; ++n)
        if (n != kDestroyed) expected.push_back(n);
    EXPECT_EQ(Walk(base, 0, 1), expected);
    // Starts at 0, below any header's offset, as the header info block comes first in .JHR.
    uint32_t previous = 0;
    for (const uint32_t n : expected) {
        msgbase::Message m;
        ASSERT_EQ(msgbase::Read(base, n, &m), Status::Ok) << n;
        std::vector<std::string> lines;
        ASSERT_EQ(msgbase_test::DisplayLinesOf(base, m, &lines), Status::Ok);
        EXPECT_EQ(m.subject, "Subject " + std::to_string(n));
        EXPECT_EQ(lines, std::vector<std::string>{"Text " + std::to_string(n)});
        // Offsets that rise with the numbers prove that the rewrite has put the headers in number
        // order.
        EXPECT_GT(HeaderOffset(path, n), previous) << n;
        previous = HeaderOffset(path, n);
    }
    msgbase::Close(&base);
    // The number after 1300 is 1301: the message lost in the middle lowers nothing.
    EXPECT_EQ(AppendOne(path, &error), kMany + 1) << error;
}

TEST(Repair, AnInterruptedRepairIsFinishedByTheNext) {
    ScratchDir dir;
    const std::string mended = dir / "mended", path = dir / "area";
    // Two bases with the same damage: one is repaired in full, and its files then serve as the
    // journal and as the expected result for the other.
    MakeBase(mended, kMessages);
    MakeBase(path, kMessages);
    for (const std::string &p : {mended, path}) EmptiedIndex(p);
    msgbase::RepairReport report;
    std::string error;
    ASSERT_EQ(msgbase::Repair(mended, &report, &error), Status::Ok) << error;
    // The journal a repair of `path` writes before it copies anything over the base.
    for (const char *ext : {".jdt", ".jdx", ".jhr"})
        WriteFile(path + ext + ".repair", ReadFile(mended + ext));
    // The pending journal has to be reported by the checker and must stop an append until a repair
    // has run.
    EXPECT_TRUE(Has(msgbase::Check(path), Finding::RepairPending));
    EXPECT_EQ(AppendOne(path, &error), 0u);
    ASSERT_EQ(msgbase::Repair(path, &report, &error), Status::Ok) << error;
    // The whole report, not a part of it: the journal is carried out and no second repair is
    // worked out. The same report object was filled by the first repair, so its old lines must be
    // gone as well.
    EXPECT_EQ(Joined(report), "finished the repair that was interrupted\n");
    EXPECT_EQ(Files(path), Files(mended));
    for (const char *ext : {".jdt", ".jdx", ".jhr"})
        EXPECT_FALSE(fs::exists(path + ext + ".repair"));
    EXPECT_TRUE(msgbase::Check(path).Ok());
}

TEST(Repair, ItWaitsForTheWritersLockAndChangesNothingWithout) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeBase(path, kMessages);
    EmptiedIndex(path);
    const std::string before = Files(path);
    // A descriptor of its own, which plays the other writer within this process.
    const int fd = ::open((path + ".jhr").c_str(), O_RDWR);
    // Zeroed as a whole: the start of the range is then 0, and l_pid is 0, as Linux requires for
    // F_OFD_SETLK.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    // An OFD lock belongs to the open file and not to the process, so it holds off the repair
    // although both run in the same process; an ordinary fcntl lock would not conflict with
    // another one of its own process.
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);  // a tosser in the middle of a toss
    msgbase::RepairReport report;
    std::string error;
    // The last argument limits the wait, so the test ends with an error and does not hang on a
    // lock that is never given up.
    EXPECT_EQ(msgbase::Repair(path, &report, &error, 200), Status::Error);
    EXPECT_NE(error.find("another writer has held the base locked"), std::string::npos) << error;
    EXPECT_EQ(Files(path), before);
    ::close(fd);
    // Closing the only descriptor of that open file released the lock, so the same call with the
    // same limit now goes through.
    EXPECT_EQ(msgbase::Repair(path, &report, &error, 200), Status::Ok) << error;
}

TEST(Repair, AWriterBesideRepairsLosesNothing) {
    ScratchDir dir;
    const std::string path = dir / "busy";
    // No messages at first, so the early repairs may meet an empty base.
    MakeBase(path, 0);
    constexpr int kPosts = 150;
    // A real second process, so the lock is contested as between two programs.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {  // a tosser holding the base open the whole time
        msgbase::Base base;
        // Opened once, before the repairs begin, so the later appends meet files that repairs have
        // worked on since. The child leaves through _exit, which skips the exit handlers and
        // buffered output it inherited from the test; code 1 means the open failed, 2 a failed
        // append or a wrong number.
        if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) _exit(1);
        for (int i = 0; i < kPosts; ++i) {
            uint32_t number = 0;
            // As the only writer it must get 1, 2, 3 and so on; a repair that lost a post or gave
            // out a number twice would break the row.
            if (msgbase::Append(base, Echo("W", "post " + std::to_string(i)), &number) !=
                    Status::Ok ||
                number != static_cast<uint32_t>(i + 1))
                _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    // waitpid returns 0 while the child runs and its pid once it has ended, which also fills in
    // status; until then repairs follow one another without a pause.
    while (waitpid(writer, &status, WNOHANG) == 0) {
        msgbase::RepairReport report;
        std::string error;
        ASSERT_EQ(msgbase::Repair(path, &report, &error), Status::Ok) << error;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
    const auto messages = Messages(path);
    ASSERT_EQ(messages.size(), static_cast<size_t>(kPosts));
    // A walk goes by number, so place i holds message i + 1, whose subject was made from i; a post
    // lost, doubled or swapped would show here.
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(messages[i].second, "post " + std::to_string(i));
}

}  // namespace
