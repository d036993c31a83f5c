// read_marks.h - what is kept when a caller reads a message: his lastread in the area's .JLR
// (msgbase/lastread.h), and, when he is the addressee, the message's READ attribute and
// TimesRead, so that other JAM tools see it as received; and his lastread after his own post.
//
// A door decides what counts as reading (the plug-in services: a text written to MSGTMP for the
// reader; a list of headers or a search is none).
#pragma once

#include <string>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"

namespace mail {

// Marks the message of the area read by the caller. Ok, or Error with *error (nothing kept); a
// damaged .JLR record replaced on the way is named in *problem. A process that keeps the base
// open (the plug-in services) is to be told of the change.
msgbase::Status MarkRead(const config::Area &area, const PexUserRecord &user,
                         const msgbase::Message &message, std::string *problem,
                         std::string *error);
// The same through the area's base already open for writing (one a process keeps open).
msgbase::Status MarkRead(msgbase::Base &writer, const PexUserRecord &user,
                         const msgbase::Message &message, std::string *problem,
                         std::string *error);

// The caller posted message `number` in the area: when he had read every message before it, his
// lastread moves to it, so that his own post is no new mail to him. With messages before it
// still unread his lastread stays where it is (it is one number: moving it would take those from
// him). Ok (*moved says whether it moved), or Error with *error; a damaged .JLR record replaced
// on the way is named in *problem. A process that keeps the base open is to be told of a move.
msgbase::Status MarkOwnPost(const config::Area &area, const PexUserRecord &user, uint32_t number,
                            bool *moved, std::string *problem, std::string *error);

// The caller took the area's messages up to number `through` with him (a packet of his new mail
// that reached him): his lastread moves up to it, or to the message before it that is still
// there when it was deleted meanwhile. READ marks are a reading's and stay as they are. Ok, or
// Error with *error (nothing kept); a damaged .JLR record replaced is named in *problem.
msgbase::Status MarkTakenThrough(const config::Area &area, const PexUserRecord &user,
                                 uint32_t through, std::string *problem, std::string *error);

}  // namespace mail
