// msgbase.h - the host's JAM message bases: open, walk, read, text, delete, append, check.
//
// Storage only: it takes a base path and gives messages; it knows nothing of callers, screens or
// plug-ins. A base is named by its path without extension; the extensions .JHR/.JDT/.JDX/.JLR
// are matched ignoring case (new bases get lower-case ones, as the tosser on Linux names them).
//
//   msgbase::Base base;
//   if (msgbase::Open("areas/general", msgbase::Mode::Read, &base) != msgbase::Status::Ok)
//       log(base.error);
//   msgbase::Message m;
//   for (auto s = First(base, 1, +1, &m); s == Status::Ok; s = Next(base, m.number, +1, &m)) ...
//   StreamDisplayText(base, m, sink);      // CP437 lines, kludge lines removed, in pieces
//   msgbase::TextReader reader;            // the same display text in bounded pieces
//   StartText(m, &reader);
//   for (std::string_view piece; NextTextPiece(base, &reader, &piece) == Status::Ok &&
//                                !piece.empty();) ...
//
// Every call returns Ok, NotFound (no such message, or none in that direction) or Error, with
// one line in base.error that names the file and what is wrong. Walking passes over a damaged
// message and says so in base.skipped (the messages passed over by the last call). Deleted
// messages are never returned. Reading takes no lock and never changes a file; a Base opened for
// reading stays usable across calls and sees what writers add (it re-reads the header info
// block at each call and drops its buffers when ModCounter moved). A walk may trust a recent
// read instead: with walk_trust_ms set, Next lets a header info block read less than that long
// ago stand, so that a walk through a large area costs no system call per message; what a
// writer changed meanwhile is seen at the next read after that (messages appended at the end
// of the index always at once), and RefreshAtNextCall makes the next call read it whatever.
//
// Writers (Mode::Write) lock byte 0 of .JHR with an fcntl write lock (an open-file-description
// lock, so that two handles of one process exclude each other as two processes do) before any
// change, re-read the header info block under the lock, and hold the lock until the change is
// complete; a lock not had within lock_timeout_ms fails with a clear error and changes nothing.
// An append writes nothing into a base whose index and headers disagree (see integrity.cpp);
// Repair mends such a base.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/msgbase/jam_format.h"

namespace msgbase {

enum class Status { Ok, NotFound, Error };
enum class Mode { Read, Write };

// A FidoNet address; all zero = none. The domain ("fidonet") is the network's name where the
// address was written with one (5D), else empty.
struct Address {
    uint16_t zone = 0, net = 0, node = 0, point = 0;
    std::string domain;
    bool operator==(const Address &) const = default;
    bool Empty() const { return zone == 0 && net == 0 && node == 0 && point == 0; }
    // The same node or point, whatever domain either names.
    bool SameSystem(const Address &other) const {
        return zone == other.zone && net == other.net && node == other.node &&
               point == other.point;
    }
};

// "zone:net/node[.point][@domain]" as a message or the network writes it; false (and *out
// untouched) when it is not one. What follows a blank is not looked at (a MSGID's serial); a
// domain is kept when it is one word of at most kLongestDomain letters, digits, '.', '-' or '_'
// (else the address stands without it).
bool ParseAddress(std::string_view text, Address *out);
inline constexpr size_t kLongestDomain = 32;
// The same as the sysop writes the board's own in the system's description: the whole text is
// "zone:net/node[.point]", without blanks or a domain, and its zone is not 0.
bool ParseWrittenAddress(std::string_view text, Address *out);
// "zone:net/node", with ".point" when the point is not 0 (4D: MSGIDs, origin lines, JAM).
std::string FormatAddress(const Address &address);
// The same with "@domain" when the address has one (5D).
std::string FormatAddress5D(const Address &address);

// One message as its header gives it. Texts are the raw bytes of the subfields.
struct Message {
    uint32_t number = 0;
    uint32_t attributes = 0; // jam::Attribute bits
    std::string from, to, subject;
    uint32_t date_written = 0;   // JAM seconds, local time
    uint32_t date_processed = 0; // when it was tossed or appended, local time
    Address orig;                // OADDRESS, else the address of the MSGID
    Address dest;                // DADDRESS
    uint32_t reply_to = 0;       // the message this one replies to, 0 = none
    uint32_t reply_first = 0;    // the first reply to this one, 0 = none
    uint32_t reply_next = 0;     // the next reply to the same message, 0 = none
    std::string msgid, replyid, pid;
    std::string charset; // the CHRS kludge's value ("CP437 2"), empty when it has none
    std::string tzutc;   // the TZUTC kludge's value ("0100", "-0500"), empty when it has none
    uint32_t text_offset = 0, text_length = 0; // in .JDT
    uint32_t header_offset = 0;                // in .JHR
};

// One subfield of a header as stored: its LoID (jam::Subfield) and its bytes.
struct Subfield {
    uint16_t id = 0;
    std::string data;
    bool operator==(const Subfield &) const = default;
};

// An open base. Plain data; the functions below work on it. Not copyable; closes on destruction.
struct Base {
    struct Window { // bytes of one file read at one offset, kept between calls
        uint64_t start = 0;
        std::vector<uint8_t> bytes;
    };
    std::string path;                         // as given, without extension
    std::string jhr_path, jdt_path, jdx_path; // the files found (or created)
    std::string jlr_path;                     // .JLR as last found (lastread.h), "" = look
    int jhr = -1, jdt = -1, jdx = -1;
    bool writable = false;
    jam::HeaderInfo info{}; // as last read
    uint64_t records = 0;   // index records, as last counted
    Window index, headers;  // read-ahead of .JDX and .JHR
    Window texts;           // read-ahead of .JDT (texts read in pieces)
    int lock_timeout_ms = 10000;
    int walk_trust_ms = 0;    // see the top of this file; 0 = read the header info at every call
    int64_t refreshed_ms = -1; // when the header info was last read (CoarseMilliseconds)
    std::string error;                // the last Error, one line
    std::vector<std::string> skipped; // damaged messages the last call passed over

    Base() = default;
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;
    ~Base();
};

Status Open(std::string_view path, Mode mode, Base *base);
// The next call on the base reads its header info block, whatever walk_trust_ms says (after
// this process changed the base through another Base).
void RefreshAtNextCall(Base &base);
// Milliseconds of the coarse monotonic clock (a few milliseconds' resolution, cheap to read):
// the clock a walk's trust is measured on.
int64_t CoarseMilliseconds();
// Creates a new empty base (BaseMsgNum 1) and opens it for writing; Error when one exists (the
// empty files a Create that was stopped before its .JHR leaves are taken up).
Status Create(std::string_view path, Base *base);
void Close(Base *base);

// The first message numbered start or above (direction +1) or start or below (direction -1).
Status First(Base &base, int64_t start, int direction, Message *msg);
// The message after number `after` in that direction.
Status Next(Base &base, uint32_t after, int direction, Message *msg);
// The message of that number; NotFound when there is none or it is deleted.
Status Read(Base &base, uint32_t number, Message *msg);

// The text as stored (TxtLen bytes of .JDT).
Status ReadText(Base &base, const Message &msg, std::string *raw);
// The text for display: split into lines at CR, CR LF or LF (a text ends at its first NUL),
// without ^A kludge lines, converted to CP437 from the CHRS kludge (the header's, else a ^A CHRS
// line of the text): CP437, IBMPC, CP850, LATIN-1 / ISO-8859-1, UTF-8, ASCII; others as they
// are. Characters CP437 lacks become their base letter, or "?".
std::vector<std::string> DisplayLines(std::string_view raw, std::string_view charset);
// The display text handed on in pieces (CP437), with bounded memory whatever the text's size:
// each line in one call, or a line longer than 64 KiB in several, line_end true with its last
// piece. The sink returns false to stop (the call is then Ok).
using TextSink = std::function<bool(std::string_view piece, bool line_end)>;
Status StreamDisplayText(Base &base, const Message &msg, const TextSink &sink);

// The text as a newsreader is given it: each line converted to UTF-8 from the message's charset
// (found as DisplayLines finds it; ToUtf8) and handed on as StreamDisplayText hands on its
// lines; the kludge lines apart, each to `kludges` without its ^A, as stored (its first
// kKludgeLineKept bytes). Either sink may be empty (the kludges alone read the text once).
inline constexpr size_t kKludgeLineKept = 996;
using KludgeSink = std::function<void(std::string_view kludge)>;
Status StreamUtf8Text(Base &base, const Message &msg, const TextSink &lines,
                      const KludgeSink &kludges);
// A text of the charset a CHRS kludge names as UTF-8: CP850, Latin-1 and UTF-8 as they are
// (a byte that is no UTF-8 becomes U+FFFD), CP437 and every charset not known here through the
// CP437 table; a C1 control character (U+0080..U+009F) becomes "?", and control bytes below
// 0x20 pass as they are.
std::string ToUtf8(std::string_view text, std::string_view charset);

// A message's display text read on in pieces: the text of DisplayLines, each line followed by
// a CR, in memory bounded whatever the text's length (the stored text is taken 32 KB at a time
// through the base's read-ahead of .JDT). A stored piece that is its own display text (CP437,
// lines ending in CR alone, no kludge line) is handed on where the read-ahead holds it, without
// a copy. Plain data, worked on by the functions below.
struct TextReader {
    uint32_t number = 0;                       // the message, 0 = none started
    uint32_t text_offset = 0, text_length = 0; // its stored text in .JDT
    std::string charset;                       // as the header gives it, then as the text does
    bool charset_known = false;                // the text's own CHRS line was looked for
    uint64_t stored_done = 0;                  // stored bytes converted so far
    bool stored_ended = false;                 // a NUL ended the stored text early
    bool finished = false;                     // everything is converted
    std::string ready;                         // converted bytes of the piece handed out
    bool ready_next = false; // `ready` comes next: it follows a stored piece handed out as is
    // The conversion's place in the stored lines.
    bool line_start = true, kludge = false, after_cr = false, as_is = true;
    std::string line; // the current line's bytes awaiting conversion from another charset
};
// Starts the reader on a message's text; RewindText starts it again from the text's beginning.
void StartText(const Message &msg, TextReader *reader);
void RewindText(TextReader *reader);
// The next piece of the display text into *piece, good until the next call on the base or the
// reader; empty at the text's end. Error when the stored text runs past the end of .JDT or
// cannot be read.
Status NextTextPiece(Base &base, TextReader *reader, std::string_view *piece);

// The private messages of a base, deleted ones not counted, that `names_it` takes (it is given
// each as its header gives it: names, charset, attributes): how many, and the first of them.
// For a name that is to become a caller's, whom the visibility rule would then show them to.
// Error with *error when the base cannot be opened or read.
using MessageTest = std::function<bool(const Message &message)>;
struct PrivateMail {
    uint64_t count = 0;
    uint32_t first = 0; // the number of the first one, 0 when there is none
};
Status CountPrivateMail(std::string_view path, const MessageTest &names_it, PrivateMail *found,
                        std::string *error);

// Sets DELETED, ActiveMsgs - 1, ModCounter + 1. NotFound when absent or already deleted.
Status Delete(Base &base, uint32_t number);

// Sets the bits `set` and clears the bits `clear` of a message's attributes (never DELETED:
// Delete does that), ModCounter + 1, under the writer's lock. NotFound when absent or deleted.
Status ChangeAttributes(Base &base, uint32_t number, uint32_t set, uint32_t clear);
// Every subfield of the message's header, in stored order (the kludges Message leaves out).
Status ReadSubfields(Base &base, const Message &msg, std::vector<Subfield> *out);
// Writes what the base's files hold through to the disk (fsync), so that what was appended
// survives the machine stopping.
Status Sync(Base &base);

// What a writer gives for a new message.
struct NewMessage {
    std::string from, to, subject; // CP437
    uint32_t date_written = 0;     // JAM seconds, local time (LocalNow())
    uint32_t attributes = 0;       // jam::Attribute bits, as the caller wants them stored
    Address orig;                  // the system's address: OADDRESS and the MSGID's address
    Address dest;                  // DADDRESS when not empty (netmail)
    uint32_t msgid_serial = 0;     // the MSGID's serial (NextMsgidSerial); 0 = no MSGID
    uint32_t reply_to = 0;         // the message replied to; 0 = none
    std::string replyid;           // empty: the replied message's MSGID
    std::string pid;               // the PID kludge (the writing program)
    std::string text;              // CP437, lines ending in CR, CR LF or LF (stored with CR)
    std::string origin;            // when not empty, a tear line and " * Origin: origin (orig)"
                                   // end the text (echomail)
    // A message written elsewhere (one a tosser brings in): stored with its own MSGID (msgid,
    // none when empty) and its own kludges, SEEN-BY and PATH (subfields, in their order),
    // instead of the MSGID, CHRS and TZUTC the writer makes for a message written here.
    bool foreign = false;
    std::string msgid;
    std::vector<Subfield> subfields;
};
// Appends a message with its kludges in subfields: SENDERNAME, RECEIVERNAME, SUBJECT, OADDRESS,
// DADDRESS, MSGID "<orig> <8-hex serial>" (when it has an origin address and a serial),
// REPLYID, PID, CHRS "CP437 2", TZUTC; the index record (UserCRC of the addressee), the text in
// .JDT, ActiveMsgs + 1, ModCounter + 1; a reply is linked into its parent's reply chain
// (Reply1st, then ReplyNext of the last reply). *number = the new message's number. An append
// that fails part way (a full disk) cuts .JDT, .JHR and .JDX back to where they were, so that
// the base stays as sound as it was.
Status Append(Base &base, const NewMessage &msg, uint32_t *number);

// The next MSGID serial of a system from its counter file (created when missing), so that a
// MSGID names one message of the system's address whichever of its bases holds it: one more
// than the last serial given, never behind the clock's seconds, under an exclusive lock of the
// file. False (Error) with one line in *error when the file cannot be used.
Status NextMsgidSerial(const std::string &counter_file, uint32_t *serial, std::string *error);

// A moment in Unix seconds as JAM seconds (local time counted as seconds since 1970); now as
// JAM seconds; and the local offset from UTC, as TZUTC writes it.
uint32_t JamTime(int64_t unix_seconds);
uint32_t LocalNow();
std::string TzUtc();

// The consistency check of a base.
enum class Finding {
    MissingFile,     // a file of the base is missing or unreadable
    BaseSignature,   // .JHR shorter than 1024 bytes or without "JAM\0"
    IndexSize,       // .JDX size not a multiple of 8
    ActiveMsgs,      // ActiveMsgs differs from the headers not deleted
    HeaderOffset,    // an index record points past the end of .JHR
    HeaderSignature, // no "JAM\0" where the index points
    MessageNumber,   // header's MessageNumber is not its index position + BaseMsgNum
    SubfieldLen,     // SubfieldLen runs past the end of .JHR, or subfields overrun it
    TextRange,       // TxtOffset + TxtLen past the end of .JDT
    UserCrc,         // index UserCRC is not the CRC of RECEIVERNAME
    MsgIdCrc,        // MsgIdCRC is not the CRC of MSGID
    ReplyCrc,        // ReplyCRC is not the CRC of REPLYID
    Unindexed,       // headers in .JHR after the index's last that the index does not reach
    UnreferencedText, // bytes of .JDT that no header's text takes in (an interrupted post)
    RepairPending,   // a repair was interrupted: its journal waits beside the base
    ReplyLink,       // a reply its original's chain does not hold, or a chain that is wrong
};
struct CheckEntry {
    Finding finding;
    uint32_t number; // the message, 0 for the base as a whole
    std::string detail;
};
struct CheckReport {
    std::string path;
    uint64_t records = 0;     // index records
    uint64_t not_deleted = 0; // headers read that are not deleted
    uint64_t unreferenced_text = 0; // bytes of .JDT outside every header's text
    jam::HeaderInfo info{};   // as read (zero when unreadable)
    std::vector<CheckEntry> entries;
    bool Ok() const { return entries.empty(); }
};
// Reads the whole base (streaming, read only) and lists what is inconsistent.
CheckReport Check(std::string_view path);
// Mends a damaged base in place under the writer's lock (waiting for it as long as a writer
// does): the index and the counters are rebuilt from the headers found in .JHR, every readable
// message is kept under its number, no number is given out again, the text that no header refers
// to is reclaimed, and the CRCs are set. A repair that stops half-way leaves a journal that the
// next one finishes (appends refuse the base meanwhile). report->done says what was done, one
// line each. How: repair.cpp.
struct RepairReport {
    std::vector<std::string> done;
};
inline constexpr int kRepairLockTimeoutMs = 10000;
Status Repair(std::string_view path, RepairReport *report, std::string *error,
              int lock_timeout_ms = kRepairLockTimeoutMs);

// A few lines: the counters, then each kind of finding with its count and first messages, or OK.
std::string FormatReport(const CheckReport &report);
const char *FindingName(Finding finding);

} // namespace msgbase
