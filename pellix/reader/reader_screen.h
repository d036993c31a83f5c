// reader_screen.h - the reader's display: reading the message, the area and the caller's rights
// from the host, and drawing the whole screen.
//
// Screen (80 x 24): rows 1 to 3 the header (labels, sender, addressee, subject, the network
// addresses at column 37, the date and the number line at column 56, the attribute labels at
// column 51 of row 3); row 4 a separator with the centred title "[ label area ]"; rows 5 to 21
// the text window; row 22 a separator; rows 23 and 24 the footer texts, in which "^", 0xF8 and
// "~" select the footer attributes. Nothing in the header or the footers is written past
// column 80, so no row spills into the one below.
#pragma once

#include <cstdint>

#include "pellix/reader/reader_state.h"

namespace pellix {

// Reads the message of state->key and its area, checks the caller's rights, has the host write
// the text into MSGTMP and draws everything with the window at the top of the text. Returns
// kReaderDone when the message is on screen, otherwise the reader's result: kReaderNoMessage,
// kReaderNoArea, kReaderNoAccess (no read access, or a message the caller may not see; nothing
// is drawn) or kReaderNoText (MSGTMP cannot be opened; the header stays on screen).
int16_t DisplayMessage(ReaderState *state);

// 80 horizontal box characters on the row, in the separator attribute.
void DrawSeparatorRow(const ReaderConfig &config, int row);

}  // namespace pellix
