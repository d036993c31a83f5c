// serial.cpp - the MSGID serials of a system: one counter file for all its bases (see msgbase.h).
//
// The file holds the last serial given as eight hexadecimal digits and a line feed. It is read
// and rewritten under an exclusive flock of its own, so that two nodes posting at once never get
// the same serial. A serial is one more than the last one, and never less than the clock's
// seconds: a counter file lost (or a system made before it) starts again above every serial
// that a clock-based writer has given so far, as long as no more than one a second was given.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pexhost/msgbase/msgbase.h"

namespace msgbase {
namespace {

// No world access, as for the bases; the group may hold a tosser that posts too.
constexpr mode_t kCounterMode = 0660;
constexpr size_t kCounterText = 9;  // eight hexadecimal digits and a line feed

// The serial after `last`, never behind the clock (nor 0, which is no MSGID); after the last
// serial there is, the clock's.
uint32_t Following(uint32_t last) {
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t next = last + 1;  // wraps to 0 after 0xFFFFFFFF
    return std::max({next, now, uint32_t{1}});
}

// The counter's failure as one line naming the file, with errno's reason.
Status Fail(const std::string &file, const char *what, std::string *error) {
    *error = file + ": " + what + ": " + std::strerror(errno);
    return Status::Error;
}

}  // namespace

Status NextMsgidSerial(const std::string &counter_file, uint32_t *serial, std::string *error) {
    const int fd = ::open(counter_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kCounterMode);
    if (fd < 0) return Fail(counter_file, "cannot open the MSGID counter", error);
    if (::flock(fd, LOCK_EX) != 0) {
        Status s = Fail(counter_file, "cannot lock the MSGID counter", error);
        ::close(fd);
        return s;
    }
    char text[kCounterText + 1] = {};
    const ssize_t got = ::pread(fd, text, kCounterText, 0);
    const uint32_t last = got > 0 ? static_cast<uint32_t>(std::strtoul(text, nullptr, 16)) : 0;
    const uint32_t next = Following(last);
    std::snprintf(text, sizeof text, "%08x\n", next);
    const bool written = ::pwrite(fd, text, kCounterText, 0) == static_cast<ssize_t>(kCounterText);
    Status s = written ? Status::Ok : Fail(counter_file, "cannot write the MSGID counter", error);
    ::close(fd);  // gives the lock back
    if (s == Status::Ok) *serial = next;
    return s;
}

}  // namespace msgbase
