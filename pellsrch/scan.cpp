// scan.cpp - the search loop (see scan.h).
//
// A message's text is read in pieces of the 4000-byte buffer, so a hit is found anywhere in a
// text of any length: each piece after the first keeps the last (search text length - 1) bytes
// of the piece before at its front, so a hit across two pieces lies whole in the second. The
// header line is "%s %s %s" of sender, addressee and subject, one text. A message counts once
// even when its text and its header both hold the search text.
//
// The spinner turns once for every message examined. Its two bytes a turn do not reach a slow
// line one by one: a remote caller's line carries what changed on his screen at each flush (the
// host's line output, with its screen changes), so 100,000 turns cost him a few bytes.
#include "pellsrch/scan.h"

#include <algorithm>
#include <cstring>

#include "pellix/shared/rules.h"
#include "pellsrch/screens.h"

namespace pellsrch {

namespace {

constexpr char kSpinner[4] = {'|', '\\', '-', '/'};
// Sender, addressee and subject of a message record (each at most its field less the
// terminator) and the two blanks between them.
constexpr size_t kHeaderLineSize = 35 + 1 + 35 + 1 + 65;

void TurnSpinner(SearchState &search) {
    HostPutChar(8);
    HostPutChar(kSpinner[search.spinner]);
    search.spinner = (search.spinner + 1) % 4;
}

// The message's text holds the search text somewhere.
bool TextHolds(SearchState &search) {
    const size_t keep = search.search.length - 1;
    size_t held = 0;  // bytes of the piece before, at the buffer's front
    int64_t offset = 0;
    for (;;) {
        const int room = kTextBufferSize - static_cast<int>(held);
        const int got = HostReadMessageTextAt(search.message, offset, search.text + held, room);
        if (got <= 0) return false;
        const size_t length = held + static_cast<size_t>(got);
        if (Holds(search.search, search.text, length)) return true;
        if (got < room - 1) return false;  // the text ended in this piece
        offset += got;
        held = std::min(keep, length);
        std::memmove(search.text, search.text + length - held, held);
    }
}

// Appends a record's text field (terminated within its size) to the line at *used.
template <size_t N>
void AppendField(char *line, size_t *used, const char (&field)[N]) {
    const size_t length = strnlen(field, N - 1);
    std::memcpy(line + *used, field, length);
    *used += length;
}

// The header line "%s %s %s" of sender, addressee and subject holds the search text.
bool HeaderHolds(const SearchState &search) {
    const PexMessageRecord &m = *search.message;
    char line[kHeaderLineSize];
    size_t used = 0;
    AppendField(line, &used, m.from);
    line[used++] = ' ';
    AppendField(line, &used, m.to);
    line[used++] = ' ';
    AppendField(line, &used, m.subject);
    return Holds(search.search, line, used);
}

bool MessageHolds(SearchState &search) {
    if (search.text_and_header && TextHolds(search)) return true;
    return HeaderHolds(search);
}

}  // namespace

void SearchArea(SearchState &search) {
    bool found = HostFirstMessage(search.message, search.area, PEX_DIR_FORWARD, 1) != 0;
    char path[pellix::kPathSize];
    pellix::TagListPath(path, sizeof path);
    search.tag_list = OpenOrEnd(path, "at");
    search.hits = 0;
    while (found) {
        TurnSpinner(search);
        if (pellix::MessageVisible(*search.message) && MessageHolds(search)) {
            pellix::WriteTagEntry(search.tag_list, search.area, search.message->key);
            ++search.hits;
        }
        found = HostNextMessage(search.message, search.area, PEX_DIR_FORWARD) != 0;
    }
    PexFclose(search.tag_list);
    search.tag_list = nullptr;
}

}  // namespace pellsrch
