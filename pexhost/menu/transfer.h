// transfer.h - files between the host and the caller, whichever way he is on: a download to him
// (menu function 32, a packet of his offline mail) and an upload from him (a reply packet, the
// text of a message).
//
// To the caller. A web caller's page is offered a one-time link (web/tickets.h), which it opens;
// a caller on a real line (a remote line, telnet) receives the file by ZMODEM: `sz` (lrzsz) runs
// on his line while the host waits, past the line output, whose screen model then draws his
// screen anew; at the console (and in a headless run) the file is copied into the system's
// download directory, under a name of its own when that name is taken (NAME-1.EXT, ...), and
// the caller is told where. Traced as `download "WHAT" "WHERE"`, logged.
//
// From the caller. Whatever comes goes into the node's own upload folder (UploadFolder), emptied
// before and after, which no plug-in's drive reaches; it may take at most the system's
// upload_limit. A web caller's page is asked for the file through a one-time upload ticket; a
// caller on a real line sends it by ZMODEM: `rz` (lrzsz) runs on his line in the upload folder,
// in its restricted mode (no paths, no commands), each file it writes held to the limit by the
// kernel and all of them by the host; the file taken is the one regular file it left there.
// At the console the sysop names a file of this machine by its path. Traced as
// `upload "WHAT" "NAME"`, logged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pexhost/services/host.h"

namespace menu {

// The node's own folder of the host's work: nodes/<node> under the system's root.
std::filesystem::path NodeFolder(const config::System &system, int node);
std::filesystem::path NodeFolder(const services::Host &host);
// The node's upload folder: upload in the node's folder.
std::filesystem::path UploadFolder(const config::System &system, int node);
std::filesystem::path UploadFolder(const services::Host &host);

// Sends `file` to the caller, `what` naming it in the log and the trace. True when it reached
// him: the console's copy was made, the ZMODEM transfer completed, or his page took the link
// (with `whole`: fetched it whole; the caller may give up waiting with a key). Without `whole`
// the caller reads what became of it before he goes on (Enter); with it, that is for the
// caller of SendToCaller, who has more to say.
bool SendToCaller(services::Host &host, const std::string &what,
                  const std::filesystem::path &file, bool whole);

// Receives a file from the caller into the upload folder (`what` names it for him and the
// log: "reply packet"); its path there, nullopt when none came (he gave up, the transfer failed
// or passed the limit, the file is no plain file), which he has been told.
std::optional<std::filesystem::path> ReceiveFromCaller(services::Host &host,
                                                       const std::string &what);

// Empties the node's upload folder.
void ClearUploads(const config::System &system, int node);
void ClearUploads(const services::Host &host);

}  // namespace menu
