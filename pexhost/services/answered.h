// answered.h - the message a reply answers, and the links that thread the reply to it.
//
// A plug-in that prepares a reply first has the host write the text of the message it answers
// to MSGTMP, then posts with menu function 27, naming the sender of that message (or, answering
// its addressee, the addressee) with /T=. So the host notes the message each time it writes a
// text to MSGTMP, and a post whose addressee is that message's sender or addressee (ignoring
// letter case and double quotes, which the plug-in leaves out of its data text) answers it: in
// the same area the new message's ReplyTo names it, it gets the reply chain's Reply1st /
// ReplyNext, and its REPLYID (the REPLY kludge a tosser exports) is the original's MSGID; in
// another area only the REPLYID is set, since JAM numbers name messages of one base. A post
// that names nobody (a new message, a forward) gets no link. Every post takes the noted
// message, so one text shown threads one post at most; and a message changed in its base since
// (the base packed or renumbered) threads nothing.
//
// Privacy: a reply and a forward are posted from the draft MSGTMP! that the plug-in made from
// MSGTMP, the text shown. A post made from a draft while the message noted is private is
// private itself, wherever it is posted and whomever it names (MadeFromPrivate), so that a
// private text never goes public quoted or forwarded: it stays readable by its sender, its
// addressee and the sysop. A draft kept for the next try (a post that could not be saved)
// keeps that mark with it (Host::private_draft).
#pragma once

#include <optional>
#include <string>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/services/host.h"

namespace services {

// Notes the message of the record as the one whose text was just written to MSGTMP; nullptr
// (no text written) forgets the one noted before.
void NoteTextShown(Host &host, const PexMessageRecord *record);

// Takes the noted message: a post calls it once, whether it posts or not.
std::optional<TextShown> TakeTextShown(Host &host);

// Whether a post made from the draft (`has_draft`), with `shown` the message noted, is to be
// private (see above).
bool MadeFromPrivate(const Host &host, const std::optional<TextShown> &shown, bool has_draft);

// Sets the reply links of a new message posted in `area` to `to` when it answers `shown`;
// true when it does.
bool LinkToAnswered(Host &host, const TextShown &shown, const config::Area &area,
                    const std::string &to, msgbase::NewMessage *message);

}  // namespace services
