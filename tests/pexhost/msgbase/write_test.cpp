// write_test.cpp - append, delete and create: every field through a round trip, the kludges and
// counters as they land in the files, reply chains, MSGID serials, and the writer's lock.
#include <sys/file.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <map>
#include <ctime>
#include <set>

#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;

// The subfields of a header as the bytes give them, read here without the library.
std::multimap<uint16_t, std::string> RawSubfields(const std::string &path, uint32_t number) {
    // Goes to the file on each call, so the result shows the bytes as they stand at that moment,
    // whatever a library handle may hold.
    std::string jhr = ReadFile(path + ".jhr");
    jam::MessageHeader h;
    uint32_t at = HeaderOffset(path, number);
    std::memcpy(&h, jhr.data() + at, sizeof h);
    std::multimap<uint16_t, std::string> out;
    // end is worked out from the starting p, just behind the fixed header. The 8 is the size of a
    // subfield's own header; the loop stops when fewer than 8 bytes are left, so no partial header
    // is read.
    for (size_t p = at + sizeof h, end = p + h.subfield_len; p + 8 <= end;) {
        jam::SubfieldHeader sf;
        std::memcpy(&sf, jhr.data() + p, sizeof sf);
        // A multimap, because one id may occur several times: CHRS and TZUTC are both stored under
        // kFtsKludge.
        out.emplace(sf.lo_id, jhr.substr(p + 8, sf.dat_len));
        // Data follows its header without padding. An address "2:250/1" has 7 bytes, so the next
        // subfield starts 15 bytes on.
        p += 8 + sf.dat_len;
    }
    return out;
}

jam::MessageHeader RawHeader(const std::string &path, uint32_t number) {
    jam::MessageHeader h;
    // The temporary string from ReadFile lives until the end of this statement, which is long
    // enough for the copy.
    std::memcpy(&h, ReadFile(path + ".jhr").data() + HeaderOffset(path, number), sizeof h);
    return h;
}

jam::HeaderInfo RawInfo(const std::string &path) {
    jam::HeaderInfo info;
    // The header info stands at the very start of the .jhr. The copy is a snapshot, so one taken
    // before a change can be compared with one taken after it.
    std::memcpy(&info, ReadFile(path + ".jhr").data(), sizeof info);
    return info;
}

TEST(Crc, KnownValues) {
    EXPECT_EQ(jam::Crc("All"), 0xC4E78E22u);
    // Upper and lower case give the same value, which lets names be compared by CRC whatever their
    // spelling.
    EXPECT_EQ(jam::Crc("ALL"), 0xC4E78E22u);
    EXPECT_EQ(jam::Crc(""), 0xFFFFFFFFu);
    EXPECT_EQ(jam::Crc("Alice Carter"), 0x6CC41CF0u); // as the tosser writes it
}

TEST(Address, ParseAndFormat) {
    // Each row gives the text, whether it parses, the parsed address and its short form. The short
    // form drops a point of 0 and the domain: "2:250/2.0@fidonet" becomes "2:250/2". A domain ends
    // at a blank, so "fido net" leaves "fido".
    struct {
        const char *text;
        bool ok;
        msgbase::Address address;
        const char *formatted;
    } cases[] = {
        {"2:250/1", true, {2, 250, 1, 0}, "2:250/1"},
        {"2:250/2.7", true, {2, 250, 2, 7}, "2:250/2.7"},
        {"2:250/2.0@fidonet", true, {2, 250, 2, 0, "fidonet"}, "2:250/2"},
        {"2:250/2@fido net", true, {2, 250, 2, 0, "fido"}, "2:250/2"},
        {"2:250/2@", true, {2, 250, 2, 0}, "2:250/2"},
        {"2:250/2@a/b", true, {2, 250, 2, 0}, "2:250/2"}, // no domain: the address stands
        {"2:250/2@a-domain-name-of-more-than-32-letters", true, {2, 250, 2, 0}, "2:250/2"},
        {"2:250/2.0 2a9cc300", true, {2, 250, 2, 0}, "2:250/2"}, // a MSGID's address
        {"  1:2/3", true, {1, 2, 3, 0}, "1:2/3"},
        {"2:250", false, {}, ""},
        {"2/250:1", false, {}, ""},
        {"2:250/x", false, {}, ""},
        {"2:250/1.", false, {}, ""},
        {"99999:1/1", false, {}, ""},
        {"", false, {}, ""},
    };
    for (const auto &c : cases) {
        // Filled with nines so that a failed parse which had written even one field would show: on
        // failure the output must stay as it was.
        msgbase::Address a{9, 9, 9, 9, {}};
        EXPECT_EQ(msgbase::ParseAddress(c.text, &a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a, c.address) << c.text;
            EXPECT_EQ(msgbase::FormatAddress(a), c.formatted);
            // The 5D form is the short form with "@" and the domain added, as in
            // "2:250/2@fidonet"; without a domain the two are equal.
            EXPECT_EQ(msgbase::FormatAddress5D(a),
                      c.address.domain.empty() ? c.formatted
                                               : std::string(c.formatted) + "@" + c.address.domain);
        } else {
            EXPECT_EQ(a, (msgbase::Address{9, 9, 9, 9, {}})) << c.text;
        }
    }
}

// The message is checked twice: first through a second handle and the library's own Read, then in
// the raw bytes. A mistake made alike in writing and reading would pass the first check and fail
// the second.
TEST(Append, EveryFieldComesBack) {
    ScratchDir dir;
    std::string path = dir / "net";
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(path, &base), Status::Ok) << base.error;
    msgbase::NewMessage n;
    n.from = "Sysop Sam";
    n.to = "Alice Carter";
    n.subject = "Your download limit";
    n.date_written = 1797950000;
    n.attributes = jam::kLocal | jam::kPrivate | jam::kTypeNet | jam::kCrash;
    n.orig = {2, 250, 1, 0};
    n.dest = {2, 250, 2, 7};
    // Not 0, so the message gets a MSGID: the origin address, a blank and the serial as eight hex
    // digits.
    n.msgid_serial = 0x2a9cc300;
    n.pid = "pexhost 1.0";
    // Mixes "\n" and "\r\n" and leaves the last line open, to show what the stored text makes of
    // each.
    n.text = "Hi Alice,\nraised.\r\nSam";
    uint32_t number = 0;
    ASSERT_EQ(msgbase::Append(base, n, &number), Status::Ok) << base.error;
    EXPECT_EQ(number, 1u);

    msgbase::Base reader;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Read, &reader), Status::Ok);
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(reader, 1, &m), Status::Ok) << reader.error;
    EXPECT_EQ(m.number, 1u);
    EXPECT_EQ(m.from, n.from);
    EXPECT_EQ(m.to, n.to);
    EXPECT_EQ(m.subject, n.subject);
    EXPECT_EQ(m.date_written, n.date_written);
    EXPECT_EQ(m.attributes, n.attributes);
    EXPECT_EQ(m.orig, n.orig);
    EXPECT_EQ(m.dest, n.dest);
    EXPECT_EQ(m.pid, n.pid);
    EXPECT_EQ(m.charset, "CP437 2");
    EXPECT_EQ(m.tzutc, msgbase::TzUtc());
    EXPECT_EQ(m.msgid, "2:250/1 2a9cc300");
    EXPECT_EQ(m.reply_to, 0u);
    EXPECT_TRUE(m.replyid.empty());
    // Allows five seconds between the append and this line; the time is the local one, as LocalNow
    // gives it.
    EXPECT_GE(m.date_processed + 5, msgbase::LocalNow());
    std::string raw;
    ASSERT_EQ(msgbase::ReadText(reader, m, &raw), Status::Ok);
    // "\n" and "\r\n" each become a single "\r", and the unfinished last line gets one too.
    EXPECT_EQ(raw, "Hi Alice,\rraised.\rSam\r");
    EXPECT_EQ(m.text_length, raw.size());

    // The bytes as a tosser reads them.
    jam::MessageHeader h = RawHeader(path, 1);
    EXPECT_EQ(h.revision, 1);
    EXPECT_EQ(h.message_number, 1u);
    // The CRC covers the whole MSGID, address and serial together, not the serial alone.
    EXPECT_EQ(h.msgid_crc, jam::Crc(m.msgid));
    EXPECT_EQ(h.reply_crc, jam::kNone);
    EXPECT_EQ(h.password_crc, jam::kNone);
    auto subs = RawSubfields(path, 1);
    EXPECT_EQ(subs.find(jam::kOAddress)->second, "2:250/1");
    EXPECT_EQ(subs.find(jam::kDAddress)->second, "2:250/2.7");
    EXPECT_EQ(subs.find(jam::kSenderName)->second, "Sysop Sam");
    EXPECT_EQ(subs.find(jam::kReceiverName)->second, "Alice Carter");
    EXPECT_EQ(subs.find(jam::kMsgId)->second, m.msgid);
    EXPECT_EQ(subs.find(jam::kPid)->second, "pexhost 1.0");
    // A set, so that the order in which the kludges were written does not matter, while one
    // missing or one too many still fails. The PID is not among them, as it has a subfield of its
    // own.
    std::set<std::string> kludges;
    for (auto [it, end] = subs.equal_range(jam::kFtsKludge); it != end; ++it)
        kludges.insert(it->second);
    EXPECT_EQ(kludges, (std::set<std::string>{"CHRS: CP437 2", "TZUTC: " + msgbase::TzUtc()}));
    std::string jdx = ReadFile(path + ".jdx");
    // One message makes one index record of 8 bytes.
    ASSERT_EQ(jdx.size(), 8u);
    jam::IndexRecord rec;
    std::memcpy(&rec, jdx.data(), sizeof rec);
    // The index carries the CRC of the receiver's name. The lower-case spelling here matches
    // "Alice Carter" because the CRC ignores case.
    EXPECT_EQ(rec.user_crc, jam::Crc("alice carter"));
    jam::HeaderInfo info = RawInfo(path);
    EXPECT_EQ(info.active_msgs, 1u);
    // Create and one Append together leave the counter at 1.
    EXPECT_EQ(info.mod_counter, 1u);
    EXPECT_EQ(info.base_msg_num, 1u);
    EXPECT_EQ(info.password_crc, jam::kNone);
    EXPECT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
}

TEST(Read, TheOriginFallsBackToTheMsgidsAddress) {
    ScratchDir dir;
    std::string path = dir / "fallback";
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(path, &base), Status::Ok);
    msgbase::NewMessage n = Echo("W", "S");
    // Has a point, so that the fallback is seen to bring back the full address and not just zone,
    // net and node.
    n.orig = {2, 250, 1, 4};
    uint32_t number;
    ASSERT_EQ(msgbase::Append(base, n, &number), Status::Ok);
    // The first subfield is the OADDRESS: give it an id no reader knows.
    uint32_t at = HeaderOffset(path, number) + sizeof(jam::MessageHeader);
    ASSERT_EQ(RawSubfields(path, number).count(jam::kOAddress), 1u);
    // Only the two bytes of the id change. The length behind them stays, so a reader can still
    // step over the subfield and reach the ones after it.
    Patch(path + ".jhr", at, uint16_t(0x7777));
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, number, &m), Status::Ok);
    // The OADDRESS is no longer recognised, so this address can only come from the MSGID, which
    // begins with "2:250/1.4".
    EXPECT_EQ(m.orig, (msgbase::Address{2, 250, 1, 4}));
    // Without a MSGID as well there is no origin address.
    auto subs = RawSubfields(path, number);
    ASSERT_EQ(subs.count(jam::kMsgId), 1u);
    // Finds the MSGID by its text. The base holds a single message, so the first match is the
    // right one, and its id lies one subfield header before it.
    size_t pos = ReadFile(path + ".jhr").find(subs.find(jam::kMsgId)->second);
    ASSERT_NE(pos, std::string::npos);
    Patch(path + ".jhr", pos - sizeof(jam::SubfieldHeader), uint16_t(0x7778));
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base),
              Status::Ok); // patched behind its back
    // The message itself still reads as Ok: a missing origin leaves an empty address and is not an
    // error.
    ASSERT_EQ(msgbase::Read(base, number, &m), Status::Ok);
    EXPECT_TRUE(m.orig.Empty());
    EXPECT_TRUE(m.msgid.empty());
}

TEST(Append, OriginAndTearLineEndAnEchomail) {
    ScratchDir dir;
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(dir / "echo", &base), Status::Ok);
    msgbase::NewMessage n = Echo("Sam", "Hi", "Line one\n");
    // Setting an origin is what adds the two closing lines; the address in brackets is the
    // message's own orig.
    n.origin = "The Lab BBS";
    uint32_t number;
    ASSERT_EQ(msgbase::Append(base, n, &number), Status::Ok);
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, number, &m), Status::Ok);
    std::string raw;
    ASSERT_EQ(msgbase::ReadText(base, m, &raw), Status::Ok);
    // The text's own line comes first, then the tear line, then the origin line, each ended by
    // "\r".
    EXPECT_EQ(raw, "Line one\r--- pexhost 1\r * Origin: The Lab BBS (2:250/1)\r");
}

TEST(Append, RepliesAreChainedAndCarryTheParentsMsgid) {
    ScratchDir dir;
    std::string path = dir / "thread";
    MakeBase(path, 2);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok);
    std::vector<uint32_t> replies;
    // Messages 1 and 2 exist already, so the replies to 1 become 3, 4 and 5.
    for (int i = 0; i < 3; ++i) {
        msgbase::NewMessage r = Echo("Replier", "Re: Subject 1");
        r.reply_to = 1;
        uint32_t number;
        ASSERT_EQ(msgbase::Append(base, r, &number), Status::Ok) << base.error;
        replies.push_back(number);
    }
    msgbase::NewMessage deep = Echo("Deep", "Re: Re: Subject 1");
    // Answers the first reply, 3, and not message 1, so it has to begin a chain of its own below
    // 3.
    deep.reply_to = replies[0];
    uint32_t deep_number;
    ASSERT_EQ(msgbase::Append(base, deep, &deep_number), Status::Ok);

    msgbase::Message parent, m;
    ASSERT_EQ(msgbase::Read(base, 1, &parent), Status::Ok);
    // The parent points only to its first reply; the others are reached from reply to reply
    // through reply_next.
    EXPECT_EQ(parent.reply_first, replies[0]);
    std::vector<uint32_t> chain;
    // Follows 3, 4, 5 and ends at 0. The step uses the m that the body has just read, so the
    // ASSERT on Read also keeps the loop from going on with an old one.
    for (uint32_t n = parent.reply_first; n != 0; n = m.reply_next) {
        ASSERT_EQ(msgbase::Read(base, n, &m), Status::Ok);
        EXPECT_EQ(m.reply_to, 1u);
        EXPECT_EQ(m.replyid, parent.msgid);
        EXPECT_EQ(RawHeader(path, n).reply_crc, jam::Crc(parent.msgid));
        chain.push_back(n);
    }
    // The order is that of appending: a later reply goes to the end of the chain, not to its
    // front.
    EXPECT_EQ(chain, replies);
    ASSERT_EQ(msgbase::Read(base, replies[0], &m), Status::Ok);
    // The deep reply hangs under 3 and did not turn up in the chain of 1 above.
    EXPECT_EQ(m.reply_first, deep_number);
    ASSERT_EQ(msgbase::Read(base, 2, &m), Status::Ok);
    // A message nobody answered keeps 0, which is the mark for no reply.
    EXPECT_EQ(m.reply_first, 0u);
    EXPECT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
}

TEST(Append, AReplyToADeletedParentIsStillLinkedAndToAMissingOneIsNot) {
    ScratchDir dir;
    std::string path = dir / "gone";
    MakeBase(path, 2);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok);
    ASSERT_EQ(msgbase::Delete(base, 1), Status::Ok);
    msgbase::NewMessage r = Echo("R", "Re");
    r.reply_to = 1;
    uint32_t first;
    ASSERT_EQ(msgbase::Append(base, r, &first), Status::Ok);
    // Looks at the raw header, because Read does not return a deleted message. The link is written
    // into it all the same.
    EXPECT_EQ(RawHeader(path, 1).reply_1st, first);
    // There is no message 77, so no link can be made and reply_to comes back as 0. The REPLYID
    // given by the caller is kept nevertheless, so the reply still names what it answers.
    r.reply_to = 77;
    r.replyid = "2:250/9 00000001";
    uint32_t orphan;
    ASSERT_EQ(msgbase::Append(base, r, &orphan), Status::Ok);
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, orphan, &m), Status::Ok);
    EXPECT_EQ(m.reply_to, 0u);
    EXPECT_EQ(m.replyid, "2:250/9 00000001");
}

TEST(Append, AMessageWithoutASerialHasNoMsgid) {
    ScratchDir dir;
    std::string path = dir / "plain";
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(path, &base), Status::Ok);
    msgbase::NewMessage n = Echo("W", "S");
    // 0 is the value for "no serial", so a real serial must never be 0.
    n.msgid_serial = 0;
    uint32_t number;
    ASSERT_EQ(msgbase::Append(base, n, &number), Status::Ok);
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, number, &m), Status::Ok);
    EXPECT_TRUE(m.msgid.empty());
    // Without a MSGID the CRC field holds kNone and not the CRC of an empty string.
    EXPECT_EQ(RawHeader(path, number).msgid_crc, jam::kNone);
    EXPECT_EQ(m.orig, n.orig) << "the origin address stays";
}

// Two bases of one system, written in turn with serials of the system's one counter: every
// MSGID is the system's own once, and the serials grow.
TEST(MsgidSerial, OneCounterNeverRepeatsASerialAcrossBases) {
    ScratchDir dir;
    // The counter is a file beside the bases and belongs to neither, which is how both can draw
    // from it.
    const std::string counter = dir / "msgid-serial";
    msgbase::Base bases[2];
    ASSERT_EQ(msgbase::Create(dir / "first", &bases[0]), Status::Ok);
    ASSERT_EQ(msgbase::Create(dir / "second", &bases[1]), Status::Ok);
    // Taken before the first serial, so it is a lower bound for all of them.
    const uint32_t clock = static_cast<uint32_t>(std::time(nullptr));
    std::set<std::string> ids;
    uint32_t last = 0;
    for (int i = 0; i < 50; ++i) {  // far more than one a second
        msgbase::NewMessage n = Echo("W", "S");
        std::string error;
        ASSERT_EQ(msgbase::NextMsgidSerial(counter, &n.msgid_serial, &error), Status::Ok)
            << error;
        // Several serials fall within one second, so the clock alone would repeat itself. Each
        // must be above the last even if that puts it ahead of the clock.
        EXPECT_GT(n.msgid_serial, last);
        EXPECT_GE(n.msgid_serial, clock);
        last = n.msgid_serial;
        // The bases take turns: even rounds go to the first and odd ones to the second. Both use
        // the same origin address, so only the serial keeps their MSGIDs apart.
        msgbase::Base &base = bases[i % 2];
        uint32_t number;
        ASSERT_EQ(msgbase::Append(base, n, &number), Status::Ok);
        msgbase::Message m;
        ASSERT_EQ(msgbase::Read(base, number, &m), Status::Ok);
        // insert reports false in second when the MSGID was there already.
        EXPECT_TRUE(ids.insert(m.msgid).second) << m.msgid;
    }
}

TEST(MsgidSerial, TheCounterContinuesAheadOfTheClockAndNeverFallsBehindIt) {
    const uint32_t clock = static_cast<uint32_t>(std::time(nullptr));
    // A stored value ahead of the clock is simply raised by one: fffffff0 gives fffffff1. In the
    // other rows the serial starts from the clock, including ffffffff, which has no successor in
    // 32 bits. The 60 seconds leave room for a slow run.
    const struct {
        const char *name;
        const char *counter;  // the file's bytes; nullptr: no file
        uint32_t at_least, at_most;
    } rows[] = {
        {"ahead of the clock (a clock set back)", "fffffff0\n", 0xfffffff1u, 0xfffffff1u},
        {"the last serial there is", "ffffffff\n", clock, clock + 60},
        {"behind the clock", "00000005\n", clock, clock + 60},
        {"no file yet", nullptr, clock, clock + 60},
        {"no number in it", "none\n", clock, clock + 60},
    };
    for (const auto &row : rows) {
        // A fresh directory for each row, so no counter file is left over from the row before.
        ScratchDir dir;
        const std::string counter = dir / "msgid-serial";
        if (row.counter != nullptr) WriteFile(counter, row.counter);
        uint32_t serial = 0;
        std::string error;
        ASSERT_EQ(msgbase::NextMsgidSerial(counter, &serial, &error), Status::Ok) << error;
        EXPECT_GE(serial, row.at_least) << row.name;
        EXPECT_LE(serial, row.at_most) << row.name;
        char stored[16];
        std::snprintf(stored, sizeof stored, "%08x\n", serial);
        // The file keeps the serial just given out, not the next one, as eight hex digits and a
        // line end. The next call therefore has to go beyond what it reads.
        EXPECT_EQ(ReadFile(counter), stored) << row.name;
    }
}

TEST(Delete, SetsTheFlagAndCountsAndKeepsTheRest) {
    ScratchDir dir;
    std::string path = dir / "del";
    MakeBase(path, 3);
    // Taken before the delete, so the counters are compared by their change and need no knowledge
    // of what MakeBase leaves in them.
    jam::HeaderInfo before = RawInfo(path);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok);
    ASSERT_EQ(msgbase::Delete(base, 2), Status::Ok);
    jam::HeaderInfo after = RawInfo(path);
    EXPECT_EQ(after.active_msgs, before.active_msgs - 1);
    EXPECT_EQ(after.mod_counter, before.mod_counter + 1);
    EXPECT_TRUE(RawHeader(path, 2).attribute & jam::kDeleted);
    // With the deleted bit masked out the attributes must be those the message was made with: the
    // delete adds one bit and clears none.
    EXPECT_EQ(RawHeader(path, 2).attribute & ~jam::kDeleted, jam::kLocal | jam::kTypeEcho);
    // One number deleted already and one beyond the end. Both are NotFound, and neither may count
    // as a change.
    EXPECT_EQ(msgbase::Delete(base, 2), Status::NotFound);
    EXPECT_EQ(msgbase::Delete(base, 9), Status::NotFound);
    EXPECT_EQ(RawInfo(path).mod_counter, after.mod_counter); // nothing changed by those
    EXPECT_TRUE(msgbase::Check(path).Ok());
}

TEST(Writer, NeedsABaseOpenForWriting) {
    ScratchDir dir;
    MakeBase(dir / "ro", 1);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(dir / "ro", msgbase::Mode::Read, &base), Status::Ok);
    uint32_t number;
    // A handle open for reading gives Error, not NotFound, even though message 1 exists.
    EXPECT_EQ(msgbase::Append(base, Echo("a", "b"), &number), Status::Error);
    EXPECT_NE(base.error.find("reading only"), std::string::npos) << base.error;
    EXPECT_EQ(msgbase::Delete(base, 1), Status::Error);
}

TEST(Writer, CreateRefusesAnExistingBase) {
    ScratchDir dir;
    MakeBase(dir / "one", 1);
    std::string before = ReadFile(dir / "one.jhr");
    // In upper case, so Create has to look for an existing base without regard to case. A plain
    // test for "one.jhr" would miss it and put a second header file beside the first.
    fs::rename(dir / "one.jhr", dir / "one.JHR");
    msgbase::Base base;
    EXPECT_EQ(msgbase::Create(dir / "one", &base), Status::Error);
    EXPECT_NE(base.error.find("exists already"), std::string::npos) << base.error;
    EXPECT_EQ(ReadFile(dir / "one.JHR"), before);
    EXPECT_FALSE(fs::exists(dir / "one.jhr"));
}

// A Create stopped before its .JHR leaves the other files empty: the next one makes the base;
// one that holds messages in its .JDT is never made over.
TEST(Writer, CreateTakesUpWhatAStoppedCreateLeft) {
    ScratchDir dir;
    // Everything but the .jhr, each file empty, as a Create that was stopped would leave them.
    for (const char *ext : {".jdt", ".jdx", ".jlr"}) WriteFile(dir / (std::string("half") + ext), "");
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(dir / "half", &base), Status::Ok) << base.error;
    uint32_t number = 0;
    EXPECT_EQ(msgbase::Append(base, Echo("a", "b"), &number), Status::Ok) << base.error;
    // Numbering starts at 1, as in a base made from nothing.
    EXPECT_EQ(number, 1u);
    // Again there is no .jhr, but this .jdt has content, and that alone makes Create refuse.
    WriteFile(dir / "texts.jdt", "a text of a message\r");
    msgbase::Base other;
    EXPECT_EQ(msgbase::Create(dir / "texts", &other), Status::Error);
    EXPECT_EQ(ReadFile(dir / "texts.jdt"), "a text of a message\r");
}

TEST(Writer, ALockHeldElsewhereFailsClearlyAndChangesNothing) {
    ScratchDir dir;
    std::string path = dir / "locked";
    MakeBase(path, 1);
    // Tells the parent when the lock is in place; without it the append could run before the child
    // has got that far.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // A classic record lock belongs to a process and is lost as soon as that process closes any
    // descriptor of the file. Held in a child, it is not touched by the opens and closes of this
    // test.
    pid_t child = fork();
    if (child == 0) { // holds a classic record lock on byte 0, as another tosser would
        int fd = ::open((path + ".jhr").c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        fcntl(fd, F_SETLK, &fl);
        (void)!write(pipe_fds[1], "x", 1);
        // Longer than the two tries of 300 ms below, yet it ends the child by itself should the
        // parent stop early at a failed ASSERT.
        sleep(3);
        // _exit and not exit, so that the child does not run the parent's exit handlers or go on
        // into the rest of the tests.
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(pipe_fds[0], &c, 1), 1);
    // The state to compare with after the refused calls.
    std::string jhr = ReadFile(path + ".jhr"), jdx = ReadFile(path + ".jdx");
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok);
    // Short, so that each refused call gives up while the child still holds the lock.
    base.lock_timeout_ms = 300;
    uint32_t number;
    EXPECT_EQ(msgbase::Append(base, Echo("a", "b"), &number), Status::Error);
    EXPECT_NE(base.error.find("locked"), std::string::npos) << base.error;
    EXPECT_EQ(msgbase::Delete(base, 1), Status::Error);
    EXPECT_EQ(ReadFile(path + ".jhr"), jhr);
    EXPECT_EQ(ReadFile(path + ".jdx"), jdx);
    kill(child, SIGKILL);
    // The lock goes when the child ends. Waiting for that makes sure it is free before the last
    // append.
    waitpid(child, nullptr, 0);
    base.lock_timeout_ms = 2000;
    // The same handle is used again: a call that failed on the lock does not spoil it.
    EXPECT_EQ(msgbase::Append(base, Echo("a", "b"), &number), Status::Ok) << base.error;
}

// Classic record locks would not keep two handles of one process apart. Locks of the open file
// description (F_OFD_SETLK) do, since each Open has a description of its own.
TEST(Writer, TwoHandlesOfOneProcessExcludeEachOther) {
    ScratchDir dir;
    std::string path = dir / "two";
    MakeBase(path, 1);
    msgbase::Base a, b;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &a), Status::Ok);
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &b), Status::Ok);
    // a holds the lock the way an append does while b tries.
    struct flock fl {};
    // The braces above set the remaining fields to 0: l_start, so the lock covers byte 0, and
    // l_pid, which must be 0 for this kind of lock.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    ASSERT_EQ(fcntl(a.jhr, F_OFD_SETLK, &fl), 0);
    b.lock_timeout_ms = 100;
    uint32_t number;
    EXPECT_EQ(msgbase::Append(b, Echo("b", "b"), &number), Status::Error);
    // Only the type changes; the range stays the same, so exactly the byte locked above is
    // released and b can append.
    fl.l_type = F_UNLCK;
    ASSERT_EQ(fcntl(a.jhr, F_OFD_SETLK, &fl), 0);
    EXPECT_EQ(msgbase::Append(b, Echo("b", "b"), &number), Status::Ok);
}

} // namespace
