// reader_keys.h - the reader's key table and the commands that are not features of their own:
// paging, previous and next message, delete, new message, the host functions and leaving.
#pragma once

#include "pellix/reader/reader_state.h"

namespace pellix {

// What the reader does after a key's command.
enum class KeyOutcome {
    kNextKey,  // wait for the next key in the same state
    kDisplay,  // show the message of state.key anew
    kLeave     // the normal end of the reader
};

// Runs the command of a key (a code from ReadKey; LastKeyLocal tells where it came from).
// Keys without a command do nothing.
KeyOutcome RunReaderKey(ReaderState *state, int key);

}  // namespace pellix
