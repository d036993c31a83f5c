// reader_text.h - the message text in the reader: the text table loaded from MSGTMP, the
// 17-row window on screen rows 5 to 21, and paging.
//
// The text table is static storage of 200 rows of 80 bytes, shared by every display and by
// nested readers; at most 199 rows are used. A row is one fgets piece of MSGTMP read with an
// 80-byte buffer: at most 79 characters, its line end counting as one, so a longer line arrives
// as several rows. Rows are shown as they are; a row with ">" among its first six characters is
// a quote. Paging moves the window by 15 rows, so consecutive windows overlap by two.
#pragma once

#include "pellix/reader/reader_state.h"

namespace pellix {

inline constexpr int kTextTableRows = 200;
inline constexpr int kTextRowSize = 80;
inline constexpr int kMaxTextRows = kTextTableRows - 1;
inline constexpr int kWindowRows = 17;
inline constexpr int kPageStep = 15;
inline constexpr int kFirstWindowRow = 5;

// Loads MSGTMP of the current directory into the text table; false when it cannot be opened.
bool LoadMessageText(TextWindow *window);
// Draws the window from window->top at screen row 5 and sets window->bottom.
void DrawTextWindow(const ReaderConfig &config, TextWindow *window);
// Move the window when there is text below (above) it; otherwise nothing happens.
void PageDown(const ReaderConfig &config, TextWindow *window);
void PageUp(const ReaderConfig &config, TextWindow *window);

}  // namespace pellix
