// packet.cpp - a packet of the caller's new mail written and zipped; his lastread moved once it
// reached him (packet.h).
#include "pexhost/qwk/packet.h"

#include <cstdio>
#include <fstream>

#include "pexhost/archive/archive.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/config/offline_rows.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/header_text.h"
#include "pexhost/mail/new_messages.h"
#include "pexhost/mail/read_marks.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/qwk/fields.h"
#include "pexhost/qwk/qwk_format.h"
#include "pexhost/terminal/safe_text.h"

namespace qwk {
namespace {

namespace fs = std::filesystem;

constexpr const char *kProducer = "Produced by pexhost, the board's own offline mail.";
constexpr const char *kCrLf = "\r\n";

// The files of the packet being written, and where the next message goes.
struct Writer {
    fs::path dir;
    std::ofstream messages;
    std::ofstream personal;
    // Block number the next header will get. A message of 4 blocks whose header is in block 2
    // moves it to 6.
    uint64_t next_block = kFirstMessageBlock;
    // Runs on across areas and is never reset, so a header's logical number is a place in the
    // whole packet.
    uint64_t logical = 0;  // messages written
    // Both the zip step and the clean-up in PackNewMail walk this list, so a packet file made
    // without OpenFile would be neither packed nor removed.
    std::vector<std::string> names;  // the packet's files, in the order they were made
    // Set by PackArea for a failed index file, whose stream is gone by the time PackNewMail checks
    // the others.
    bool failed = false;
};

// A header text (sender, addressee, subject) as a caller's reader is given it.
std::string HeaderText(const msgbase::Message &message, const std::string &text) {
    // The conversion to CP437 comes first, so the lengths later held against the 25-byte fields
    // are counted in CP437 bytes, not in those of the message's own charset.
    return terminal::SafeHeader(mail::Cp437Header(text, message.charset));
}

std::string Upper(std::string text) {
    // The cast to an unsigned byte matters where char is signed: CP437 letters above 0x7F would
    // otherwise be negative.
    for (char &c : text) c = static_cast<char>(codepage::Cp437Upper(static_cast<uint8_t>(c)));
    return text;
}

// An index record of the header at `block`.
IndexRecord IndexOf(uint64_t block, int conference) {
    IndexRecord record{};
    PutBasicSingle(record.block, static_cast<uint32_t>(block));
    // One byte cannot hold a conference above 255: 1234 is stored as 210. The whole number stays
    // in the index file's name and in the message header.
    record.conference = static_cast<uint8_t>(conference & 0xFF);
    return record;
}

// Makes a file of the packet and notes its name. A failed open is not reported here: the stream
// stays in its failed state, which the callers find after closing it. Binary mode keeps the bytes
// as written, which block offsets and the explicit CR LF depend on.
std::ofstream OpenFile(Writer &writer, const std::string &name) {
    writer.names.push_back(name);
    return std::ofstream(writer.dir / name, std::ios::binary | std::ios::trunc);
}

// The extended format's lines for the fields the header cannot hold whole.
std::string LongFieldLines(const std::string &to, const std::string &from,
                           const std::string &subject) {
    // Lengths are compared with the 25 bytes of a header field: a subject of 25 gives no line, one
    // of 26 gives "Subject: ", the whole subject and 0xE3. With no long field the result is empty
    // and the text starts at once.
    std::string lines;
    if (to.size() > kFieldLength) lines += kToLine + to + kLineEnd;
    if (from.size() > kFieldLength) lines += kFromLine + from + kLineEnd;
    if (subject.size() > kFieldLength) lines += kSubjectLine + subject + kLineEnd;
    if (!lines.empty()) lines += kLineEnd;
    return lines;
}

// The message's text as the caller's terminal gets it, lines ending in 0xE3, after `text`.
bool AppendText(msgbase::Base &base, const msgbase::Message &message, std::string *text) {
    // One filter serves the whole message, because a piece need not be a whole line; line_end
    // tells when one is complete.
    terminal::SafeTextStream safe;
    return msgbase::StreamDisplayText(base, message, [&](std::string_view piece, bool line_end) {
               safe.Feed(piece, text);
               if (line_end) {
                   // The filter is ended before the line mark is added, and the mark goes straight
                   // into the text without passing through the filter.
                   safe.EndText();
                   *text += kLineEnd;
               }
               return true;
           }) == msgbase::Status::Ok;
}

// The header block of a message of `text_bytes` in `conference`.
MessageHeader HeaderOf(const msgbase::Message &message, const std::string &to,
                       const std::string &from, const std::string &subject, int conference,
                       uint64_t text_bytes, uint64_t logical) {
    // `text_bytes` has to count the extended lines as well as the message's own text, since the
    // block count made from it tells a reader where the next header lies. Starting from a zeroed
    // header leaves no byte undefined.
    MessageHeader header{};
    header.status = (message.attributes & jam::kPrivate) != 0 ? kPrivate : kPublic;
    PutNumber(header.number, sizeof header.number, message.number);
    PutText(header.date, sizeof header.date, HeaderDate(message.date_written));
    PutText(header.time, sizeof header.time, HeaderTime(message.date_written));
    PutText(header.to, sizeof header.to, to);
    PutText(header.from, sizeof header.from, from);
    PutText(header.subject, sizeof header.subject, subject);
    PutText(header.password, sizeof header.password, "");
    PutNumber(header.reference, sizeof header.reference, message.reply_to, true);
    PutNumber(header.blocks, sizeof header.blocks, BlocksFor(text_bytes));
    header.active = kActive;
    PutWord(header.conference, static_cast<uint16_t>(conference));
    // Only the low 16 bits fit: message 65535 is stored as it is, 65536 as 0. The writer's own
    // count is wider and goes on.
    PutWord(header.logical, static_cast<uint16_t>(logical & 0xFFFF));
    header.tagline = ' ';
    return header;
}

// Writes one message and its index records; false (with a problem) when its text cannot be
// read, which leaves it out.
bool WriteMessage(Writer &writer, msgbase::Base &base, const PexUserRecord &user,
                  const config::Area &area, const msgbase::Message &message,
                  std::ofstream &index, std::vector<std::string> *problems) {
    // The whole text is gathered before anything is written. A text that fails halfway therefore
    // leaves MESSAGES.DAT, the indexes and the writer's counts as they were, and the next message
    // takes its place.
    const std::string to = HeaderText(message, message.to);
    const std::string from = HeaderText(message, message.from);
    const std::string subject = HeaderText(message, message.subject);
    std::string text = LongFieldLines(to, from, subject);
    if (!AppendText(base, message, &text)) {
        problems->push_back(base.error);
        return false;
    }
    const MessageHeader header =
        HeaderOf(message, to, from, subject, area.number, text.size(), writer.logical + 1);
    // BlocksFor counts the header block too, hence the minus one. A text of 300 bytes makes 4
    // blocks, so it is padded to 3 * 128 = 384 bytes and the next header starts on a block
    // boundary.
    text.resize((BlocksFor(text.size()) - 1) * kBlock, ' ');
    writer.messages.write(reinterpret_cast<const char *>(&header), sizeof header);
    writer.messages.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Taken before next_block moves on, so that the record points at this message's header and not
    // at the one after it.
    const IndexRecord record = IndexOf(writer.next_block, area.number);
    index.write(reinterpret_cast<const char *>(&record), sizeof record);
    // The test uses the addressee as the message base holds it, not the converted and filtered
    // header text. The same record goes into both indexes.
    if (mail::IsAddressee(user, message.to)) {
        writer.personal.write(reinterpret_cast<const char *>(&record), sizeof record);
    }
    // The text is padded by now, which does not change the count: 300 bytes and the 384 they grew
    // to both give 4 blocks, the number the header states.
    writer.next_block += BlocksFor(text.size());
    ++writer.logical;
    return true;
}

// The index file of a conference: 001.NDX, ..., 1234.NDX.
std::string IndexName(int conference) {
    char name[16];
    // Three digits are a minimum, not a limit: 7 gives 007.NDX and 1234 gives 1234.NDX. The
    // longest 32-bit int takes 11 characters, which with ".NDX" and the closing NUL just fills the
    // buffer.
    std::snprintf(name, sizeof name, "%03d.NDX", conference);
    return name;
}

// Packs one area's new messages within the bounds left; its PackedArea when it has any.
void PackArea(Writer &writer, const config::System &system, const PexUserRecord &user,
              const config::Area &area, uint64_t room, Packet *packet) {
    msgbase::Base base;
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &base) !=
        msgbase::Status::Ok) {
        if (!base.jhr_path.empty()) packet->problems.push_back(base.error);
        return;  // an area without a base yet has nothing to pack
    }
    PackedArea packed;
    packed.area = &area;
    // The tighter bound wins: with 20 messages left in the packet and 200 allowed per area, 20 are
    // taken.
    const uint64_t most = std::min<uint64_t>(room, static_cast<uint64_t>(system.qwk.most_per_area));
    std::ofstream index;
    msgbase::Message message;
    std::string problem;
    msgbase::Status status = mail::FirstNew(base, system, user, area, &message, &problem);
    if (!problem.empty()) packet->problems.push_back(problem);
    // The walk goes on from the number of the message just seen, whether or not it could be
    // written, so an unreadable one cannot hold it in place.
    for (; status == msgbase::Status::Ok;
         status = mail::NextNew(base, system, user, area, message.number, &message)) {
        for (const std::string &skipped : base.skipped) packet->problems.push_back(skipped);
        // Tested after a further new message has been found. With a bound of 50, exactly 50 new
        // messages end the loop without `cut`; the 51st sets it.
        if (packed.messages == most) {
            packet->cut = true;
            break;
        }
        // Opened at the first new message, so an area with nothing new puts no index file into the
        // packet.
        if (!index.is_open()) index = OpenFile(writer, IndexName(area.number));
        if (WriteMessage(writer, base, user, area, message, index, &packet->problems)) {
            ++packed.messages;
            // Moves only with a message that was written. An unreadable message is passed over
            // once a later one is packed, but unreadable ones at the end stay beyond this mark.
            packed.through = message.number;
        }
    }
    // The loop also ends when no new message is left; only a real error is reported, and what was
    // packed before it still counts.
    if (status == msgbase::Status::Error) packet->problems.push_back(base.error);
    if (index.is_open()) {
        index.close();
        // Checked after close, because buffered bytes may fail to reach the disk only then.
        writer.failed = writer.failed || index.fail();
    }
    if (packed.messages == 0) return;
    packet->messages += packed.messages;
    packet->areas.push_back(packed);
}

// Whether the caller has new mail in the area (which a full packet leaves for the next one).
bool HasNewMail(const config::System &system, const PexUserRecord &user,
                const config::Area &area) {
    msgbase::Base base;
    msgbase::Message message;
    std::string problem;
    // An area whose base cannot be opened counts as having no new mail, and the problem text is
    // dropped: this answer serves only to set Packet::cut.
    return msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &base) ==
               msgbase::Status::Ok &&
           mail::FirstNew(base, system, user, area, &message, &problem) == msgbase::Status::Ok;
}

// CONTROL.DAT: the board, the moment, the caller, the counts and every area he may read.
bool WriteControl(Writer &writer, const config::System &system, const PexUserRecord &user,
                  const std::vector<OfferedArea> &areas, uint64_t messages, int64_t now) {
    // The line order is the layout itself, so the blank lines must stay in place. The conference
    // count is written less one: 12 areas give 11. The size is made signed before the subtraction,
    // so that an empty list gives -1 and not a huge number.
    std::ofstream out = OpenFile(writer, kControlFile);
    out << system.name << kCrLf << kCrLf << kCrLf << system.sysop << ", Sysop" << kCrLf
        << "00000," << system.qwk.bbs_id << kCrLf << ControlMoment(msgbase::JamTime(now))
        << kCrLf << Upper(mail::CallerName(user)) << kCrLf << kCrLf << "0" << kCrLf
        << messages << kCrLf << static_cast<int64_t>(areas.size()) - 1 << kCrLf;
    // Two lines for each area, those he has left out included; whether an area is packed is told
    // in TOREADER.EXT.
    for (const OfferedArea &offered : areas) {
        out << offered.area->number << kCrLf << offered.area->name << kCrLf;
    }
    out << kCrLf << kCrLf << kCrLf;  // no welcome, news or goodbye screens
    out.close();
    return !out.fail();
}

// DOOR.ID: the door, and the control messages it takes (an area taken in or left out).
bool WriteDoorId(Writer &writer) {
    std::ofstream out = OpenFile(writer, kDoorFile);
    out << "DOOR = pexhost" << kCrLf << "VERSION = 1" << kCrLf << "SYSTEM = pexhost" << kCrLf
        << "CONTROLNAME = " << kControlName << kCrLf << "CONTROLTYPE = ADD" << kCrLf
        << "CONTROLTYPE = DROP" << kCrLf << "MIXEDCASE = YES" << kCrLf;
    out.close();
    return !out.fail();
}

// The extended format's flags of an area (packet.h).
std::string AreaFlags(const OfferedArea &offered) {
    // The flags are joined without blanks: a packed echomail area he may not answer in gives
    // "aEOR", a local area left out but writable gives "LX".
    std::string flags = offered.packed ? "a" : "";
    switch (offered.area->kind) {
        case config::AreaKind::Local: flags += "LX"; break;
        case config::AreaKind::Echomail: flags += "EO"; break;
        case config::AreaKind::Netmail: flags += "NP"; break;
    }
    if (!offered.writable) flags += "R";
    return flags;
}

// TOREADER.EXT: the caller's alias and what each area is to him.
bool WriteToReader(Writer &writer, const PexUserRecord &user,
                   const std::vector<OfferedArea> &areas) {
    std::ofstream out = OpenFile(writer, kToReaderFile);
    const std::string alias = mail::CallerAlias(user);
    if (!alias.empty()) out << "ALIAS " << alias << kCrLf;
    for (const OfferedArea &offered : areas) {
        out << "AREA " << offered.area->number << " " << AreaFlags(offered) << kCrLf;
    }
    out.close();
    return !out.fail();
}

// The producer's block that begins MESSAGES.DAT.
void WriteProducerBlock(Writer &writer) {
    char block[kBlock];
    // This has to be the first write to MESSAGES.DAT: it fills block 1, which is why
    // Writer::next_block starts at 2.
    PutText(block, sizeof block, kProducer);
    writer.messages.write(block, sizeof block);
}

}  // namespace

std::vector<OfferedArea> OfferedAreas(const config::System &system, const PexUserRecord &user,
                                      const std::set<int> &left_out) {
    std::vector<OfferedArea> offered;
    for (const config::Area &area : system.areas) {
        if (!mail::MayRead(user, area)) continue;
        // The pointer leads into system.areas, and PackedArea carries it on, so the system's area
        // list must stay unchanged for as long as the offered areas or a Packet are in use.
        offered.push_back({&area, left_out.count(area.number) == 0, mail::MayWrite(user, area)});
    }
    return offered;
}

bool CallersAreas(const config::System &system, const PexUserRecord &user, config::UserDb &db,
                  std::vector<OfferedArea> *areas, std::string *error) {
    std::set<int> left_out;
    // For user_id 0 the store is not asked at all and the set stays empty. On failure *areas is
    // left untouched.
    if (user.user_id != 0 && !config::LeftOutAreas(db, static_cast<int>(user.user_id), &left_out)) {
        *error = db.Failure();
        return false;
    }
    *areas = OfferedAreas(system, user, left_out);
    return true;
}

bool KeepChoice(const PexUserRecord &user, config::UserDb &db, int area, bool packed,
                std::string *error) {
    if (user.user_id == 0) {
        *error = "the choice of a caller the user store does not hold cannot be kept";
        return false;
    }
    return db.Write(
        [&](std::string *) {
            // The store keeps what is left out, the opposite of `packed`, hence the negation.
            return config::SetLeftOut(db, static_cast<int>(user.user_id), area, !packed);
        },
        error);
}

bool PackNewMail(const config::System &system, const PexUserRecord &user,
                 const std::vector<OfferedArea> &areas, const fs::path &dir, int64_t now,
                 Packet *packet, std::string *error) {
    *packet = Packet{};
    // Checked before any file is made, since the id names the packet file and stands in
    // CONTROL.DAT.
    if (system.qwk.bbs_id.empty()) {
        *error = "offline mail is not set up on this board ([qwk] bbs_id in system.ini)";
        return false;
    }
    Writer writer;
    writer.dir = dir;
    writer.messages = OpenFile(writer, kMessagesFile);
    writer.personal = OpenFile(writer, kPersonalIndex);
    WriteProducerBlock(writer);
    const uint64_t most = static_cast<uint64_t>(system.qwk.most_messages);
    for (const OfferedArea &offered : areas) {
        if (!offered.packed) continue;
        // The test also keeps the subtraction from wrapping below zero. With a bound of 500 and
        // 480 packed so far, this area gets room for 20.
        if (packet->messages < most) {
            PackArea(writer, system, user, *offered.area, most - packet->messages, packet);
        } else if (!packet->cut) {
            // Once the packet is full, the remaining areas are only probed, and no longer after
            // one with new mail is found.
            packet->cut = HasNewMail(system, user, *offered.area);
        }
    }
    // Closed before the checks below, so that a failed flush shows, and before the zip is made, so
    // that it finds all the bytes.
    writer.messages.close();
    writer.personal.close();
    // The three text files come last because CONTROL.DAT states the number of messages packed. The
    // first failure stops the chain.
    const bool written = !writer.failed && !writer.messages.fail() && !writer.personal.fail() &&
                         WriteControl(writer, system, user, areas, packet->messages, now) &&
                         WriteDoorId(writer) && WriteToReader(writer, user, areas);
    if (!written) {
        *error = "the packet's files cannot be written in " + dir.string();
        return false;
    }
    std::vector<archive::ZipMember> members;
    for (const std::string &name : writer.names) members.push_back({name, dir / name});
    packet->file = dir / (system.qwk.bbs_id + kPacketEnd);
    if (!archive::WriteZip(packet->file, members, error)) return false;
    std::error_code failure;
    // The loose files go only after the zip is complete. A file that cannot be removed does not
    // fail the packet, which no longer needs it.
    for (const std::string &name : writer.names) fs::remove(dir / name, failure);
    packet->bytes = fs::file_size(packet->file, failure);
    return true;
}

void MarkPacketTaken(const PexUserRecord &user, const Packet &packet,
                     std::vector<std::string> *problems) {
    for (const PackedArea &packed : packet.areas) {
        std::string problem, error;
        // An area that fails is noted and the loop goes on, so one bad base does not keep the
        // other areas' lastread from moving. `problem` is reported whatever the status is.
        if (mail::MarkTakenThrough(*packed.area, user, packed.through, &problem, &error) ==
            msgbase::Status::Error) {
            problems->push_back(error);
        }
        if (!problem.empty()) problems->push_back(problem);
    }
}

}  // namespace qwk
