// reader_tag_keys.h - the reader's commands on the tag list, for its key table: tag the message
// shown ("$"), empty the list, walk, export and print the tagged messages.
#pragma once

#include "pellix/reader/reader_keys.h"

namespace pellix {

// Tags the message shown (its current key, the reader's area); the tag text goes to row 24.
KeyOutcome TagShownMessage(ReaderState *state);
// The next key; the reader ends when the tag list cannot be opened.
KeyOutcome ResetTags(ReaderState *state);
// A marked walk inside this reader; then the reader ends.
KeyOutcome WalkTags(ReaderState *state);
// Export into the reader's own message record; then the reader ends.
KeyOutcome ExportTags(ReaderState *state);
// Only from the local keyboard (then the reader ends); from the remote line nothing happens.
KeyOutcome PrintTags(ReaderState *state);

}  // namespace pellix
