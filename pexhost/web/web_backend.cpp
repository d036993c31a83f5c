// web_backend.cpp - a web caller's WebSocket as the session's line (see web_backend.h).
#include "pexhost/web/web_backend.h"

#include <unistd.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <chrono>
#include <ctime>
#include <optional>

#include "abi/pex_abi.h"
#include "pexhost/session/interrupts.h"
#include "pexhost/session/steady_ms.h"
#include "pexhost/session/telnet_backend.h"
#include "pexhost/web/channel.h"
#include "pexhost/web/limits.h"
#include "pexhost/web/tickets.h"

namespace web {
namespace {

// Carries one web call over its WebSocket without a thread of its own: the connection's handlers
// run only while the host is inside Start's successors Wait, TakeInput, Flush or Stop, which drive
// the io_context by hand. Input goes from the socket into State::held and from there, as the queue
// has room, through line_ into the session's queue. Output gathers in State::out and leaves as one
// message that is written to its end before the call returns. Gone is where a broken or closed
// connection turns into a dropped carrier and a request to end. Start must come before the rest,
// and Stop ends the call.
constexpr size_t kFlushAtBytes = 16 * 1024;
// A caller who takes nothing while the host shuts down is not waited for long.
constexpr int64_t kStalledWriteAtEndMs = 2000;
constexpr int64_t kCloseMs = 1000;

}  // namespace

struct WebBackend::State {
    std::shared_ptr<Channel> channel;
    std::string origin;
    session::Session *session = nullptr;
    std::optional<asio::posix::stream_descriptor> signals;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    beast::flat_buffer incoming;
    std::string held;     // bytes of a message not fed to the line yet
    std::string out;      // output collected
    std::string sending;  // the message being written
    uint64_t charged = 0;  // the bytes read from the connection that the allowance was charged
    bool reading = false;
    bool writing = false;
    bool closed = false;
    bool started = false;

    WebSocket &ws() { return *channel->ws; }
};

WebBackend::WebBackend(Upgraded upgraded, std::filesystem::path ticket_dir, std::string address)
    : state_(std::make_unique<State>()),
      ticket_dir_(std::move(ticket_dir)),
      address_(std::move(address)),
      start_ms_(session::SteadyMs()) {
    state_->channel = std::move(upgraded.channel);
    state_->origin = std::move(upgraded.origin);
    state_->work.emplace(state_->channel->io.get_executor());
    state_->ws().binary(true);
}

WebBackend::~WebBackend() {
    // Stop clears started, so the handlers are removed here only when a started call was never
    // stopped, and not twice.
    if (state_->started) session::RemoveInterrupts();
}

void WebBackend::Start(session::Session &session) {
    State &st = *state_;
    st.session = &session;
    if (!st.started) {
        st.started = true;
        session::InstallInterrupts();
    }
    if (const int fd = session::InterruptFd(); fd >= 0 && !st.signals) {
        st.signals.emplace(st.channel->io, ::dup(fd));
        ArmSignals();
    }
    // What the connection brought before the WebSocket (the page's requests) is no call's.
    st.charged = Reads();
    ArmRead(session);
}

// Waits for the interrupt pipe's mark (the server shutting down) among the connection's
// handlers.
void WebBackend::ArmSignals() {
    state_->signals->async_wait(asio::posix::descriptor_base::wait_read,
                                [this](beast::error_code failure) {
                                    // Closing the descriptor in Stop ends the wait with an error,
                                    // and returning here without arming again ends the chain.
                                    if (failure) return;
                                    const bool any = session::DrainInterrupts();
                                    if (any || session::Interruptions() > 0) {
                                        session::RequestEnd(*state_->session, "shutdown");
                                    }
                                    // A wait reports once, so the next one has to be asked for.
                                    ArmSignals();
                                });
}

void WebBackend::Stop(session::Session &session) {
    State &st = *state_;
    // The last output must go before the close, while the socket can still carry it. If the caller
    // is gone already, Flush does nothing.
    Flush(session);
    for (const std::string &id : tickets_) RemoveTicket(ticket_dir_, id);
    tickets_.clear();
    NoticeClosing();
    if (!st.closed) {
        bool closing = true;
        st.ws().async_close(websocket::close_code::normal,
                            [&closing](beast::error_code) { closing = false; });
        // A peer that does not answer the close frame can hold up the end of the call for about a
        // second; after that the socket is closed regardless.
        const int64_t deadline = Milliseconds() + kCloseMs;
        while (closing && Milliseconds() < deadline) RunOnce(deadline);
        st.closed = true;
    }
    beast::error_code ignored;
    beast::get_lowest_layer(st.ws()).socket().close(ignored);
    if (st.signals) st.signals->close(ignored);
    st.work.reset();
    if (st.started) {
        st.started = false;
        session::RemoveInterrupts();
    }
}

// Runs at most one handler, so that the caller can look at its own condition again after each.
// With until_ms 5000 at 4700 it waits up to 300 ms; at 5000 or later it takes a handler that is
// ready, if there is one, and does not wait.
void WebBackend::RunOnce(int64_t until_ms) {
    asio::io_context &io = state_->channel->io;
    // A stopped io_context runs nothing until it is restarted.
    if (io.stopped()) io.restart();
    const int64_t remaining = until_ms - Milliseconds();
    if (remaining <= 0) {
        io.poll_one();
    } else {
        io.run_one_for(std::chrono::milliseconds(remaining));
    }
    NoticeClosing();
}

// The WebSocket stops being open once a close frame came or the board had to send one (a
// frame too large, a protocol fault): the caller is gone then. The socket is closed at once,
// so that no one waits for a peer that keeps its connection open after the close.
void WebBackend::NoticeClosing() {
    State &st = *state_;
    if (!st.closed && st.session != nullptr && !st.ws().is_open()) Gone(*st.session);
}

// May be called more than once for the same call: the socket is closed the first time only.
// Closing it makes the pending operations finish with errors, and their handlers may come here
// again.
void WebBackend::Gone(session::Session &session) {
    State &st = *state_;
    if (!st.closed) {
        st.closed = true;
        beast::error_code ignored;
        beast::get_lowest_layer(st.ws()).socket().close(ignored);
    }
    st.out.clear();
    session.carrier = false;
    session::RequestEnd(session, "hangup");
}

void WebBackend::ArmRead(session::Session &session) {
    State &st = *state_;
    if (st.reading || st.closed || !st.held.empty()) return;
    st.reading = true;
    st.ws().async_read(st.incoming, [this, &session](beast::error_code failure, std::size_t) {
        State &state = *state_;
        state.reading = false;
        if (failure) {
            Gone(session);
            return;
        }
        state.held += beast::buffers_to_string(state.incoming.data());
        state.incoming.consume(state.incoming.size());
        ChargeReads(session);
    });
}

uint64_t WebBackend::Reads() const {
    return beast::get_lowest_layer(state_->ws()).rate_policy().read();
}

// Charges the flood allowance with every byte read from the connection since the last charge:
// frame heads, control frames and frames without payload cost what they are, as payloads do.
void WebBackend::ChargeReads(session::Session &session) {
    State &st = *state_;
    const uint64_t read = Reads();
    if (read <= st.charged) return;
    line_.Charge(session, static_cast<size_t>(read - st.charged), Milliseconds());
    st.charged = read;
}

// Runs the handlers that are ready, one at a time, charging what each read: a peer that sends
// without pause (empty frames, say) is stopped by the flood allowance, not run for ever.
void WebBackend::PollReady(session::Session &session) {
    asio::io_context &io = state_->channel->io;
    if (io.stopped()) io.restart();
    while (!session.end_requested && io.poll_one() > 0) ChargeReads(session);
    ChargeReads(session);
}

// Feeds the line no more of the held message than the input queue has room for: each byte is
// at most one key.
void WebBackend::FeedHeld(session::Session &session) {
    State &st = *state_;
    const size_t feed = std::min(st.held.size(), session::InputRoom(session));
    if (feed == 0) return;
    line_.FeedCharged(session, std::string_view(st.held).substr(0, feed), Milliseconds());
    st.held.erase(0, feed);
}

// Writes one message and returns when its handler has run, serving reads and the shutdown signal
// meanwhile. False means that the connection is closed, before or during the write.
bool WebBackend::SendMessage(session::Session &session, bool text, std::string bytes) {
    State &st = *state_;
    if (st.closed) return false;
    st.sending = std::move(bytes);
    // Binary screens and text commands share the stream, so the kind is set anew for each message.
    st.ws().text(text);
    st.writing = true;
    st.ws().async_write(asio::buffer(st.sending),
                        [this, &session](beast::error_code failure, std::size_t) {
                            state_->writing = false;
                            if (failure) Gone(session);
                        });
    const int64_t started = Milliseconds();
    while (st.writing) {
        // Chosen anew in each round: when the end is requested during a write, the limit becomes
        // 2000 ms at once, and a write already 2500 ms old is given up.
        const int64_t limit =
            session.end_requested ? kStalledWriteAtEndMs : session::kStalledWriteMs;
        // Gone does not leave the loop. The write's handler must still run, with the error the
        // closed socket gives it, before sending may be reused.
        if (Milliseconds() - started >= limit) Gone(session);
        RunOnce(started + limit);
    }
    return !st.closed;
}

bool WebBackend::Flush(session::Session &session) {
    State &st = *state_;
    if (st.closed) return false;
    if (st.out.empty()) return true;
    std::string bytes;
    bytes.swap(st.out);
    return SendMessage(session, false, std::move(bytes));
}

void WebBackend::Write(session::Session &session, std::string_view bytes) {
    State &st = *state_;
    if (st.closed) return;
    st.out.append(bytes);
    // The limit is looked at after appending, so a message can be larger: 16000 bytes collected
    // and 1000 more go out as one message of 17000.
    if (st.out.size() >= kFlushAtBytes) Flush(session);
}

void WebBackend::TakeInput(session::Session &session) {
    Flush(session);
    if (session.offering > 0) return;
    PollReady(session);
    NoticeClosing();
    FeedHeld(session);
    ArmRead(session);
    PollReady(session);
    NoticeClosing();
    FeedHeld(session);
    if (session::InputRoom(session) > 0) line_.FlushIfQuiet(session, Milliseconds());
}

void WebBackend::Pause(session::Session &session, int64_t ms) {
    Flush(session);
    Backend::Pause(session, ms);
}

void WebBackend::Wait(session::Session &session, int64_t ms) {
    Flush(session);
    FeedHeld(session);
    ArmRead(session);
    const int64_t deadline = Milliseconds() + ms;
    for (;;) {
        if (session.end_requested || !session.queue.empty() || state_->closed) return;
        const int64_t now = Milliseconds();
        if (now >= deadline) return;
        int64_t until = deadline;
        if (const int64_t due = line_.QuietDeadline(); due >= 0) {
            until = std::min(until, std::max(due, now));
        }
        RunOnce(until);
        ChargeReads(session);
        FeedHeld(session);
        ArmRead(session);
        if (!session.queue.empty()) return;
        if (session::InputRoom(session) > 0 && line_.FlushIfQuiet(session, Milliseconds())) {
            return;
        }
    }
}

int64_t WebBackend::Milliseconds() const { return session::SteadyMs() - start_ms_; }

int64_t WebBackend::CoarseMilliseconds() const {
    return session::SteadyCoarseMs() - start_ms_;
}

int64_t WebBackend::Seconds() const { return static_cast<int64_t>(std::time(nullptr)); }

std::string WebBackend::OfferDownload(session::Session &session, const std::string &path,
                                      const std::string &name, std::string *why) {
    const std::optional<Ticket> ticket =
        MakeTicket(ticket_dir_, path, name, address_, Seconds(), why);
    if (!ticket) return "";
    // Noted before the link is sent, so that Stop removes the ticket even if the sending fails.
    tickets_.push_back(ticket->id);
    const std::string link = DownloadPath(*ticket, name);
    // The collected screen goes first, so that the page gets the output written before the
    // download ahead of the command.
    if (!Flush(session) || !SendMessage(session, true, "download " + link)) {
        *why = "the caller's page is gone";
        return "";
    }
    return state_->origin + link;
}

session::SideTransfer WebBackend::WaitOnSide(session::Session &session,
                                             const std::function<bool()> &done) {
    const int64_t deadline = Milliseconds() + int64_t{PEX_INACTIVITY_SECONDS} * 1000;
    for (;;) {
        if (done()) return session::SideTransfer::Done;
        if (session.end_requested || state_->closed || Milliseconds() >= deadline) {
            return session::SideTransfer::Failed;
        }
        if (!session.queue.empty()) {
            session.queue.pop_front();  // the key that gives up is no one else's
            return session::SideTransfer::GaveUp;
        }
        // What the host drew waits in the line output until a flush point: this is one.
        session::Flush(session);
        if (!Flush(session)) return session::SideTransfer::Failed;
        FeedHeld(session);
        ArmRead(session);
        RunOnce(std::min(deadline, Milliseconds() + kSideCheckMs));
        FeedHeld(session);
        // A lone Esc (the page's Cancel) becomes a key once the line is quiet.
        if (session::InputRoom(session) > 0) line_.FlushIfQuiet(session, Milliseconds());
    }
}

session::SideTransfer WebBackend::WaitForFetch(session::Session &session) {
    if (tickets_.empty()) return session::SideTransfer::Failed;
    const std::string id = tickets_.back();
    return WaitOnSide(session, [&] { return Fetched(ticket_dir_, id); });
}

session::SideTransfer WebBackend::ReceiveUpload(session::Session &session,
                                                const std::filesystem::path &dir,
                                                uint64_t most_bytes, std::string *name,
                                                std::string *why) {
    const std::optional<Ticket> ticket =
        MakeUploadTicket(ticket_dir_, most_bytes, address_, Seconds(), why);
    if (!ticket) return session::SideTransfer::Failed;
    tickets_.push_back(ticket->id);
    if (!Flush(session) || !SendMessage(session, true,
                                        "upload " + UploadPath(*ticket) + " " +
                                            std::to_string(most_bytes))) {
        *why = "the caller's page is gone";
        return session::SideTransfer::Failed;
    }
    UploadState state;
    session::SideTransfer result = WaitOnSide(session, [&] {
        state = UploadStateOf(ticket_dir_, ticket->id);
        return state.kind != UploadState::Kind::Waiting;
    });
    if (!state_->closed) SendMessage(session, true, "upload-end");
    if (result == session::SideTransfer::Done && state.kind == UploadState::Kind::Failed) {
        *why = state.why;
        result = session::SideTransfer::Failed;
    } else if (result == session::SideTransfer::Done) {
        std::error_code failure;
        std::filesystem::rename(state.file, dir / state.name, failure);
        if (failure) {
            *why = "the file cannot be taken: " + failure.message();
            result = session::SideTransfer::Failed;
        }
        *name = state.name;
    } else if (result == session::SideTransfer::Failed) {
        *why = state_->closed || session.end_requested ? "the call ended"
                                                       : "nothing came in time";
    }
    RemoveTicket(ticket_dir_, ticket->id);
    return result;
}

}  // namespace web
