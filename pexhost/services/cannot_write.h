// cannot_write.h - what the caller is told when the board's disk takes no more writes: full,
// read-only, over its quota, broken. A work file the host or a plug-in cannot write (MSGTMP,
// a reply's draft, an export) would otherwise leave him an empty text or a step that silently
// does nothing; he gets one line instead, which waits for Enter (once for each file a plug-in
// opened, however many of its writes fail), and the log names the file and the reason.
#pragma once

#include <string_view>

#include "pexhost/services/host.h"

namespace services {

// Whether `error` (an errno) is the disk's: ENOSPC, EDQUOT, EROFS, EFBIG, EIO.
bool DiskRefused(int error);

// A write of `file` failed with `error`: when the disk refused it, the log has a line and the
// caller is told (see above); true then. Other errors are the caller's to handle: false.
bool ReportCannotWrite(Host &host, std::string_view file, int error);

}  // namespace services
