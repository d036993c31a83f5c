// reply.h - answering the message in the reader: the subject question, the template, the
// opening text for the host's message editor and the host's post function.
//
// Three kinds of reply, by the key: the blank answers the sender in the caller's current area;
// "n" and "N" answer the sender in an area the caller picks with the area selector (the current
// area when he picks none; it stays his current area afterwards); "o" and "O" answer the
// addressee, with COMREPLY.TPL. The template is the first of these that opens, in the TEMPLATE
// folder of the PELLIX directory: AREA.TPL for the caller's current area, GROUP.TPL for the
// first group of the message's area, DEFAULT.TPL; "o" takes COMREPLY.TPL instead, once one of
// them exists. The expanded text (reply_template.h) is written to MSGTEMP, MSGTMP is removed,
// and MSGTEMP becomes MSGTMP!, replacing one an earlier reply or forward left, so that the host
// never takes up an old text. Then the host's post function runs with the data text
//
//   AREA /T="NAME" /S="SUBJECT"                          (/N=zone:net/node.point after AREA
//                                                         when the message's area is netmail)
//
// NAME and the address are the reply addressee's; a double quote in a name or the subject is
// left out so that each value stays within its quotes. REPLY.INI (the PELLIX directory, read at
// every reply): line 1 the label before the subject, line 2 the question whether it stays, line
// 3 the prompt for a new one (at most 30 characters), line 4 not used; at most 39 characters a
// line.
#pragma once

#include "pellix/reader/reader_keys.h"
#include "pellix/reader/reader_state.h"

namespace pellix {

enum class ReplyKey { Blank, OtherArea, Addressee };

// The reply started by a key. Without the write right the message is shown anew; otherwise
// the reader ends (also, silently, when REPLY.INI or MSGTEMP cannot be had). A missing
// template ends the plug-in after "%s not found :(" (DEFAULT.TPL) or "%s not found"
// (COMREPLY.TPL) and Enter.
KeyOutcome Reply(ReaderState *state, ReplyKey key);

}  // namespace pellix
