// posting.h - writing new messages into the JAM base of an area: a caller's post with its reply
// links (what menu function 27 does, and any door that takes mail in), and what the `post`
// command and the demo system's creation share with it.
//
// A message written on this system (LocalMessage) is marked LOCAL and with the area's kind
// (TYPELOCAL, TYPEECHO, TYPENET), so that the tosser exports what is echomail or netmail;
// netmail is always private, and one to the system's own address is marked sent (it is there).
// Its origin address is the system's, a netmail's destination the one given; an echomail text
// ends with a tear line and "* Origin: <origin> (<address>)". Names are cut to 35 characters
// and the subject to 71, as FidoNet packets carry them.
//
// A caller's post (PostAs) is checked here whatever the door checked before: his write access to
// the area and the system's post limit; its sender is the caller's name. A reply answers the
// message the caller was shown (Replied) when it is addressed to that message's sender or
// addressee (ignoring letter case and double quotes, which a plug-in leaves out of its data
// text) and the message is still the one shown in its base (not packed away or renumbered since):
// in the same area the new message's ReplyTo names it, it gets the reply chain's Reply1st /
// ReplyNext, and its REPLYID (the REPLY kludge a tosser exports) is the original's MSGID; in
// another area only the REPLYID is set, since JAM numbers name messages of one base. A post that
// names nobody (a new message, a forward) gets no link.
#pragma once

#include <cstdint>
#include <string>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"

namespace mail {

inline constexpr const char *kProgramId = "pexhost";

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
// the base when it cannot be written; nothing is changed then. A process that keeps the base
// open (the plug-in services) is to be told of the change.
bool AppendToArea(const config::System &system, const config::Area &area,
                  msgbase::NewMessage message, uint32_t *number, std::string *error);

// The message a caller was shown, which a post of his may answer.
struct Replied {
    int area = 0;
    uint32_t number = 0;
    std::string from, to;  // as the plug-ins' message record holds them
    std::string msgid;
    uint32_t date_written = 0;
    // It was private: a post made from its text is private too (services/answered.h).
    bool is_private = false;
};

// A message of an area as a reply may answer it: its sender and addressee as the plug-ins'
// record holds them (header_text.h), its MSGID and date, whether it is private.
Replied RepliedMessage(int area, const msgbase::Message &message);

// Sets the reply links of a new message posted in `area` to `to` when it answers `replied`;
// true when it does.
bool LinkReply(const config::System &system, const Replied &replied, const config::Area &area,
               const std::string &to, msgbase::NewMessage *message);

// What became of a caller's post.
struct PostOutcome {
    enum class Result {
        Saved,     // number is the new message
        NoAccess,  // the caller may not write in the area
        TooLong,   // more than the system's post limit (error says so)
        NotSaved,  // the base cannot be written (error says why)
    };
    Result result = Result::NotSaved;
    uint32_t number = 0;
    bool linked = false;          // threaded to the message it answers
    msgbase::NewMessage message;  // as it was written (or would have been)
    std::string error;
};

// Posts `post` (its `from` is the caller's name) in the area as the caller, threaded to
// `replied` (nullptr: none) when it answers it; nothing is written unless it is Saved.
PostOutcome PostAs(const config::System &system, const config::Area &area,
                   const PexUserRecord &caller, LocalPost post, const Replied *replied);

}  // namespace mail
