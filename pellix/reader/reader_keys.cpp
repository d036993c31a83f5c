// reader_keys.cpp - the reader's key table and its commands (see reader_keys.h).
//
// The table is data: one row per key, each naming its command. Commands work on the reader
// state and tell the key loop what follows (next key, the display, or the end).
#include "pellix/reader/reader_keys.h"

#include <cstdint>
#include <cstdio>

#include "pellix/shared/rules.h"
#include "pellix/reader/forward.h"
#include "pellix/reader/message_export.h"
#include "pellix/reader/reader.h"
#include "pellix/reader/reader_tag_keys.h"
#include "pellix/reader/reader_text.h"
#include "pellix/reader/reply.h"
#include "plugin/keyinput.h"

namespace pellix {

namespace {

KeyOutcome Leave(ReaderState *) { return KeyOutcome::kLeave; }

// Esc counts only from the local keyboard.
KeyOutcome LeaveFromConsole(ReaderState *) {
    return LastKeyLocal != 0 ? KeyOutcome::kLeave : KeyOutcome::kNextKey;
}

KeyOutcome PageDownKey(ReaderState *state) {
    PageDown(state->config, &state->window);
    return KeyOutcome::kNextKey;
}

KeyOutcome PageUpKey(ReaderState *state) {
    PageUp(state->config, &state->window);
    return KeyOutcome::kNextKey;
}

// Steps from the message shown in direction d (-1 previous, +1 next) to the nearest message the
// caller may see, writing one blank for each private message on the way. When the host reports
// no further message (or answers with one that does not lie ahead), the message shown before is
// shown again, so the search never loops.
KeyOutcome StepMessage(ReaderState *state, int direction) {
    if (state->mode == kReaderMarkedWalk) return KeyOutcome::kLeave;
    PexMessageRecord &message = *state->message;
    const int32_t shown_key = state->key;
    int64_t start = static_cast<int64_t>(message.number) + direction;
    for (;;) {
        const bool in_range = start >= INT32_MIN && start <= INT32_MAX;
        if (!in_range ||
            HostFirstMessage(&message, state->area, direction, static_cast<int32_t>(start)) == 0 ||
            (static_cast<int64_t>(message.number) - start) * direction < 0) {
            state->key = shown_key;
            return KeyOutcome::kDisplay;
        }
        state->key = message.key;
        if ((message.attributes & PEX_MSG_PRIVATE) != 0) HostPrintf(" ");
        if (MessageVisible(message)) return KeyOutcome::kDisplay;
        start = static_cast<int64_t>(message.number) + direction;
    }
}

KeyOutcome PreviousMessage(ReaderState *state) { return StepMessage(state, -1); }
KeyOutcome NextMessage(ReaderState *state) { return StepMessage(state, +1); }

// Without the delete right nothing is deleted and the screen stays cleared.
KeyOutcome DeleteMessage(ReaderState *state) {
    HostPrintf("\x1b[0m");
    ClearScreen();
    if (!state->delete_right) return KeyOutcome::kNextKey;
    HostDeleteMessage(state->message);
    return KeyOutcome::kLeave;
}

// The host's post function in the caller's current area.
KeyOutcome NewMessage(ReaderState *) {
    char data[16];
    std::snprintf(data, sizeof data, "%d", PexUser()->current_area);
    HostMenuFunction(PEX_MENU_POST_MESSAGE, data);
    return KeyOutcome::kLeave;
}

KeyOutcome UploadMessages(ReaderState *) {
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, PEX_RUN_UPLOAD_MESSAGE);
    return KeyOutcome::kLeave;
}

KeyOutcome SearchMessages(ReaderState *) {
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, "__SEARCH");
    return KeyOutcome::kLeave;
}

KeyOutcome RunQwk(ReaderState *) {
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, PEX_RUN_OFFLINE_MAIL);
    return KeyOutcome::kLeave;
}

KeyOutcome ReplyToSender(ReaderState *state) { return Reply(state, ReplyKey::Blank); }
KeyOutcome ReplyInOtherArea(ReaderState *state) { return Reply(state, ReplyKey::OtherArea); }
KeyOutcome ReplyToAddressee(ReaderState *state) { return Reply(state, ReplyKey::Addressee); }

KeyOutcome ShowHelp(ReaderState *) {
    HostMenuFunction(PEX_MENU_SHOW_SCREEN, "__MLHELP");
    return KeyOutcome::kLeave;
}

struct KeyBinding {
    int key;
    KeyOutcome (*command)(ReaderState *);
};

constexpr KeyBinding kKeyTable[] = {
    {KEY_DOWN, PageDownKey},
    {KEY_UP, PageUpKey},
    {KEY_LEFT, PreviousMessage},
    {'<', PreviousMessage},
    {KEY_RIGHT, NextMessage},
    {'>', NextMessage},
    {KEY_DEL, DeleteMessage},
    {'i', NewMessage},
    {'I', NewMessage},
    {'0', NewMessage},
    {'u', UploadMessages},
    {'U', UploadMessages},
    {'s', SearchMessages},
    {'S', SearchMessages},
    {'@', RunQwk},
    {';', RunQwk},
    {'?', ShowHelp},
    {'-', Leave},
    {'q', Leave},
    {'Q', Leave},
    {KEY_ENTER, Leave},
    {KEY_LINE_FEED, Leave},
    {KEY_END, Leave},
    {'1', Leave},
    {'/', Leave},
    {'!', Leave},
    {'*', Leave},
    {'.', Leave},
    {KEY_ESC, LeaveFromConsole},
    {' ', ReplyToSender},
    {'n', ReplyInOtherArea},
    {'N', ReplyInOtherArea},
    {'o', ReplyToAddressee},
    {'O', ReplyToAddressee},
    {'f', Forward},
    {'F', Forward},
    {'x', ExportMessage},
    {'X', ExportMessage},
    {'$', TagShownMessage},
    {'r', ResetTags},
    {'R', ResetTags},
    {'m', WalkTags},
    {'M', WalkTags},
    {'l', ExportTags},
    {'L', ExportTags},
    {'p', PrintTags},
    {'P', PrintTags},
};

}  // namespace

KeyOutcome RunReaderKey(ReaderState *state, int key) {
    for (const KeyBinding &binding : kKeyTable) {
        if (binding.key == key) return binding.command(state);
    }
    return KeyOutcome::kNextKey;
}

}  // namespace pellix
