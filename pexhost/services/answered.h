// answered.h - the message a reply answers.
//
// A plug-in that prepares a reply first has the host write the text of the message it answers
// to MSGTMP, then posts with menu function 27, naming the sender of that message (or, answering
// its addressee, the addressee) with /T=. So the host notes the message each time it writes a
// text to MSGTMP, and the post takes it: mail::PostAs threads the post to it when it answers it
// (mail/posting.h). Every post takes the noted message, so one text shown threads one post at
// most.
#pragma once

#include <optional>

#include "abi/records.h"
#include "pexhost/mail/posting.h"
#include "pexhost/services/host.h"

namespace services {

// Notes the message of the record as the one whose text was just written to MSGTMP; nullptr
// (no text written) forgets the one noted before.
void NoteTextShown(Host &host, const PexMessageRecord *record);

// Takes the noted message: a post calls it once, whether it posts or not.
std::optional<mail::Replied> TakeTextShown(Host &host);

}  // namespace services
