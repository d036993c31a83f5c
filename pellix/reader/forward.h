// forward.h - forwarding the message in the reader to another area.
//
// The message is written to MSGTMP! (created anew), framed for the host's message editor:
//
//   * Message forwarded from area AREA by CALLER
//   * Quoting message text from SENDER to ADDRESSEE:
//   (an empty line, the text of MSGTMP unchanged, an empty line)
//   === End of forwarded message ===
//   (an empty line)
//
// The caller picks the target area with the area selector (which sets his current group to
// all groups; that stays), the host's post function runs there with the area alone as its data
// text, and the caller's current area is set back to the one he read in.
#pragma once

#include "pellix/reader/reader_keys.h"
#include "pellix/reader/reader_state.h"

namespace pellix {

// Forwards the message; the message is shown anew afterwards. When MSGTMP! cannot be created
// the reader ends. Without MSGTMP the headings and the end line frame no text.
KeyOutcome Forward(ReaderState *state);

}  // namespace pellix
