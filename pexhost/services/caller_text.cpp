// caller_text.cpp - the display text through the safe-terminal filter, from any offset (see
// caller_text.h).
#include "pexhost/services/caller_text.h"

#include <algorithm>
#include <cstring>

namespace services {
namespace {

// The reader back at the text's beginning.
void Rewind(CallerText &t) {
    msgbase::RewindText(&t.display);
    t.filter = terminal::SafeTextStream{};
    t.shown = 0;
    t.held.clear();
    t.held_from = 0;
    t.finished = false;
}

// Hands on what it can of `bytes` from the reader's place: passed over up to `offset`, then
// copied into out; how many bytes it took.
size_t Take(CallerText &t, std::string_view bytes, uint64_t offset, char *out, size_t room,
            size_t *placed) {
    size_t take;
    if (t.shown < offset) {
        take = static_cast<size_t>(std::min<uint64_t>(bytes.size(), offset - t.shown));
    } else {
        take = std::min(bytes.size(), room - *placed);
        std::memcpy(out + *placed, bytes.data(), take);
        *placed += take;
    }
    t.shown += take;
    return take;
}

}  // namespace

void StartCallerText(const msgbase::Message &message, CallerText *text) {
    msgbase::StartText(message, &text->display);
    Rewind(*text);
}

msgbase::Status ReadCallerText(msgbase::Base &base, CallerText *text, uint64_t offset, char *out,
                               size_t room, size_t *placed) {
    CallerText &t = *text;
    *placed = 0;
    if (offset < t.shown) Rewind(t);
    while (*placed < room) {
        const std::string_view held = std::string_view(t.held).substr(t.held_from);
        if (!held.empty()) {
            t.held_from += Take(t, held, offset, out, room, placed);
            continue;
        }
        t.held.clear();
        t.held_from = 0;
        if (t.finished) break;
        std::string_view piece;
        if (const msgbase::Status s = msgbase::NextTextPiece(base, &t.display, &piece);
            s != msgbase::Status::Ok) {
            return s;
        }
        if (piece.empty()) {
            t.finished = true;
            t.filter.EndText();
        } else if (t.filter.Idle() && terminal::PassesWhole(piece)) {
            // The filter keeps it as it is: handed on from where it lies, the rest held (the
            // piece is good only until the base is read again).
            const size_t took = Take(t, piece, offset, out, room, placed);
            t.held.assign(piece.substr(took));
        } else {
            t.filter.Feed(piece, &t.held);
        }
    }
    return msgbase::Status::Ok;
}

}  // namespace services
