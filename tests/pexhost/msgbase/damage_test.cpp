// damage_test.cpp - damaged bases: every reader call gives one clear error or passes over the
// bad message and says so, never more; reading changes no file; the checker names each fault.
#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Finding;
using msgbase::Status;

// The walks and finding lists in kDamages are written out for exactly four messages, so another
// count here means working the table out anew.
constexpr int kMessages = 4;

// Joins the three files into one string so that a single comparison shows whether any byte of them
// changed. The .jlr file is not part of it.
std::string Files(const std::string &path) {
    return ReadFile(path + ".jhr") + "|" + ReadFile(path + ".jdx") + "|" + ReadFile(path + ".jdt");
}

// One way of damaging message 2 (or the whole base) of a base of 4 messages.
struct Damage {
    // Goes into SCOPED_TRACE, so a failed check names the row it belongs to.
    const char *name;
    // A plain function pointer: the lambdas in the table capture nothing and work from the base
    // path alone.
    void (*apply)(const std::string &path);
    // When this is false the test looks only at the error text and the checker's findings; walk,
    // skipped, read2 and text2 are then not looked at.
    bool opens;                    // Open still succeeds
    // The backward walk, once reversed, has to give this same list.
    std::vector<uint32_t> walk;    // what a forward walk hands out
    bool skipped;                  // the walk said it passed over message 2
    Status read2;                  // Read(2)
    Status text2;                  // ReadText of message 2 (when it was read)
    // One entry for each occurrence, so four messages with the same fault need four entries. Their
    // order is free, because both sides are sorted before they are compared.
    std::vector<Finding> findings; // what the checker finds
};

// The result is a position in .jhr; the rows add offsetof of a header field to it to reach that
// field of message 2.
uint32_t At2(const std::string &path) { return HeaderOffset(path, 2); }

// One damage a row: name, damage, then what is expected.
// clang-format off
const Damage kDamages[] = {
    {"wrong base signature",
     [](const std::string &p) { Patch(p + ".jhr", 0, uint32_t(0x58585858)); },
     false, {}, false, Status::Error, Status::Error, {Finding::BaseSignature}},
    {".JHR cut inside the header info block",
     [](const std::string &p) { fs::resize_file(p + ".jhr", 600); },
     false, {}, false, Status::Error, Status::Error, {Finding::BaseSignature}},
    {"index points past the end of .JHR",
     [](const std::string &p) { Patch(p + ".jdx", 8 + 4, uint32_t(0x00FFFFF0)); },
     true, {1, 3, 4}, true, Status::Error, Status::Error,
     {Finding::HeaderOffset, Finding::ActiveMsgs}},
    {"header without signature",
     [](const std::string &p) { Patch(p + ".jhr", At2(p), uint32_t(0)); },
     true, {1, 3, 4}, true, Status::Error, Status::Error,
     {Finding::HeaderSignature, Finding::ActiveMsgs, Finding::UnreferencedText}},
    {"absurd SubfieldLen",
     [](const std::string &p) {
         // So large that adding it to a header position wraps in 32 bits: 1200 + 0xFFFFFF00 gives
         // 944, which would look like a place inside the file. The range check has to hold for
         // such values too.
         Patch(p + ".jhr", At2(p) + offsetof(jam::MessageHeader, subfield_len),
               uint32_t(0xFFFFFF00));
     },
     true, {1, 3, 4}, true, Status::Error, Status::Error,
     {Finding::SubfieldLen, Finding::UnreferencedText}},
    {"SubfieldLen a little too long (subfields overrun it)",
     [](const std::string &p) {
         // SubfieldLen itself is only read here and stays as it was; the damage goes into the
         // first subfield behind the header.
         uint32_t at = At2(p) + offsetof(jam::MessageHeader, subfield_len);
         uint32_t len;
         std::memcpy(&len, ReadFile(p + ".jhr").data() + at, 4);
         // 76 is the size of the fixed header, and 4 more bytes pass over the subfield's two
         // 16-bit ids. With a SubfieldLen of 100 the first subfield now claims 8 + 100 = 108
         // bytes, 8 more than there are.
         Patch(p + ".jhr", At2(p) + 76 + 4, uint32_t(len)); // first subfield's DatLen = all of them
     },
     true, {1, 3, 4}, true, Status::Error, Status::Error,
     {Finding::SubfieldLen, Finding::UnreferencedText}},
    {"MessageNumber not its index position",
     [](const std::string &p) {
         // The header stays whole and readable, but it says 7 while it is reached through index
         // position 2.
         Patch(p + ".jhr", At2(p) + offsetof(jam::MessageHeader, message_number), uint32_t(7));
     },
     true, {1, 3, 4}, true, Status::Error, Status::Error, {Finding::MessageNumber}},
    {"text offset past .JDT",
     [](const std::string &p) {
         // Only the text becomes unreachable: the header still reads, so Read(2) succeeds and
         // ReadText fails. The bytes the header pointed to before now belong to no message, hence
         // the second finding.
         Patch(p + ".jhr", At2(p) + offsetof(jam::MessageHeader, txt_offset), uint32_t(0x7FFFFFFF));
     },
     true, {1, 2, 3, 4}, false, Status::Ok, Status::Error,
     {Finding::TextRange, Finding::UnreferencedText}},
    {".JDT truncated",
     [](const std::string &p) { fs::resize_file(p + ".jdt", 3); },
     true, {1, 2, 3, 4}, false, Status::Ok, Status::Error,
     {Finding::TextRange, Finding::TextRange, Finding::TextRange, Finding::TextRange}},
    {".JHR truncated inside message 4's header",
     [](const std::string &p) { fs::resize_file(p + ".jhr", HeaderOffset(p, 4) + 30); },
     true, {1, 2, 3}, false, Status::Ok, Status::Ok,
     {Finding::HeaderOffset, Finding::ActiveMsgs, Finding::UnreferencedText}},
    {".JDX cut inside a record",
     [](const std::string &p) { fs::resize_file(p + ".jdx", 8 * 3 + 5); },
     true, {1, 2, 3}, false, Status::Ok, Status::Ok,
     {Finding::IndexSize, Finding::ActiveMsgs, Finding::Unindexed}},
    {"index record without header",
     [](const std::string &p) { Patch(p + ".jdx", 8, uint64_t(~0ull)); },
     true, {1, 3, 4}, false, Status::NotFound, Status::Ok, {Finding::ActiveMsgs}},
    {"garbage CRCs and counters (the broken tosser build)",
     [](const std::string &p) {
         for (uint32_t n = 1; n <= kMessages; ++n) {
             // An index record is 8 bytes with the CRC in the first four, so message 3 is patched
             // at byte 16. The header offset in the other four stays, which is why the walk still
             // reaches all messages.
             Patch(p + ".jdx", (n - 1) * 8, uint32_t(0x55F0 + n));
             Patch(p + ".jhr", HeaderOffset(p, n) + offsetof(jam::MessageHeader, msgid_crc),
                   uint32_t(0x7977B47A));
         }
         Patch(p + ".jhr", offsetof(jam::HeaderInfo, active_msgs), uint32_t(0xFBFBFBFF));
         // No finding in this row's list stands for the password CRC; the one for the counter
         // comes from the line above.
         Patch(p + ".jhr", offsetof(jam::HeaderInfo, password_crc), uint32_t(0xFBFBFBFF));
     },
     true, {1, 2, 3, 4}, false, Status::Ok, Status::Ok,
     {Finding::UserCrc, Finding::UserCrc, Finding::UserCrc, Finding::UserCrc, Finding::MsgIdCrc,
      Finding::MsgIdCrc, Finding::MsgIdCrc, Finding::MsgIdCrc, Finding::ActiveMsgs}},
};
// clang-format on

std::vector<Finding> Sorted(const msgbase::CheckReport &r) {
    // Keeps duplicates, so that a fault reported twice does not pass for one reported once.
    std::vector<Finding> out;
    for (const auto &e : r.entries) out.push_back(e.finding);
    std::sort(out.begin(), out.end());
    return out;
}

// For each row: make a sound base, damage it, take a copy of the bytes, then open, walk both ways,
// read message 2 and run the checker. The files must still equal the copy at the end.
TEST(Damage, EachFaultGivesOneClearErrorOrAPassedOverMessage) {
    for (const Damage &d : kDamages) {
        SCOPED_TRACE(d.name);
        ScratchDir dir;
        std::string path = dir / "area";
        MakeBase(path, kMessages);
        d.apply(path);
        // Taken after the damage, since the comparison at the end is about what the reading calls
        // do and not about the patch.
        std::string before = Files(path);

        msgbase::Base base;
        Status opened = msgbase::Open(path, msgbase::Mode::Read, &base);
        // ASSERT leaves the whole test, so a row that opens when it should not, or the reverse,
        // also keeps the later rows from running.
        ASSERT_EQ(opened == Status::Ok, d.opens) << base.error;
        if (!d.opens) {
            EXPECT_NE(base.error.find("area.jhr"), std::string::npos) << base.error;
            // No line break: the caller gets a single line to print.
            EXPECT_EQ(base.error.find('\n'), std::string::npos) << base.error;
        } else {
            std::vector<uint32_t> forward;
            bool said = false;
            msgbase::Message m;
            // Starts before message 1 and goes on from the number just handed out. With message 2
            // damaged, Next from 1 gives 3.
            for (auto s = msgbase::First(base, 0, 1, &m); s == Status::Ok;
                 s = msgbase::Next(base, m.number, 1, &m)) {
                forward.push_back(m.number);
                // The notes are looked at after each step and said stays true once set, so it does
                // not matter at which step the note about message 2 appears.
                for (const std::string &note : base.skipped)
                    said = said || note.find("message 2") != std::string::npos;
            }
            EXPECT_EQ(forward, d.walk);
            EXPECT_EQ(said, d.skipped);
            // 100 lies beyond the last message, so the walk starts at the highest readable one: 4,
            // 3, 1 reversed is 1, 3, 4.
            std::vector<uint32_t> backward = Walk(base, 100, -1);
            std::reverse(backward.begin(), backward.end());
            EXPECT_EQ(backward, d.walk);
            // Asked for by number, a bad message is an error, whereas the walks pass over it. A
            // blanked index record gives NotFound instead, and then neither branch below runs.
            EXPECT_EQ(msgbase::Read(base, 2, &m), d.read2) << base.error;
            if (d.read2 == Status::Error) {
                EXPECT_NE(base.error.find("area.jhr: message 2"), std::string::npos) << base.error;
            } else if (d.read2 == Status::Ok) {
                std::vector<std::string> lines;
                EXPECT_EQ(msgbase_test::DisplayLinesOf(base, m, &lines), d.text2) << base.error;
                if (d.text2 == Status::Error) {
                    EXPECT_NE(base.error.find("area.jdt"), std::string::npos) << base.error;
                }
            }
        }
        // The checker takes the path and not the handle, so it also runs for the rows where Open
        // refused the base.
        msgbase::CheckReport report = msgbase::Check(path);
        std::vector<Finding> expected = d.findings;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Sorted(report), expected) << msgbase::FormatReport(report);
        EXPECT_EQ(Files(path), before) << "reading changed a file";
    }
}

TEST(Damage, AGoodBaseChecksOkAndTheReportSaysSo) {
    ScratchDir dir;
    MakeBase(dir / "good", 3);
    msgbase::CheckReport r = msgbase::Check(dir / "good");
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.records, 3u);
    EXPECT_EQ(r.not_deleted, 3u);
    std::string text = msgbase::FormatReport(r);
    EXPECT_NE(text.find("3 index records, 3 not deleted; ActiveMsgs 3"), std::string::npos) << text;
    EXPECT_NE(text.find("  OK"), std::string::npos) << text;
}

// Twelve findings of one kind must share one line, with the count in full and the list of numbers
// cut after eight.
TEST(Damage, TheReportGroupsFindingsByKind) {
    ScratchDir dir;
    std::string path = dir / "bad";
    MakeBase(path, 12);
    // Replaces only the CRC, the first four bytes of each index record, so no other kind of
    // finding joins in.
    for (uint32_t n = 1; n <= 12; ++n) Patch(path + ".jdx", (n - 1) * 8, uint32_t(n));
    std::string text = msgbase::FormatReport(msgbase::Check(path));
    EXPECT_NE(
        text.find(
            "index UserCRC differs from RECEIVERNAME: 12 message(s) (1, 2, 3, 4, 5, 6, 7, 8, ...)"),
        std::string::npos)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(Damage, AMissingFileIsOneClearError) {
    ScratchDir dir;
    MakeBase(dir / "nojdx", 1);
    fs::remove(dir / "nojdx.jdx");
    msgbase::Base base;
    EXPECT_EQ(msgbase::Open(dir / "nojdx", msgbase::Mode::Read, &base), Status::Error);
    EXPECT_NE(base.error.find("no .JDX file"), std::string::npos) << base.error;
    msgbase::CheckReport r = msgbase::Check(dir / "nojdx");
    // Must be an ASSERT: entries[0] below may only be read when the report holds a finding.
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.entries[0].finding, Finding::MissingFile);
}

TEST(Damage, ABaseDamagedWhileOpenGivesAnErrorNotACrash) {
    ScratchDir dir;
    std::string path = dir / "later";
    MakeBase(path, 3);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok);
    // Ten bytes do not even hold the 1024-byte header info block, so the handle that opened well
    // now stands on a file without any message header.
    fs::resize_file(path + ".jhr", 10);
    msgbase::Message m;
    EXPECT_EQ(msgbase::First(base, 0, 1, &m), Status::Error);
    EXPECT_NE(base.error.find("later.jhr"), std::string::npos) << base.error;
    // Next and Read are given a number directly, so they do not depend on the First that has just
    // failed.
    EXPECT_EQ(msgbase::Next(base, 1, 1, &m), Status::Error);
    EXPECT_EQ(msgbase::Read(base, 1, &m), Status::Error);
}

} // namespace
