// reply_template.h - the template language of a reply: a template file expanded into the
// opening text of the reply.
//
// A template is plain text read line by line (with a 120-byte buffer; a longer line arrives in
// pieces and stays one line). A line whose first character is ";" is a comment and writes
// nothing, however long it is. In every other line each character is copied, its line end
// included, except "~": "~" and the character after it form a code, replaced by its expansion;
// code letters may be small or capital:
//
//   ~q  the quoted text of the message answered (quote.h)
//   ~a  the name of its area            ~u  the caller's name
//   ~v  the host's reply text (the system's origin line), as it stands
//   ~d  its date, "05. November 2005": day, long month text (DATE.INI lines 15 to 26), full year
//   ~l  the reply addressee's full name ~f  the first word of it (up to the first blank)
//   ~o  the other party's full name
//
// "~" before any other character (another "~", a blank, the line end) writes nothing and
// swallows that character, so a "~" at the end of a line joins the next line to it; a "~" at
// the end of the file writes nothing. A "~q" when MSGTMP cannot be opened drops the rest of its
// line, line end included.
#pragma once

#include "plugin/host.h"

namespace pellix {

// Who a reply goes to: the sender of the message answered, or (the "o" keys) its addressee.
enum class ReplyTo { Sender, Addressee };

struct TemplateValues {
    const PexMessageRecord *message;  // the message answered
    const PexAreaRecord *area;        // its area
    ReplyTo reply_to;
};

// Expands the template into `out`, both open. A "~d" when DATE.INI cannot be opened ends the
// plug-in after "%s not found." and Enter.
void ExpandTemplate(PexFile *template_file, PexFile *out, const TemplateValues &values);

}  // namespace pellix
