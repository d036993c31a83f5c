// read_marks.h - what the host keeps when the caller reads a message: the caller's lastread in
// the area's .JLR (msgbase/lastread.h), and, when the caller is the addressee, the message's READ
// attribute and TimesRead, so that other JAM tools see it as received.
//
// A message is read when its text is written to MSGTMP for the caller (HostWriteMessageText:
// the reader's display); a list of headers, or a text taken with HostReadMessageText (the
// search), is no reading. What cannot be kept is logged once per problem and base; the caller
// reads on regardless.
#pragma once

#include "abi/records.h"
#include "pexhost/services/host.h"

namespace services {

void NoteMessageRead(Host &host, const PexMessageRecord &record);

// The caller posted message `number` in `area`: when he had read every message before it, his
// lastread moves to it, so that his own post is no new mail to him. With messages before it
// still unread his lastread stays where it is (it is one number: moving it would take those from
// him).
void NoteOwnPost(Host &host, const config::Area &area, uint32_t number);

}  // namespace services
