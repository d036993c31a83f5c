// caller_text.h - a message's text as a caller's terminal is given it: the message base's
// display text (msgbase.h, TextReader) through the safe-terminal filter (terminal/safe_text.h),
// read from any byte offset of the filtered text, in bounded memory whatever the text's length.
//
// The message base knows nothing of terminals; this is where its text leaves for a caller
// (the plug-ins' texts in pieces, HostReadMessageTextAt). The reader keeps its place: a piece
// from where the last one ended goes on without converting or filtering anything again; an
// offset before that starts again from the text's beginning. A display piece the filter keeps
// whole, with no sequence under way, goes to the plug-in's buffer without a copy of its own.
#pragma once

#include <cstdint>
#include <string>

#include "pexhost/msgbase/msgbase.h"
#include "pexhost/terminal/safe_text.h"

namespace services {

struct CallerText {
    msgbase::TextReader display;  // the message base's display text
    terminal::SafeTextStream filter;
    uint64_t shown = 0;  // filtered bytes handed out or passed over
    std::string held;    // filtered bytes not yet handed out
    size_t held_from = 0;
    bool finished = false;  // the display text has ended
};

// Starts the reader on a message's text.
void StartCallerText(const msgbase::Message &message, CallerText *text);

// Up to `room` bytes of the filtered text from byte `offset` on into `out`, *placed how many
// (fewer than room only at the text's end; 0 from the end on). Error (the base's error) when
// the stored text runs past the end of .JDT or cannot be read.
msgbase::Status ReadCallerText(msgbase::Base &base, CallerText *text, uint64_t offset, char *out,
                               size_t room, size_t *placed);

}  // namespace services
