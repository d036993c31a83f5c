// answered.h - the message a reply answers.
//
// A plug-in that prepares a reply first has the host write the text of the message it answers
// to MSGTMP, then posts with menu function 27, naming the sender of that message (or, answering
// its addressee, the addressee) with /T=. So the host notes the message each time it writes a
// text to MSGTMP, and the post takes it: mail::PostAs threads the post to it when it answers it
// (mail/posting.h). Every post takes the noted message, so one text shown threads one post at
// most.
//
// Privacy: a reply and a forward are posted from the draft MSGTMP! that the plug-in made from
// MSGTMP, the text shown. A post made from a draft while the message noted is private is
// private itself, wherever it is posted and whomever it names (MadeFromPrivate), so that a
// private text never goes public quoted or forwarded: it stays readable by its sender, its
// addressee and the sysop. A draft kept for the next try (a post that could not be saved)
// keeps that mark with it (Host::private_draft).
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

// Whether a post made from the draft (`has_draft`), with `shown` the message noted, is to be
// private (see above).
bool MadeFromPrivate(const Host &host, const std::optional<mail::Replied> &shown,
                     bool has_draft);

}  // namespace services
