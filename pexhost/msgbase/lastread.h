// lastread.h - what each reader has read, kept in a base's .JLR where every JAM tool keeps it,
// and the counts of an area for one reader that follow from it.
//
// Storage only, like msgbase.h: a reader is a name (and an alias for the messages addressed to
// it), never a caller or a screen.
//
//   msgbase::LastRead mine;
//   std::string problem;
//   msgbase::ReadLastRead(base, "Ann Able", &mine, &problem);   // mine.last_read: 0 = nothing
//   msgbase::NoteRead(writer, "Ann Able", 17, /*addressee=*/true, &problem);
//   msgbase::Tally tally;
//   msgbase::TallyFor(base, {"Ann Able", "Annie"}, msgbase::Counting::All, &tally, &problem);
//
// Records. A reader's record is the first one whose UserCRC is the CRC of the reader's name
// (jam::Crc: ASCII letters folded), whichever program wrote it. LastReadMsg is the reader's
// lastread: every message up to it counts as read. HighReadMsg is the highest message read.
// Both only move up here. A record this library starts carries the name's CRC as its UserID as
// well: the ids other programs give their users are small numbers that a CRC does not meet, and
// a program that keeps no user numbers of its own finds the record by the same CRC. A record
// found keeps the UserID its program gave it.
//
// Damage. A .JLR that ends in part of a record, and a record whose lastread or highest read
// message lies past the base's last message (the base was made anew, the record is not JAM's),
// are named in *problem (one line, naming the file) and the reader counts as having no record:
// everything is new to it, and the next NoteRead writes a fresh record in the damaged one's place
// (or over the broken end).
//
// Locking. JAM tools write their own reader's 16-byte record in place and take no lock for it;
// this library changes .JLR only under the base's writer lock (byte 0 of .JHR, as msgbase.h
// says) and reads the file again under it, so two nodes noting reads at once, for the same
// reader or for two new readers, lose nothing.
//
// Readers leaving or renamed. ForgetReader and RenameReader rewrite .JLR whole under the same
// lock: the records kept go into a new file (with the old one's mode) that is renamed over it,
// so a crash leaves the old or the new file, and this library, which opens .JLR afresh for every
// change under that lock, never writes into the old one. Nothing is written when nothing would
// change; a broken end is dropped when the file is rewritten.
//
// Counting. The counts come from the header info block (ActiveMsgs), the index (each message's
// addressee CRC) and the reader's record, never from a walk through a whole area: the headers
// read are those of the messages to the reader past its lastread and the last message, and for a
// reader who may not see every private message the fixed part of each header past the lastread
// (the whole header of a private one). Deleted
// messages whose index record was kept are found by reading headers only when ActiveMsgs says
// there are such messages, on the smaller side of the lastread, and only until all are found.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pexhost/msgbase/msgbase.h"

namespace msgbase {

struct LastRead {
    bool found = false;     // the base holds a sound record of the reader
    uint32_t user_id = 0;   // as its program wrote it
    uint32_t last_read = 0; // LastReadMsg; 0 when not found
    uint32_t high_read = 0; // HighReadMsg; 0 when not found
};

// The reader's record. Ok also when there is none (or none that is sound: *problem says why;
// it is empty otherwise); Error only when the file cannot be read.
Status ReadLastRead(Base &base, std::string_view name, LastRead *out, std::string *problem);

// The reader `name` has read message `number`: its record's lastread and highest read message
// move up to `number` (a fresh record when it has none). When the reader is the message's
// addressee, the message also gets READ and TimesRead + 1, and ModCounter + 1. The base must be
// open for writing; nothing is written (and no lock taken) when nothing would change. NotFound
// when there is no such message.
Status NoteRead(Base &base, std::string_view name, uint32_t number, bool addressee,
                std::string *problem);

// Removes every record of the reader `name` (a reader who has left); *removed: how many.
Status ForgetReader(Base &base, std::string_view name, int *removed);

// Gives the records of reader `from` to reader `to` (a reader renamed): their CRC becomes that
// of `to`, and so does a user id that was the CRC of `from` (a record this library started);
// the records `to` held before are dropped, so that the new name reads on exactly where the
// old one was, never where someone who held the name before left off. Names of one CRC (the
// same name in other letter case) change nothing. *moved: how many records were given.
Status RenameReader(Base &base, std::string_view from, std::string_view to, int *moved);

// Whom the counts are for.
struct Reader {
    std::string name;
    std::string alias;          // may be empty
    bool own_mail_only = false; // new messages are only those to the reader (netmail for anyone
                                // but the sysop, who sees only his own there)
    // Whether the reader may see a private message (its header decoded); a private message he
    // may not see counts neither as new nor as personal. Empty: he sees every message.
    std::function<bool(const Message &)> sees_private;
};

enum class Counting { All, PersonalOnly };

struct Tally {
    LastRead lastread;
    uint32_t total = 0;     // messages not deleted
    uint32_t fresh = 0;     // new: not deleted, numbered past the reader's lastread, seen by him
    uint32_t personal = 0;  // new ones addressed to the reader's name or alias, not marked READ
    uint32_t last_date = 0; // DateWritten of the last message (JAM seconds); 0 = no message
};

// The counts of the base for the reader. PersonalOnly fills lastread and personal and leaves
// the rest 0 (the login's mail scan needs no more).
Status TallyFor(Base &base, const Reader &reader, Counting counting, Tally *out,
                std::string *problem);

// The messages of the base that are not deleted, counted as a reader's total is: from the
// header info and the index, reading headers only when ActiveMsgs says some are deleted.
Status CountMessages(Base &base, uint32_t *total);

} // namespace msgbase
