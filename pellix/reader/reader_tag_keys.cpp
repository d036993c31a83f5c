// reader_tag_keys.cpp - the reader's tag list commands (see reader_tag_keys.h).
#include "pellix/reader/reader_tag_keys.h"

#include "pellix/reader/tagged.h"
#include "plugin/keyinput.h"

namespace pellix {

namespace {

constexpr int kTagTextRow = 24;

}  // namespace

KeyOutcome TagShownMessage(ReaderState *state) {
    // Row 24 also holds the second footer text.
    TagMessage(state->area, state->key, kTagTextRow, TagTextEnd::kRowEnd);
    return KeyOutcome::kNextKey;
}

KeyOutcome ResetTags(ReaderState *) {
    return ResetTagList() ? KeyOutcome::kNextKey : KeyOutcome::kLeave;
}

KeyOutcome WalkTags(ReaderState *) {
    // Nested readers refill the shared text table, so this reader's window no longer matches its
    // contents; leaving avoids paging through another message's text.
    WalkTaggedMessages();
    return KeyOutcome::kLeave;
}

KeyOutcome ExportTags(ReaderState *state) {
    // The export reuses this record, so the reader leaves instead of acting on whatever message it
    // holds afterwards.
    ExportTaggedMessages(state->message);
    return KeyOutcome::kLeave;
}

KeyOutcome PrintTags(ReaderState *state) {
    if (LastKeyLocal == 0) return KeyOutcome::kNextKey;
    PrintTaggedMessages(state->message);
    return KeyOutcome::kLeave;
}

}  // namespace pellix
