// area_post.h - writing new messages into the JAM base of an area: what menu function 27, the
// `post` command and the demo system's creation share.
//
// A message written on this system (LocalMessage) is marked LOCAL and with the area's kind
// (TYPELOCAL, TYPEECHO, TYPENET), so that the tosser exports what is echomail or netmail;
// netmail is always private, and one to the system's own address is marked sent (it is there). Its origin address is the system's, a netmail's destination the
// one given; an echomail text ends with a tear line and "* Origin: <origin> (<address>)".
// Names are cut to 35 characters and the subject to 71, as FidoNet packets carry them.
#pragma once

#include <cstdint>
#include <string>

#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"

namespace services {

inline constexpr const char *kProgramId = "pexhost";

// JAM seconds (local time counted as seconds since 1970) of a moment in Unix seconds.
uint32_t JamLocalTime(int64_t unix_seconds);

struct LocalPost {
    std::string from, to, subject;  // CP437
    std::string text;               // CP437, lines ending in LF, CR LF or CR
    bool is_private = false;
    msgbase::Address dest;          // netmail: where it goes
    uint32_t date_written = 0;      // JAM seconds
};

msgbase::NewMessage LocalMessage(const config::System &system, const config::Area &area,
                                 const LocalPost &post);

// Whether the area has a base: its .JHR is there, sound or damaged (never to be created over).
bool BaseExists(const config::Area &area);

// Whether a text of `bytes` may be posted on the system (its post_limit); when not, *why is
// the line that says so ("The message has 300000 bytes, more than the 262144 this system takes.").
bool PostFits(const config::System &system, size_t bytes, std::string *why);

// Creates an empty base (and the folders above it) when the area has none yet.
bool CreateAreaBase(const config::Area &area, std::string *error);

// The system's MSGID counter (msgbase::NextMsgidSerial), at its root: one for all its bases.
inline constexpr const char *kMsgidCounterFile = "msgid-serial";

// Appends a message to the area's base, creating the base when it has none yet; a message with
// an origin address and no MSGID serial gets the system's next one. False and one line naming
// the base when it cannot be written; nothing is changed then.
bool AppendToArea(const config::System &system, const config::Area &area,
                  msgbase::NewMessage message, uint32_t *number, std::string *error);

}  // namespace services
