// quote.cpp - the quote prefix and the quoted text of MSGTMP (see quote.h).
#include "pellix/reader/quote.h"

#include <cstring>

#include "pellix/shared/work_files.h"

namespace pellix {

namespace {

constexpr int kQuotePieceSize = 79;

}  // namespace

void MakeQuotePrefix(const char *sender, size_t size, char (&prefix)[kQuotePrefixSize]) {
    // Bounds the name by the field size, so a field filled to its last byte without a terminator
    // is not read past its end.
    const size_t length = strnlen(sender, size);
    int at = 0;
    if (length > 0) prefix[at++] = sender[0];
    const char *blank = static_cast<const char *>(std::memchr(sender, ' ', length));
    if (blank != nullptr) {
        const char *end = sender + length;
        // Skips a run of blanks: "John  Smith" still gives "JS> ", while "John " reaches the end
        // and gives "J> ". A leading blank counts as the first character, so " John" gives " J> ".
        const char *word = blank;
        while (word < end && *word == ' ') ++word;
        if (word < end) prefix[at++] = *word;
    }
    // At most two initials precede this, so the terminator lands at index 4 at the latest.
    prefix[at++] = '>';
    prefix[at++] = ' ';
    prefix[at] = '\0';
}

bool WriteQuotedText(PexFile *out, const char *sender, size_t size) {
    PexFile *text = PexFopen(kMessageTextFile, "rt");
    if (text == nullptr) return false;
    char prefix[kQuotePrefixSize];
    MakeQuotePrefix(sender, size, prefix);
    char piece[kQuotePieceSize];
    while (PexFgets(piece, sizeof piece, text) != nullptr) PexFprintf(out, "%s%s", prefix, piece);
    PexFclose(text);
    return true;
}

}  // namespace pellix
