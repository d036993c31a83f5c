// internal.h - what the files of the message base library share and callers do not see:
// finding a base's files, positioned reads through a Base's windows, decoding one message from
// its index record and header, the code-page conversion, and the writer's lock for changes made
// outside write.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Runs `change` holding the writer's lock, once the counters were re-read under it (write.cpp);
// the lock is given back when it returns. The base must be open for writing.
Status UnderLock(Base &base, const std::function<Status()> &change);
// Writes the counters of base.info into the header info block.
Status WriteHeaderInfo(Base &base);

// Converts one line to CP437 from the charset a CHRS kludge names.
std::string ToCp437(std::string_view text, std::string_view charset);
// The charset's texts are CP437 already, or of a charset not known here: they pass as they are.
bool PassesAsIs(std::string_view charset);
// The charset a kludge line names (the line without its leading ^A): the value of "CHRS:" or
// "CHARSET:" (either case) without leading blanks; false for any other kludge.
bool CharsetOfKludge(std::string_view kludge, std::string *charset);

} // namespace msgbase::detail
