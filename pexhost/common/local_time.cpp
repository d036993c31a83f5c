// local_time.cpp - local time as text (see local_time.h).
#include "pexhost/common/local_time.h"

#include <ctime>

namespace common {
namespace {

std::string Format(const std::tm &parts, const char *format) {
    char text[64];
    // strftime returns 0 when the result and its terminator do not fit the 64 bytes; the text is
    // then empty.
    const size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

}  // namespace

std::string LocalTimeText(int64_t unix_seconds, const char *format) {
    const std::time_t when = static_cast<std::time_t>(unix_seconds);
    std::tm parts{};
    // The _r form fills the caller's own struct, so threads formatting times do not share a
    // buffer.
    localtime_r(&when, &parts);
    return Format(parts, format);
}

std::string UtcTimeText(int64_t seconds, const char *format) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&when, &parts);
    return Format(parts, format);
}

int64_t LocalOffset(int64_t unix_seconds) {
    const std::time_t when = static_cast<std::time_t>(unix_seconds);
    std::tm parts{};
    localtime_r(&when, &parts);
    // The offset belongs to the given moment, so summer time counts: 3600 in winter may be 7200 in
    // summer.
    return parts.tm_gmtoff;
}

}  // namespace common
