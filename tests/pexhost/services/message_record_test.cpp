// The 192-byte message record filled from a JAM message, field by field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pexhost/services/message_record.h"
#include "tests/harness/message_system.h"

namespace services {
namespace {

// JAM seconds of a local time as written.
uint32_t Jam(int year, int month, int day, int hour, int minute, int second) {
    struct tm t{};
    // struct tm counts years from 1900 and months from 0, so 29 February 2024 becomes year 124,
    // month 1, day 29.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm takes the fields as UTC and mktime would apply the zone set by the fixture, which
    // would shift each expected value by hours.
    return static_cast<uint32_t>(timegm(&t));
}

// A local zone far from UTC, so that breaking DateWritten down as local time would show.
class MessageRecord : public ::testing::Test {
protected:
    // The zone belongs to the whole process, so the old value is kept here for TearDown to put
    // back before another test runs.
    void SetUp() override {
        const char *zone = std::getenv("TZ");
        // Copied into a string at once, since the pointer from getenv need not stay valid after
        // the setenv below.
        saved_zone_ = zone != nullptr ? zone : "";
        // An unset TZ and an empty one mean different things to the C library, so the text alone
        // is not enough to restore it.
        had_zone_ = zone != nullptr;
        setenv("TZ", "America/Los_Angeles", 1);
        // Makes the C library take up the changed TZ now; TearDown needs the same call after its
        // own change.
        tzset();
    }
    void TearDown() override {
        if (had_zone_) {
            setenv("TZ", saved_zone_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::string saved_zone_;
    bool had_zone_ = false;
};

TEST_F(MessageRecord, DatesAreTheLocalTimeAsWritten) {
    // The record counts years from 1900 but months from 1, unlike struct tm. In the fixture's zone
    // a conversion to local time would turn the row for 1 January 2000 00:30 into 31 December 1999
    // 16:30, and the zero row into a day in 1969.
    const struct {
        uint32_t written;
        int day, month, year, hour, minute, second;
    } rows[] = {
        {Jam(2024, 2, 29, 23, 59, 58), 29, 2, 124, 23, 59, 58},
        {Jam(1999, 12, 31, 0, 0, 0), 31, 12, 99, 0, 0, 0},
        {Jam(2000, 1, 1, 0, 30, 0), 1, 1, 100, 0, 30, 0},
        {Jam(2024, 10, 21, 7, 42, 5), 21, 10, 124, 7, 42, 5},
        {0, 1, 1, 70, 0, 0, 0},
    };
    for (const auto &row : rows) {
        msgbase::Message m;
        m.number = 1;
        m.date_written = row.written;
        PexMessageRecord record;
        FillMessageRecord(m, 1, &record);
        EXPECT_EQ(record.day, row.day) << row.written;
        EXPECT_EQ(record.month, row.month) << row.written;
        EXPECT_EQ(record.year, row.year) << row.written;
        EXPECT_EQ(record.hour, row.hour) << row.written;
        EXPECT_EQ(record.minute, row.minute) << row.written;
        EXPECT_EQ(record.second, row.second) << row.written;
    }
}

// Most offsets are written as numbers and not taken from the struct, so that a change to the
// struct's layout fails here instead of moving the test along with it.
TEST_F(MessageRecord, FieldsAtTheirOffsets) {
    msgbase::Message m;
    m.number = 4711;
    // Longer than its field, as is the subject below: 40 characters are cut to 35 and 70 to 65,
    // each leaving room for the final NUL.
    m.from = std::string(40, 'f');
    m.to = "Bob Brown";
    m.subject = std::string(70, 's');
    m.attributes = jam::kPrivate | jam::kRead | jam::kLocal | jam::kCrash | jam::kTypeNet;
    m.orig = {2, 280, 1, 5};
    m.dest = {1, 2, 3, 0};
    m.reply_to = 4700;
    m.reply_first = 4712;
    m.reply_next = 4720;
    PexMessageRecord record;
    // Filled with ones beforehand, so a byte that FillMessageRecord leaves untouched shows up as
    // 0xFF in the checks for zero at the end.
    std::memset(&record, 0xFF, sizeof record);
    FillMessageRecord(m, 12, &record);

    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    // Read through memcpy because fields need not be aligned: the attributes lie at 0x92, which is
    // no multiple of 4.
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, bytes + at, 2);
        return v;
    };
    EXPECT_EQ(u32(0x00), 4711u);
    EXPECT_EQ(u32(0x04), 4711u) << "the key is the JAM message number";
    // From 0x08 to the next field at 0x2C are 36 bytes, 35 characters and a NUL. Building the
    // string from the pointer also shows that the NUL is there.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes + 0x08)), std::string(35, 'f'));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes + 0x2C)), "Bob Brown");
    // The subject has the 66 bytes from 0x50 up to the attributes at 0x92, so 65 characters
    // remain.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes + 0x50)), std::string(65, 's'));
    EXPECT_EQ(u32(0x92), uint32_t{PEX_MSG_PRIVATE | PEX_MSG_RECEIVED | PEX_MSG_LOCAL |
                                  PEX_MSG_CRASH | PEX_MSG_NETMAIL});
    // Both addresses are four 16-bit words in the order of their initializers above, the sender's
    // from 0xAA and the addressee's right after it from 0xB2.
    EXPECT_EQ((std::vector<uint16_t>{u16(0xAA), u16(0xAC), u16(0xAE), u16(0xB0)}),
              (std::vector<uint16_t>{2, 280, 1, 5}));
    EXPECT_EQ((std::vector<uint16_t>{u16(0xB2), u16(0xB4), u16(0xB6), u16(0xB8)}),
              (std::vector<uint16_t>{1, 2, 3, 0}));
    EXPECT_EQ(u32(0xBC), 4700u);
    EXPECT_EQ(u32(offsetof(PexMessageRecord, reply_first)), 4712u);
    EXPECT_EQ(u32(offsetof(PexMessageRecord, reply_next)), 4720u);
    EXPECT_EQ(u16(offsetof(PexMessageRecord, area)), 12);
    // The gap between the attributes and the addresses must be cleared, or a plug-in would be
    // given whatever the memory held before.
    for (size_t at = offsetof(PexMessageRecord, reserved1); at < 0xAA; ++at) {
        EXPECT_EQ(bytes[at], 0) << "byte " << at << " belongs to no field";
    }
    EXPECT_EQ(u16(0xBA), 0) << "the word before reply_to belongs to no field";
}

TEST_F(MessageRecord, PrivateOnlyWhenTheMessageIsPrivate) {
    msgbase::Message m;
    m.attributes = jam::kLocal | jam::kTypeEcho;
    PexMessageRecord record;
    FillMessageRecord(m, 1, &record);
    const uint32_t attributes = record.attributes;  // a packed field: copied before comparing
    EXPECT_EQ(attributes & PEX_MSG_PRIVATE, 0u);
    // Compared as a whole, so a bit set by mistake fails as well as a missing one.
    EXPECT_EQ(attributes, uint32_t{PEX_MSG_LOCAL | PEX_MSG_ECHOMAIL});
}

// Each row is stored in a JAM base, read back and filled into the record: the record's bits in
// their order, each with the JAM bits that give it.
TEST_F(MessageRecord, EveryMappedAttributeBitAndNoOther) {
    // The row whose host value is 0 shows that JAM bits without a counterpart are dropped, and the
    // last row that several bits are mapped independently of each other.
    const struct {
        const char *what;
        uint32_t host;
        uint32_t jam;
    } rows[] = {
        {"private", PEX_MSG_PRIVATE, jam::kPrivate},
        {"received", PEX_MSG_RECEIVED, jam::kRead},
        {"local", PEX_MSG_LOCAL, jam::kLocal},
        {"sent", PEX_MSG_SENT, jam::kSent},
        {"in transit", PEX_MSG_IN_TRANSIT, jam::kInTransit},
        {"kill when sent", PEX_MSG_KILL_SENT, jam::kKillSent},
        {"hold", PEX_MSG_HOLD, jam::kHold},
        {"direct", PEX_MSG_DIRECT, jam::kDirect},
        {"file request", PEX_MSG_FILE_REQUEST, jam::kFileRequest},
        {"crash", PEX_MSG_CRASH, jam::kCrash},
        {"file attach", PEX_MSG_FILE_ATTACH, jam::kFileAttach},
        {"echomail", PEX_MSG_ECHOMAIL, jam::kTypeEcho},
        {"netmail", PEX_MSG_NETMAIL, jam::kTypeNet},
        {"locked", PEX_MSG_LOCKED, jam::kLocked},
        {"receipt request", PEX_MSG_RECEIPT_REQUEST, jam::kReceiptReq},
        {"JAM bits without a host bit", 0,
         jam::kArchiveSent | jam::kImmediate | jam::kGate | jam::kTypeLocal},
        {"several at once", PEX_MSG_PRIVATE | PEX_MSG_NETMAIL | PEX_MSG_LOCAL,
         jam::kPrivate | jam::kTypeNet | jam::kLocal},
    };
    message_test::MessageSystem system;
    system.AddArea(1, "General");
    for (const auto &row : rows) {
        msgbase::NewMessage stored;
        stored.from = "Ann Able";
        stored.to = "All";
        stored.subject = row.what;
        stored.attributes = row.jam;
        const uint32_t number = system.Post(1, stored);
        msgbase::Base base;
        msgbase::Message read;
        // Opened anew for each row, so the attributes come from what was written to the files and
        // not from the NewMessage.
        ASSERT_EQ(msgbase::Open(system.BasePath(1), msgbase::Mode::Read, &base),
                  msgbase::Status::Ok);
        ASSERT_EQ(msgbase::Read(base, number, &read), msgbase::Status::Ok) << base.error;
        PexMessageRecord record;
        FillMessageRecord(read, 1, &record);
        // The braces copy the packed field into a temporary, since EXPECT_EQ binds references and
        // a packed field may not be aligned for one.
        EXPECT_EQ(uint32_t{record.attributes}, row.host) << row.what;
    }
    // A stored message never keeps the deleted bit; a message given with it gets no host bit.
    msgbase::Message deleted;
    deleted.attributes = jam::kDeleted | jam::kLocal;
    PexMessageRecord record;
    FillMessageRecord(deleted, 1, &record);
    EXPECT_EQ(uint32_t{record.attributes}, uint32_t{PEX_MSG_LOCAL});
}

TEST_F(MessageRecord, HeadersOfAnotherCharsetBecomeCp437) {
    msgbase::Message m;
    m.from = "J\xFCrgen";                  // Latin-1
    // The literal is split because a hex escape takes as many hex digits as follow, and the e
    // would become part of it. In CP437 the ü is 0x81 and the ß 0xE1.
    m.subject = "Gr\xFC\xDF" "e";
    m.charset = "LATIN-1 2";
    PexMessageRecord record;
    FillMessageRecord(m, 1, &record);
    EXPECT_STREQ(record.from, "J\x81rgen");
    EXPECT_STREQ(record.subject, "Gr\x81\xE1" "e");
    // The same message again, now with the bytes already in CP437: converting them a second time
    // would spoil the name.
    m.from = "J\x81rgen";
    m.charset = "CP437 2";
    FillMessageRecord(m, 1, &record);
    EXPECT_STREQ(record.from, "J\x81rgen") << "CP437 stays as it is";
}

TEST_F(MessageRecord, ControlBytesInHeadersBecomeBlanks) {
    msgbase::Message m;
    m.from = "Evil\x1b[2JGuy";
    m.to = "Tab\tName";
    m.subject = "Bell\x07 and \x7F";
    PexMessageRecord record;
    FillMessageRecord(m, 1, &record);
    // One blank stands for each control byte, so the length stays the same. The ESC goes, and the
    // [2J left behind is plain text that a terminal prints.
    EXPECT_STREQ(record.from, "Evil [2JGuy");
    EXPECT_STREQ(record.to, "Tab Name");
    // Two blanks follow Bell, one for the 0x07 and one that was there before; 0x7F counts as a
    // control byte too.
    EXPECT_STREQ(record.subject, "Bell  and  ");
}

}  // namespace
}  // namespace services
