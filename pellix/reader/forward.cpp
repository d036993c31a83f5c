// forward.cpp - forwarding the message in the reader (see forward.h).
#include "pellix/reader/forward.h"

#include <cstdio>

#include "pellix/shared/fields.h"
#include "pellix/shared/work_files.h"

namespace pellix {

namespace {

// PexFgets takes at most 84 characters at a time. A longer line arrives in several pieces that are
// written back to back, so the size does not change the text.
constexpr int kForwardPieceSize = 85;

// MSGTMP! with the headings, the text and the end line; false when it cannot be created.
bool WriteForwardText(const ReaderState &state) {
    PexFile *out = PexFopen(kPostTextFile, "wt");
    if (out == nullptr) return false;
    const PexMessageRecord &message = *state.message;
    const char *area_name = state.area_record->name;
    PexFprintf(out, "* Message forwarded from area %.*s by %.*s\n",
               FieldLength(state.area_record->name), area_name, FieldLength(PexUser()->name),
               PexUser()->name);
    PexFprintf(out, "* Quoting message text from %.*s to %.*s:\n\n", FieldLength(message.from),
               message.from, FieldLength(message.to), message.to);
    PexFile *text = PexFopen(kMessageTextFile, "r");
    if (text != nullptr) {
        char piece[kForwardPieceSize];
        while (PexFgets(piece, sizeof piece, text) != nullptr) PexFprintf(out, "%s", piece);
        PexFclose(text);
    }
    PexFprintf(out, "\n=== End of forwarded message ===\n\n");
    PexFclose(out);
    return true;
}

}  // namespace

KeyOutcome Forward(ReaderState *state) {
    if (!WriteForwardText(*state)) return KeyOutcome::kLeave;
    PexUserRecord *user = PexUser();
    // Saved before the selector runs, because the selector reports its choice by changing
    // current_area in this same record.
    const uint16_t read_in = user->current_area;
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, "dovepick 0");
    char data[16];
    // Built only after the selector returns: reading in area 3 and picking 12 gives "12", and
    // current_area goes back to 3 after the post.
    std::snprintf(data, sizeof data, "%d", user->current_area);
    HostMenuFunction(PEX_MENU_POST_MESSAGE, data);
    // Restored before kDisplay makes RunReader show the message again, and not before the post,
    // which runs in the picked area.
    user->current_area = read_in;
    return KeyOutcome::kDisplay;
}

}  // namespace pellix
