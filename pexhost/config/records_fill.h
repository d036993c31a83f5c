// records_fill.h - the host's records that plug-ins read, filled from the loaded system.
//
// The byte layouts are those of host/records.h. Each function zeroes the whole record first, so
// bytes no field claims are always 0. Texts are cut to their field with a terminator.
#pragma once

#include <cstddef>
#include <string_view>

#include "abi/records.h"
#include "pexhost/config/system.h"

namespace config {

// Copies text into a field of size bytes: at most size - 1 bytes and a terminator.
void CopyField(char *field, size_t size, std::string_view text);

// One MESSAGES.PB record, and what HostReadMsgArea hands out: name, kind, echo tag, read and
// write level and flags, the four group bytes, the all-groups byte, base type 1 (JAM) with the
// base path, and the number.
void FillAreaRecord(const Area &area, PexAreaRecord *record);

// One MGROUPS.PB record: name, level, flags.
void FillGroupRecord(const Group &group, PexGroupRecord *record);

// The system configuration record: address, sysop name, plug-in directory, system name.
void FillSystemConfig(const System &system, PexSystemConfig *record);

}  // namespace config
