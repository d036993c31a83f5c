// local_time.h - moments as the machine's local time, and times already held as local time.
//
// A moment is Unix seconds; what the log, the node files and `pexhost who` show of it is the
// local time, what the network's Via lines show its UTC time. JAM's DateWritten (and what else a
// FidoNet message carries) holds the writer's local time as seconds since 1970: it is shown as
// it stands, broken down as if it were UTC. Names of months and days are the C locale's.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// The local time of the moment, formatted by strftime's `format` (the C locale's names).
std::string LocalTimeText(int64_t unix_seconds, const char *format);

// Seconds since 1970 broken down as UTC and formatted by strftime's `format`: a moment's UTC
// time, or a time held as local seconds (JAM's) as it stands.
std::string UtcTimeText(int64_t seconds, const char *format);

// Seconds east of UTC of the local time at the moment.
int64_t LocalOffset(int64_t unix_seconds);

}  // namespace common
