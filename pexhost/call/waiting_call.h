// waiting_call.h - a call whose line is lost after the login waits for its caller: it keeps its
// node, its plug-ins' state and its caller's screen model for the system's resume_minutes,
// and goes on on the line he takes it up from (take_up.h; the folder and messages in
// handover.h).
//
// Once the caller has logged in, the keeper is the session's hold (session.h): a backend that
// loses its line says so, and at the plug-in's (or the host's own) next wait for a key the hold
// takes over there, so that no plug-in runs on and the call's clock stands still (the backend
// that takes over goes on from the clock as it stood, and each plug-in run's own clock leaves
// the wait out, services::Run::held_ms). While it waits:
//   - its socket is in the waiting folder under the caller's number and the node;
//   - the node's lock says until when it waits (`pexhost who`: cut off, the minutes left);
//   - the system log says when the line was lost, and the callers' log row ends there
//     ("cut off, waiting").
// Then one of:
//   - the caller takes it up (Ask::Take): the relay's end becomes the session's backend
//     (handed_line.h), with the new line's charset and window; the line output keeps its
//     screen model and draws the whole screen at its next flush; keys typed on the new line
//     follow. The log says by which door and from where; the old row says "cut off, taken up
//     by DOOR ADDRESS", and the new connection's row (moved to this node and process) goes on.
//   - the caller chose a new call (Ask::End), the time is up, or the board shuts down: the call
//     ends as a hang-up does (carrier lost; a draft kept in unsaved/; the board's shutdown as
//     such), logged, its row "cut off, a new call instead", "cut off, not taken up" or "cut
//     off, the board shut down".
// A line lost again on a taken-up call waits again, for the whole time once more. A system with
// resume_minutes 0, a caller the store does not hold (the sysop of a store without him) and a
// waiting folder that is not the host's alone end the call at once, as a hang-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pexhost/call/call.h"
#include "pexhost/call/handed_line.h"
#include "pexhost/services/host.h"
#include "pexhost/session/node_lock.h"

namespace call {

class LineKeeper {
public:
    LineKeeper(services::Host &host, const CallSetup &setup, Door &door,
               session::NodeLock &node_lock, int64_t call_row);
    ~LineKeeper();
    LineKeeper(const LineKeeper &) = delete;
    LineKeeper &operator=(const LineKeeper &) = delete;

    // Keeps the call for its caller from now on, when the system keeps dropped calls.
    void Start();
    // Keeps it no longer (the call is ending): a line lost meanwhile is carrier lost.
    void Stop();
    // The callers' log row the call ends on (the taken-up connection's, once it is taken up),
    // ended with how the call ended.
    void EndCallRow(bool logged_in);
    // Sends what is left and closes the line the call is on now, and the door.
    void Close();

private:
    enum class Outcome { None, TakenUp, NewCall };

    static void HoldThunk(void *context, session::Session &session);
    void Hold();
    Outcome Answer(int fd, int64_t clock_ms, int64_t waited_ms);
    void TakeUp(const Request &facts, int relay_fd, int64_t clock_ms, int64_t waited_ms);
    void EndWaiting(const std::string &why);
    void DescribeWaiting(int64_t until);
    void EndRow(int64_t row, int64_t ended, const std::string &how);

    services::Host &host_;
    const CallSetup &setup_;
    Door &door_;
    session::NodeLock &node_lock_;
    int64_t call_row_;
    std::string from_;  // where the line the call is on comes from, for the log
    std::unique_ptr<HandedLine> line_;  // the line it was taken up on; null: the door's
    int64_t cut_off_ = 0;               // when the line was lost last, Unix seconds
    std::string ended_waiting_;  // how it ended while it waited ("not taken up"); empty: not
};

}  // namespace call
