// read_marks.h - what counts as a plug-in's caller reading a message, which then keeps what
// mail/read_marks.h keeps: his lastread, and the addressee's READ and TimesRead.
//
// A message is read when its text is written to MSGTMP for the caller (HostWriteMessageText:
// the reader's display); a list of headers, or a text taken in pieces (HostReadMessageTextAt:
// the search), is no reading. What cannot be kept is logged once per problem and base; the caller
// reads on regardless.
#pragma once

#include "abi/records.h"
#include "pexhost/services/host.h"

namespace services {

void NoteMessageRead(Host &host, const PexMessageRecord &record);

// The caller posted message `number` in `area`: his lastread follows it when he had read the
// rest (mail::MarkOwnPost); a problem is logged as a read's is.
void NoteOwnPost(Host &host, const config::Area &area, uint32_t number);

}  // namespace services
