// take_up.h - the new connection's side of a call taken up: once the caller has logged in, the
// call waiting for him is offered; taken, this process relays his line to it (the folder and
// messages in handover.h, the waiting side in waiting_call.h) and is no call of its own.
//
// The calls waiting for the caller are found by his user number alone, after his password (or
// the door's key) was checked; with several, the one cut off last is offered:
//
//   Your call on node 1 was cut off 3 minutes ago, in pellix.
//   Take it up where it was? [Y/n]
//
// Yes: the waiting call is handed this line's facts (door, address, charset, window, terminal)
// and one end of a socket pair, and goes on; this process gives its node back and relays. No:
// the waiting call ends as a hang-up does, and this call goes on as a new one. A call that is
// gone meanwhile is told ("That call has ended meanwhile; a new call begins.").
//
// The relay passes the keys the caller types (as this line cut them) to the call, the call's
// output to the line, a new window size, and the call's requests for a program on the line
// (ZMODEM) and for a download's link, which run on this line's backend. It ends when the call
// closes its end (goodbye, the call ended: this line is closed then) or when this line ends (the
// call is told why: a hang-up makes it wait for its caller again). The board's shutdown reaches
// both processes: the relay then passes the call's last words until it closes, for at most
// kRelayShutdownMs.
#pragma once

#include <cstdint>

#include "pexhost/call/door.h"
#include "pexhost/services/host.h"

namespace call {

inline constexpr int64_t kRelayShutdownMs = 30 * 1000;

// Offers the caller his waiting call; the relay's end when it was taken up, -1 when not (no
// call waits, he chose a new call, it was gone).
int OfferWaitingCall(services::Host &host, Door &door, int64_t call_row);

// Relays the door's line to the call at the other end of `relay_fd` until one of them ends.
void RelayLine(session::Session &session, Door &door, int relay_fd);

}  // namespace call
