// internal.h - what the files of the message base library share and callers do not see:
// finding a base's files, positioned reads through a Base's windows, decoding one message from
// its index record and header, the code-page conversion, and the writer's lock for changes made
// outside write.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/msgbase/msgbase.h"

namespace msgbase::detail {

// The file of base `path` with extension `ext` ("jhr"), the extension matched ignoring case
// (exact upper and lower case first); empty when there is none.
std::string FindFile(std::string_view path, std::string_view ext);
// "NAME.jhr" for messages: the file's name without its directory.
std::string FileName(const std::string &path);

// pread/pwrite of exactly len bytes (looping over short transfers). ReadAt returns the bytes
// read (fewer at the end of the file), or -1 with errno.
long long ReadAt(int fd, void *buffer, size_t len, uint64_t offset);
bool WriteAt(int fd, const void *buffer, size_t len, uint64_t offset);
// The file's size, or -1.
long long FileSize(int fd);

// len bytes at offset through the window (read ahead in `direction`); nullptr when the file
// ends before (*io_error set when the read failed instead).
// `ahead` is how much to read when the window does not hold the bytes.
const uint8_t *Fetch(int fd, Base::Window &window, uint64_t offset, size_t len, size_t ahead,
                     int direction, bool *io_error);
inline constexpr size_t kIndexAhead = 4096;
inline constexpr size_t kHeaderAhead = 16384;
inline constexpr size_t kTextAhead = 65536;
void DropWindows(Base &base);

// Re-reads the header info block; drops the windows when the base changed since the last call;
// recounts the index records when it did, or when `recount`.
Status Refresh(Base &base, bool recount);

enum class Slot { Ok, Empty, Deleted, Damaged, IoError };
// Decodes index record `index` and its header into *msg (also a deleted one). Damaged: *why says
// what is wrong, naming the file.
Slot ReadSlot(Base &base, uint64_t index, int direction, Message *msg, std::string *why);
// Decodes len bytes of subfields; false when one overruns them.
bool ParseSubfields(const uint8_t *data, uint32_t len, Message *msg);
void FillFromHeader(const jam::MessageHeader &h, Message *msg);

// The writer's lock on byte 0 of .JHR: an open-file-description lock, so that it conflicts with
// other processes' record locks on that byte as a classic fcntl lock does, and also with another
// descriptor of the same process; closing another descriptor of the file never drops it. Waits
// up to timeout_ms; Error with *error naming `jhr_name` when it is not had by then.
Status LockBase(int jhr, const std::string &jhr_name, int timeout_ms, std::string *error);
void UnlockBase(int jhr);

// The journal of a repair beside a base's .JHR: "<.JHR path>.repair" exists while a complete
// journal waits to be copied over the base (see repair.cpp).
std::string RepairJournal(const std::string &file);

// Headers in .JHR from offset `from` on, walked one after the other to the end of the file or
// to the first bytes that are no header: those numbered `next` or above, which no index record
// reaches. Even one is refused: a post that stopped between its header and its index record
// looks just like a base whose index lost its last record, and the repair keeps it.
struct UnindexedHeaders {
    uint64_t count = 0;
    uint32_t lowest = 0, highest = 0;
};
UnindexedHeaders FindUnindexedHeaders(int jhr, uint64_t jhr_size, uint64_t from, uint64_t next);

// Calls `each` with the offset and the fixed part of every sound header of .JHR (its signature,
// a number, its subfields inside the file and well formed), in file order from the end of the
// header info block; bytes that hold none are passed over to the next signature. Returns how
// many bytes were passed over.
using HeaderVisit = std::function<void(uint64_t offset, const jam::MessageHeader &header)>;
uint64_t ForEachHeader(int jhr, uint64_t size, const HeaderVisit &each);

// A base's files as the checks below read them.
struct BaseFiles {
    int jhr = -1, jdx = -1;
    uint64_t jhr_size = 0, jdt_size = 0;
    std::string jhr_name, jdx_name, jdt_name;
};
// Where the headers the index reaches end: after the header of the last index record that has
// one (the header info block when none has). False with *why when that header is not sound.
bool IndexEnd(const BaseFiles &files, uint64_t records, uint32_t base_msg_num, uint64_t *end,
              std::string *why);
// What is wrong with the headers from `from` on (FindUnindexedHeaders), naming .JHR; empty when
// nothing is.
std::string Unindexed(const BaseFiles &files, uint64_t from, uint64_t next);

// The reply links of a base, for the check and the repair (reply_links.cpp), read from its
// files as they are needed: for each index record, whether it reaches a sound header of its
// own number, deleted or not, and that header's place and links.
struct MessageLinks {
    uint32_t number = 0;
    bool present = false;
    uint32_t header_offset = 0;
    uint32_t reply_to = 0, reply_1st = 0, reply_next = 0;
};
struct ReplyLinks {
    int jhr = -1, jdx = -1;
    uint64_t records = 0;  // index records
    uint32_t base_msg_num = 1;
};
// One fault of the reply links, walked both ways: the original whose reply chain is wrong, and
// the check's entry for it.
struct ReplyFault {
    uint32_t original = 0;
    CheckEntry entry;
};
std::vector<ReplyFault> ReplyLinkFaults(const ReplyLinks &links);
// Writes the chain of every original with a fault anew (its replies in number order), in the
// headers of .JHR; the writer's lock is the caller's. One line a chain in *done.
Status MendReplyLinks(int jhr, const ReplyLinks &links, std::vector<std::string> *done,
                      std::string *error);

// What an append relies on, read under the lock: .JDX a whole number of records; the last index
// record with a header points at a sound header (inside .JHR, its signature, its own number
// unless deleted, its subfields inside .JHR) whose text lies inside .JDT; and no header after it
// is numbered as a message the index does not reach. Empty when the base is sound, else what is
// wrong, naming the file.
std::string WriteSafety(const Base &base);

// Runs `change` holding the writer's lock, once the counters were re-read under it (write.cpp);
// the lock is given back when it returns. The base must be open for writing.
Status UnderLock(Base &base, const std::function<Status()> &change);
// Writes the counters of base.info into the header info block.
Status WriteHeaderInfo(Base &base);

// Converts one line to CP437 from the charset a CHRS kludge names.
std::string ToCp437(std::string_view text, std::string_view charset);
// The charset's texts are CP437 already, or of a charset not known here: they pass as they are.
bool PassesAsIs(std::string_view charset);
// Of a kludge line (its ^A and what follows), the bytes kept to look for a charset in: enough
// for a CHRS value. A text's charset is that of its first kludge line that names one.
inline constexpr size_t kKludgeKept = 80;
// The charset a kludge line (with its leading ^A) names: the value of "CHRS:" or "CHARSET:"
// (either case) without leading blanks; empty for any other kludge.
std::string CharsetOfKludge(std::string_view line);

} // namespace msgbase::detail
