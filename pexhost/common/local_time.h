// local_time.h - moments as the machine's local time, and times already held as local time.
//
// A moment is Unix seconds; what the log, the node files and `pexhost who` show of it is the
// local time. JAM's DateWritten (and what else a FidoNet message carries) holds the writer's
// local time as seconds since 1970: it is shown as it stands, broken down as if it were UTC.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// The local time of the moment, formatted by strftime's `format` (the C locale's names).
std::string LocalTimeText(int64_t unix_seconds, const char *format);

// A time held as local seconds since 1970, formatted by strftime's `format` as it stands.
std::string HeldTimeText(int64_t local_seconds, const char *format);

// Seconds east of UTC of the local time at the moment.
int64_t LocalOffset(int64_t unix_seconds);

}  // namespace common
