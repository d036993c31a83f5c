// keys.h - the caller's keys at the host's own screens (the area index), from either side.
//
// A host screen runs while no plug-in is loaded, so no plug-in's key hook takes the local
// keyboard's cursor keys: while a ScreenKeys lives, the host takes them itself (through the
// session's key offer, in the order they were typed). Remote keys arrive whole from the line
// with the PC key code the terminal's key table gives them, so a cursor or paging key from the
// line is the same key as from the keyboard, PgUp, PgDn, Home and End too (keys the plug-ins
// never see). A bare LF is Enter. A screen waiting past the prompts' inactivity limit ends the
// call, as the host's other prompts do.
#pragma once

#include <deque>

#include "pexhost/services/host.h"
#include "pexhost/terminal/keys.h"

namespace board {

class ScreenKeys {
public:
    explicit ScreenKeys(services::Host &host);
    ~ScreenKeys();
    ScreenKeys(const ScreenKeys &) = delete;
    ScreenKeys &operator=(const ScreenKeys &) = delete;

    // The next key as a PC key code (abi/pc_keys.h); -1 when the call ends.
    int Wait();

private:
    static bool Offer(void *context, int pc_key);

    services::Host &host_;
    session::KeyOffer old_offer_;
    void *old_context_;
    std::deque<int> taken_;  // local extended keys, in order
};

}  // namespace board
