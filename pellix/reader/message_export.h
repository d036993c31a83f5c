// message_export.h - the reader's export of the one message it shows, for download.
//
// C:\MESSAGE.TXT, created anew by every export (so it holds the last message exported):
//
//   SENDER -> ADDRESSEE, 'SUBJECT'
//   (an empty line, then the text of MSGTMP unchanged)
//
// then the host's download function offers the file to the caller. The layout differs from the
// export of the tagged messages: no heading and no end mark.
#pragma once

#include "pellix/reader/reader_keys.h"
#include "pellix/reader/reader_state.h"

namespace pellix {

// Exports the message and offers it for download; the reader ends. When the file cannot be
// created the reader ends without the download; without MSGTMP only the header is written.
KeyOutcome ExportMessage(ReaderState *state);

}  // namespace pellix
