// handed_line.cpp - a taken-up call's line through the relay (see handed_line.h).
#include "pexhost/call/handed_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pexhost/session/interrupts.h"
#include "pexhost/session/steady_ms.h"
#include "pexhost/session/telnet_backend.h"

namespace call {
namespace {

// A SideTransfer from its byte in an answer; a byte of no outcome is a failure.
session::SideTransfer TransferOf(char byte) {
    const auto outcome = static_cast<session::SideTransfer>(static_cast<uint8_t>(byte));
    return outcome == session::SideTransfer::Done || outcome == session::SideTransfer::GaveUp
               ? outcome
               : session::SideTransfer::Failed;
}

constexpr size_t kFlushAt = 16 * 1024;
// What is written in one message: the largest the relay takes, less its type byte.
constexpr size_t kOutputPiece = kMostRelayMessage - 1;
// A relay that takes nothing while the host shuts down is not waited for long.
constexpr int64_t kStalledAtEndMs = 2000;

}  // namespace

HandedLine::HandedLine(int fd, const Request &facts, int64_t clock_ms)
    : fd_(fd),
      has_line_(facts.has_line != 0),
      offers_downloads_(facts.offers_downloads != 0),
      columns_(facts.columns),
      rows_(facts.rows),
      clock_ms_(clock_ms),
      start_ms_(session::SteadyMs()),
      start_coarse_ms_(session::SteadyCoarseMs()) {}

HandedLine::~HandedLine() {
    if (fd_ >= 0) ::close(fd_);
}

// The relay is gone: what it had not carried goes, and the call is told its line is lost.
void HandedLine::Lost(session::Session &session) {
    if (closed_) return;
    closed_ = true;
    out_.clear();
    session::LineLost(session);
}

// An interruption asks the run to end; a hang-up's signal is a lost line's, not this one's.
bool HandedLine::SignalArrived(session::Session &session) {
    bool hung_up = false;
    const bool any = session::DrainInterrupts(nullptr, &hung_up);
    if (any || session::Interruptions() > 0) session::RequestEnd(session, "shutdown");
    return any;
}

bool HandedLine::Flush(session::Session &session) {
    while (!out_.empty() && !closed_) {
        const size_t piece = std::min(out_.size(), kOutputPiece);
        const int64_t limit = session.end_requested ? kStalledAtEndMs : session::kStalledWriteMs;
        if (!SendRelay(fd_, Relay::Output, std::string_view(out_).substr(0, piece), limit)) {
            Lost(session);
            break;
        }
        out_.erase(0, piece);
    }
    return !closed_;
}

void HandedLine::Write(session::Session &session, std::string_view bytes) {
    if (closed_) return;
    out_.append(bytes);
    if (out_.size() >= kFlushAt) Flush(session);
}

// What one message of the relay brings.
void HandedLine::Take(session::Session &session, Relay type, std::string_view payload) {
    switch (type) {
        case Relay::Keys:
            for (RelayKey &key : KeysIn(payload)) held_.push_back(std::move(key));
            break;
        case Relay::Window:
            if (payload.size() == 2 * sizeof(int32_t)) {
                int32_t size[2];
                std::memcpy(size, payload.data(), sizeof size);
                columns_ = size[0];
                rows_ = size[1];
                session::ScreenUnknown(session);
            }
            break;
        case Relay::Gone:
            // A flood ends the call as it would on any line; anything else is the line lost.
            if (payload == "flood") {
                closed_ = true;
                session.carrier = false;
                session::RequestEnd(session, "flood");
            } else {
                Lost(session);
            }
            break;
        case Relay::Ran:
        case Relay::Offered:
        case Relay::Fetched:
        case Relay::Uploaded:
            answered_ = true;
            answer_type_ = type;
            answer_.assign(payload);
            break;
        default:
            break;
    }
}

// Reads one message if one comes within `ms`; false when none came (or the relay is gone).
bool HandedLine::ReadOne(session::Session &session, int ms) {
    if (closed_) return false;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {session::InterruptFd(), POLLIN, 0}};
    const int ready = poll(fds, 2, ms);
    if (ready < 0 && errno != EINTR) return false;
    if (ready < 0 || fds[1].revents != 0) {
        SignalArrived(session);
        return false;
    }
    if (ready == 0) return false;
    std::string &message = in_;
    message.resize(kMostRelayMessage);
    const ssize_t got = recv(fd_, message.data(), message.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got <= 0) {
        Lost(session);
        return false;
    }
    Take(session, static_cast<Relay>(message[0]),
         std::string_view(message).substr(1, static_cast<size_t>(got) - 1));
    return true;
}

// Moves the relay's keys into the session's queue as far as it has room.
void HandedLine::FeedHeld(session::Session &session) {
    while (!held_.empty() && session::InputRoom(session) > 0) {
        session::RemoteKey(session, held_.front().bytes, held_.front().pc_key);
        held_.pop_front();
    }
}

void HandedLine::TakeInput(session::Session &session) {
    Flush(session);
    if (session.offering > 0) return;
    FeedHeld(session);
    while (held_.empty() && ReadOne(session, 0)) FeedHeld(session);
}

void HandedLine::Wait(session::Session &session, int64_t ms) {
    Flush(session);
    FeedHeld(session);
    const int64_t deadline = session::SteadyMs() + ms;
    for (;;) {
        if (session.end_requested || !session.queue.empty() || closed_) return;
        const int64_t now = session::SteadyMs();
        if (now >= deadline || !held_.empty()) return;
        ReadOne(session, static_cast<int>(deadline - now));
        FeedHeld(session);
    }
}

void HandedLine::Pause(session::Session &session, int64_t ms) {
    const int64_t deadline = session::SteadyMs() + ms;
    for (int64_t now = session::SteadyMs(); now < deadline && !session.end_requested;
         now = session::SteadyMs()) {
        pollfd signals{session::InterruptFd(), POLLIN, 0};
        if (poll(&signals, 1, static_cast<int>(deadline - now)) > 0) SignalArrived(session);
    }
}

int64_t HandedLine::Milliseconds() const { return clock_ms_ + session::SteadyMs() - start_ms_; }

int64_t HandedLine::CoarseMilliseconds() const {
    return clock_ms_ + session::SteadyCoarseMs() - start_coarse_ms_;
}

int64_t HandedLine::Seconds() const { return static_cast<int64_t>(std::time(nullptr)); }

// Reads the relay's messages (keys typed meanwhile are kept) until its answer comes; false when
// the relay is gone or the run is to end first.
bool HandedLine::AwaitAnswer(session::Session &session, Relay answer) {
    answered_ = false;
    while (!answered_ && !closed_ && !session.end_requested) ReadOne(session, -1);
    return answered_ && answer_type_ == answer;
}

int HandedLine::RunOnLine(session::Session &session, const session::LineProgram &program) {
    if (!has_line_ || !Flush(session)) return -1;
    std::string words = PackBound(program.most_bytes, program.dir);
    for (const std::string &word : program.argv) {
        words += word;
        words += '\0';
    }
    if (!SendRelay(fd_, Relay::Run, words, session::kStalledWriteMs)) {
        Lost(session);
        return -1;
    }
    if (!AwaitAnswer(session, Relay::Ran) || answer_.size() != sizeof(int32_t)) return -1;
    int32_t status = -1;
    std::memcpy(&status, answer_.data(), sizeof status);
    return status;
}

std::string HandedLine::OfferDownload(session::Session &session, const std::string &path,
                                      const std::string &name, std::string *why) {
    *why = "the caller's line is gone";
    if (!offers_downloads_ || !Flush(session)) return "";
    if (!SendRelay(fd_, Relay::Offer, path + '\0' + name, session::kStalledWriteMs)) {
        Lost(session);
        return "";
    }
    if (!AwaitAnswer(session, Relay::Offered) || answer_.empty()) return "";
    if (answer_[0] != 1) {
        *why = answer_.substr(1);
        return "";
    }
    return answer_.substr(1);
}

session::SideTransfer HandedLine::WaitForFetch(session::Session &session) {
    session::Flush(session);  // what the host drew goes before the wait, as on any line
    if (!offers_downloads_ || !Flush(session)) return session::SideTransfer::Failed;
    if (!SendRelay(fd_, Relay::Fetch, "", session::kStalledWriteMs)) {
        Lost(session);
        return session::SideTransfer::Failed;
    }
    if (!AwaitAnswer(session, Relay::Fetched) || answer_.size() != 1) {
        return session::SideTransfer::Failed;
    }
    return TransferOf(answer_[0]);
}

session::SideTransfer HandedLine::ReceiveUpload(session::Session &session,
                                                const std::filesystem::path &dir,
                                                uint64_t most_bytes, std::string *name,
                                                std::string *why) {
    *why = "the caller's line is gone";
    session::Flush(session);
    if (!offers_downloads_ || !Flush(session)) return session::SideTransfer::Failed;
    if (!SendRelay(fd_, Relay::Upload, PackBound(most_bytes, dir), session::kStalledWriteMs)) {
        Lost(session);
        return session::SideTransfer::Failed;
    }
    if (!AwaitAnswer(session, Relay::Uploaded) || answer_.empty()) {
        return session::SideTransfer::Failed;
    }
    const size_t split = std::min(answer_.find('\0', 1), answer_.size());
    *name = answer_.substr(1, split - 1);
    *why = split < answer_.size() ? answer_.substr(split + 1) : std::string();
    return TransferOf(answer_[0]);
}

void HandedLine::Close(session::Session &session) {
    Flush(session);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    closed_ = true;
}

}  // namespace call
