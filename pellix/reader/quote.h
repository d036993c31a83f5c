// quote.h - the quoting rule of a reply: the text of the message answered, from MSGTMP, with
// the sender's initials before every piece.
//
// The prefix is the sender's initials and "> ": the first character of the name and the first
// character of its second word ("John Smith" gives "JS> ", "Mary Ann Smith" "MA> "). A name of
// one word has one initial, as FidoNet readers quote it ("Pixelgrinder" gives "P> "); an empty
// name gives "> ". MSGTMP is read from its start with a 79-byte buffer: a piece holds at most 78
// characters, its line end counting as one, so a line of up to 77 characters becomes one quoted
// line and a longer one gets the prefix before each of its pieces, all on one output line.
// Every line is quoted: empty lines, quotes and lines that begin with the prefix alike.
#pragma once

#include <cstddef>

#include "plugin/host.h"

namespace pellix {

inline constexpr int kQuotePrefixSize = 5;  // two initials, "> " and the terminator

// The quote prefix of a sender's name (a text field of `size` bytes).
void MakeQuotePrefix(const char *sender, size_t size, char (&prefix)[kQuotePrefixSize]);

// Writes the quoted text of MSGTMP to `out`; false, and nothing written, when MSGTMP cannot be
// opened.
bool WriteQuotedText(PexFile *out, const char *sender, size_t size);

}  // namespace pellix
