// tagged.h - what the list and the reader do with the node's tag list: tag a message, empty the
// list, walk through the tagged messages, export them for download and print them.
//
// The tag list's format and reading rule are the shared rules' (pellix/shared/rules.h); these
// operations live beside the reader because the walk runs the reader for every tagged message.
// Each one opens the files it needs and closes them before it returns; what the caller of an
// operation does afterwards (wait for a key, run the list cycle, end the reader) is the key
// table's.
#pragma once

#include <cstdint>

#include "plugin/host.h"

namespace pellix {

// How the tag text of TAG.INI is printed: as it stands, its line end moving the cursor to the
// next row (the list's light-bar row), or without its line end and cut at column 80, so that
// the reader's last row never scrolls the screen.
enum class TagTextEnd { kLineEnd, kRowEnd };

// Appends the entry (area, key) to the tag list and shows TAG.INI's text at column 1 of `row`
// in its attribute. TAG.INI missing: "%s not found." and the plug-in ends, nothing written; the
// tag list not writable: "No access to %s." and the plug-in ends.
void TagMessage(int area, int32_t key, int row, TagTextEnd text_end);

// Empties the tag list; false when it cannot be opened.
bool ResetTagList();

// Shows every tagged message in a reader of the marked-walk mode, asking after each one with
// MARKED.INI's question whether to go on. Ends at the end of the list, at No, when MARKED.INI
// or the tag list cannot be opened, and at once when walks are nested too deep to go on.
void WalkTaggedMessages();

// Writes the tagged messages to C:\TAGMAILS.TXT and offers it for download (host function 32).
// Each message is read into `record`. Nothing happens when the tag list cannot be opened or the
// file cannot be created.
void ExportTaggedMessages(PexMessageRecord *record);

// Prints the tagged messages to the path of PRINTER.INI's line 1 (a DOS device or a file),
// framed by its prefix (line 2) and trailer (line 3). Each message is read into `record`.
// Nothing happens when PRINTER.INI, the tag list or the print path cannot be opened.
void PrintTaggedMessages(PexMessageRecord *record);

}  // namespace pellix
