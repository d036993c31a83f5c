// cannot_write.cpp - the caller told that the board cannot write now (see cannot_write.h).
#include "pexhost/services/cannot_write.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "pexhost/services/editors.h"

namespace services {

bool DiskRefused(int error) {
    // ENOENT or EACCES, for example, gives false, so a failed Fopen then returns null without a
    // notice.
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EFBIG ||
           error == EIO;
}

bool ReportCannotWrite(Host &host, std::string_view file, int error) {
    if (!DiskRefused(error)) return false;
    // Copied at once, since a later strerror call may overwrite its buffer.
    const std::string reason = std::strerror(error);
    // Logged before the wait below, so the line is written even if the caller never answers.
    LogLine(host, 0, std::string(file) + " cannot be written: " + reason);
    std::string out;
    terminal::SetColor(host.session->output, terminal::kDefaultAttribute, out);
    session::Send(*host.session, out);
    SendText(host, "\n\x1b[K" + terminal::WrapWords("The board cannot write now: " + reason +
                                                     ". Please tell the sysop.") +
                       "\n\x1b[K");
    // Also returns when the run ends without Enter; Fwrite keeps the true result in `refused` to
    // report once per file.
    WaitEnter(host);
    return true;
}

}  // namespace services
