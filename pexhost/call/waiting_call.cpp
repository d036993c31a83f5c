// waiting_call.cpp - a call that waits for its caller, and is taken up or ends (see
// waiting_call.h).
#include "pexhost/call/waiting_call.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pexhost/call/caller.h"
#include "pexhost/call/host_setup.h"
#include "pexhost/config/call_log.h"
#include "pexhost/session/interrupts.h"
#include "pexhost/session/steady_ms.h"

namespace call {
namespace {

// Holds a call in its process after its line is lost, until the caller comes back for it or the
// wait ends. Start hooks the keeper into the session, which then calls Hold when the line is gone.
// Hold listens on a socket and gives each connection to Answer; there TakeUp may put the session
// on the new line, while other ends of the wait go through EndWaiting. The callers' log follows
// along: call_row_ changes to the new connection's row on a take-up, and cut_off_ and
// ended_waiting_ tell EndCallRow how a call that ended waiting is entered.
constexpr int kColumnsNeeded = 80;
constexpr int kRowsNeeded = 24;
constexpr const char *kWaitingHow = "cut off, waiting";

}  // namespace

// The host, setup, door and node lock are kept as references, so they must outlive the keeper.
LineKeeper::LineKeeper(services::Host &host, const CallSetup &setup, Door &door,
                       session::NodeLock &node_lock, int64_t call_row)
    : host_(host),
      setup_(setup),
      door_(door),
      node_lock_(node_lock),
      call_row_(call_row),
      from_(door.origin()) {}

// The session holds a bare pointer to the keeper, which has to be taken back before the keeper is
// gone.
LineKeeper::~LineKeeper() { Stop(); }

// The session's hold, as a plain function over its context.
void LineKeeper::HoldThunk(void *context, session::Session &) {
    static_cast<LineKeeper *>(context)->Hold();
}

void LineKeeper::Start() {
    // Askers are matched by user number, so a caller without one could not be recognised when he
    // comes back.
    if (host_.system->serve.resume_minutes <= 0 || host_.user.user_id == 0) return;
    host_.session->hold = HoldThunk;
    host_.session->hold_context = this;
}

void LineKeeper::Stop() {
    session::Session &session = *host_.session;
    // Makes a second Stop, such as the destructor's after an explicit one, do nothing, and
    // likewise a Stop when Start did not hook in.
    if (session.hold_context != this) return;
    session.hold = nullptr;
    session.hold_context = nullptr;
    // The line was lost but no hold has dealt with it yet, and none will now, so the loss becomes
    // a plain hang-up.
    if (session.line_lost) {
        session.line_lost = false;
        session.carrier = false;
        session::RequestEnd(session, "hangup");
    }
}

// Ends the callers' log row `row` at `ended` with `how`; a failure is logged.
void LineKeeper::EndRow(int64_t row, int64_t ended, const std::string &how) {
    // Row 0 means that the call has no row in the log.
    if (row == 0) return;
    std::string error;
    // The store is opened for this one write and closed again on return, so it is not kept open
    // through a long wait. *error* has the reason whichever of the two steps failed.
    std::optional<config::UserStore> store = OpenUserStore(*host_.system, &error);
    if (!store || !config::EndCall(store->database(), row, ended, how, &error)) {
        services::LogLine(host_, 0, "The call's end is not in the callers' log: " + error);
    }
}

void LineKeeper::EndCallRow(bool logged_in) {
    if (ended_waiting_.empty()) {
        // The qualifier is needed: the bare name would find this member and not the free function.
        call::EndCallRow(host_, call_row_, logged_in);
    } else {
        // The row ends when the line was lost, not now, so the minutes spent waiting do not count
        // as time on the line.
        EndRow(call_row_, cut_off_, "cut off, " + ended_waiting_);
    }
}

void LineKeeper::Close() {
    session::Session &session = *host_.session;
    if (line_) line_->Close(session);
    door_.Close(session);
}

// The node's lock line with until when the call waits (0: it does not).
void LineKeeper::DescribeWaiting(int64_t until) {
    // Starts from the present description, so that the other fields of the lock's line stay as
    // they are.
    session::NodeCall call = node_lock_.call();
    call.waiting_until = until;
    node_lock_.Describe(call);
}

// The call goes on on the new line.
void LineKeeper::TakeUp(const Request &facts, int relay_fd, int64_t clock_ms, int64_t waited_ms) {
    session::Session &session = *host_.session;
    // The new line takes over relay_fd and goes on from clock_ms. When the call was taken up
    // before, this destroys the earlier HandedLine, to which session.backend points until the next
    // line, so nothing that uses the backend may come in between.
    line_ = std::make_unique<HandedLine>(relay_fd, facts, clock_ms);
    session.backend = line_.get();
    session.carrier = true;
    session.output.cp437 = facts.cp437 != 0;
    // An unknown size (0 or less) is taken to fit. 80 by 24 fits; 79 by 24 or 80 by 23 does not,
    // and then screen changes are off even if the setup has them on.
    const bool fits = facts.columns <= 0 ||
                      (facts.columns >= kColumnsNeeded && facts.rows >= kRowsNeeded);
    session.line.TakeUp(LineFor(*host_.system, true, fits && setup_.screen_changes,
                                setup_.line_speed));
    // Added and not set, because a run can be held more than once when the line is lost again.
    for (services::Run *run : host_.runs) run->held_ms += waited_ms;
    const std::string door = TextOf(facts.door);
    const std::string address = TextOf(facts.address);
    const std::string origin = TextOf(facts.origin);
    services::LogLine(host_, 0,
                      "The call is taken up by the " + door + " door" +
                          (address.empty() ? "" : " from " + address) + " (" +
                          TextOf(facts.describe) + "), " +
                          MinutesText(session.backend->Seconds() - cut_off_) +
                          " after its line was lost");
    // The old row has to be finished first: the next statement replaces its number by that of the
    // new connection's row.
    EndRow(call_row_, cut_off_, "cut off, taken up by " + origin);
    call_row_ = facts.call_row;
    std::string error;
    std::optional<config::UserStore> store = OpenUserStore(*host_.system, &error);
    // The new row was begun by the relaying process; it is moved to this node and process, where
    // the call really runs.
    if (call_row_ != 0 && (!store || !config::MoveCall(store->database(), call_row_,
                                                       host_.node, getpid(), &error))) {
        services::LogLine(host_, 0, "The taken-up call is not in the callers' log: " + error);
    }
    from_ = origin;
    session::NodeCall call = node_lock_.call();
    call.from = origin;
    call.waiting_until = 0;
    node_lock_.Describe(call);
}

// Answers one asker on the waiting socket.
LineKeeper::Outcome LineKeeper::Answer(int fd, int64_t clock_ms, int64_t waited_ms) {
    Request request{};
    int passed = -1;
    // Nothing is read from a peer that PeerIsHost turns down. A descriptor sent along arrives in
    // passed and is this function's to close or hand on.
    const ssize_t got = PeerIsHost(fd) ? ReceiveMessage(fd, &request, sizeof request,
                                                        kHandoverAnswerMs, &passed)
                                       : -1;
    const auto user = static_cast<int32_t>(host_.user.user_id);
    // No reply is sent to such a message; the connection is just closed by Hold, and the wait goes
    // on.
    if (got != static_cast<ssize_t>(sizeof request) || request.magic != kHandoverMagic) {
        if (passed >= 0) close(passed);
        return Outcome::None;
    }
    Reply reply{};
    reply.magic = kHandoverMagic;
    reply.node = host_.node;
    reply.user_id = user;
    reply.cut_off = cut_off_;
    PutText(reply.plugin, node_lock_.call().plugin);
    Outcome outcome = Outcome::None;
    // The facts are given for any user number, but only the call's own caller may end it or take
    // it up.
    const bool callers = request.user_id == user;
    switch (static_cast<Ask>(request.ask)) {
        case Ask::Facts:
            reply.answer = static_cast<uint8_t>(Answer::Facts);
            break;
        case Ask::End:
            reply.answer = static_cast<uint8_t>(callers ? Answer::Ended : Answer::Refused);
            if (callers) outcome = Outcome::NewCall;
            break;
        case Ask::Take:
            // A take-up without a descriptor is refused, since the call would have no line to go
            // on with.
            reply.answer = static_cast<uint8_t>(callers && passed >= 0 ? Answer::Taken
                                                                        : Answer::Refused);
            if (callers && passed >= 0) {
                TakeUp(request, passed, clock_ms, waited_ms);
                // The descriptor belongs to line_ now; -1 keeps the close below from shutting the
                // new line.
                passed = -1;
                outcome = Outcome::TakenUp;
            }
            break;
        default:
            reply.answer = static_cast<uint8_t>(Answer::Refused);
            break;
    }
    if (passed >= 0) close(passed);
    // Sent after the switch, so when the asker reads Taken the session is already on its line.
    SendMessage(fd, &reply, sizeof reply);
    return outcome;
}

// The call ends while it waits, as a hang-up does (the board's shutdown as such).
void LineKeeper::EndWaiting(const std::string &why) {
    session::Session &session = *host_.session;
    session.carrier = false;
    // The text is compared with the very words Hold sets; changing them in one place only would
    // turn a shutdown into a hang-up.
    session::RequestEnd(session, why == "the board shut down" ? "shutdown" : "hangup");
    ended_waiting_ = why;
    services::LogLine(host_, 0, "The call waiting for its caller ends: " + why);
    DescribeWaiting(0);
}

// The line is lost: the call listens for its caller until the time is up, and ends or goes on.
void LineKeeper::Hold() {
    session::Session &session = *host_.session;
    const config::System &system = *host_.system;
    // Read before the backend is replaced; the log rows, the lock's line and the caller's question
    // all count from this moment.
    cut_off_ = session.backend->Seconds();
    const int minutes = system.serve.resume_minutes;
    std::string error, name;
    const int folder = OpenWaitingFolder(system.root, true, &error);
    const int listening =
        folder < 0 ? -1
                   : ListenForCaller(folder, static_cast<int>(host_.user.user_id), host_.node,
                                     &name, &error);
    // The folder may be open although listening failed, hence its own close. ended_waiting_ stays
    // empty here, so EndCallRow enters the call in the ordinary way.
    if (listening < 0) {
        if (folder >= 0) close(folder);
        services::LogLine(host_, 0, "The line was lost (" + from_ +
                                        "); the call cannot wait for its caller: " + error);
        session.carrier = false;
        session::RequestEnd(session, "hangup");
        return;
    }
    // The call's clock is read once, before the wait, and handed to the new line, so that the wait
    // costs the caller no time.
    const int64_t clock_ms = session.backend->Milliseconds();
    const int64_t start = session::SteadyMs();
    // Counted on the steady clock, so setting the system's time neither shortens nor stretches the
    // wait: 15 minutes are 900000 ms.
    const int64_t deadline = start + int64_t{minutes} * 60 * 1000;
    services::LogLine(host_, 0, "The line was lost (" + from_ + "): the call waits up to " +
                                    MinutesText(int64_t{minutes} * 60) + " for its caller");
    // Entered before the wait starts, so the log shows the cut-off meanwhile; the text is replaced
    // once it is known how the wait ended.
    EndRow(call_row_, cut_off_, kWaitingHow);
    DescribeWaiting(cut_off_ + int64_t{minutes} * 60);
    std::string ended;
    // A take-up leaves through the loop's condition with `ended` empty; the breaks set it. Refused
    // or broken requests give None, and the wait goes on with only the time that is left.
    for (Outcome outcome = Outcome::None; outcome != Outcome::TakenUp;) {
        const int64_t left = deadline - session::SteadyMs();
        if (left <= 0) {
            ended = "not taken up within " + MinutesText(int64_t{minutes} * 60);
            break;
        }
        pollfd fds[2] = {{listening, POLLIN, 0}, {session::InterruptFd(), POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            ended = std::string("the wait failed: ") + std::strerror(errno);
            break;
        }
        // A signal can show as a failed poll or as a readable interrupt descriptor; both are
        // looked into the same way.
        if (ready < 0 || fds[1].revents != 0) {
            // A hang-up's signal is the lost line's: only an interruption ends the wait.
            bool hung_up = false;
            if (session::DrainInterrupts(nullptr, &hung_up) || session::Interruptions() > 0) {
                ended = "the board shut down";
                break;
            }
            continue;
        }
        // The poll ran out of time; the next round finds nothing left and ends the wait.
        if (fds[0].revents == 0) continue;
        const int asker = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        // The asker may have gone again before it was accepted, which is no reason to stop
        // waiting.
        if (asker < 0) continue;
        outcome = Answer(asker, clock_ms, session::SteadyMs() - start);
        close(asker);
        if (outcome == Outcome::NewCall) {
            ended = "the caller chose a new call";
            break;
        }
    }
    // The socket goes before the folder's descriptor, through which it is removed, and before
    // EndWaiting, so that no new asker finds a call that is ending.
    RemoveSocket(folder, name);
    close(listening);
    close(folder);
    if (!ended.empty()) EndWaiting(ended);
}

}  // namespace call
