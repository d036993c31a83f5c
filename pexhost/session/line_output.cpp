// line_output.cpp - buffering, the caller's screen model and its difference, the paced line
// (line_output.h).
#include "pexhost/session/line_output.h"

#include <algorithm>

#include "pexhost/codepage/cp437.h"
#include "pexhost/session/session.h"

namespace session {
namespace {

constexpr int64_t kBitsPerByte = 10;  // a start bit, eight data bits, a stop bit
// What a model's feed holds at most: small sends gathered into one feed, large ones as they come.
constexpr size_t kFeedBytes = 4096;

// Bytes a line of `bps` carries in `ms` milliseconds, at least one.
size_t BytesIn(int64_t bps, int64_t ms) {
    return static_cast<size_t>(std::max<int64_t>(1, bps * ms / 1000 / kBitsPerByte));
}

}  // namespace

void LineOutput::Configure(const LineSettings &settings) {
    settings_ = settings;
    buffer_.clear();
    pending_ = false;
    line_.clear();
    line_at_ = 0;
    due_us_ = 0;
    model_.reset();
    unfed_.clear();
    shown_.reset();
    target_.reset();
    if (settings.mode == LineMode::Changes) {
        model_ = std::make_unique<ScreenModel>();
        shown_ = std::make_unique<terminal::Shown>();
        target_ = std::make_unique<terminal::Screen>();
    }
}

void LineOutput::Send(Session &session, std::string_view bytes) {
    if (settings_.mode == LineMode::Direct) {
        Deliver(session, bytes);
        return;
    }
    const int64_t now = session.backend->CoarseMilliseconds();
    if (!Pending()) oldest_ms_ = now;
    if (settings_.mode == LineMode::Buffered) {
        buffer_.append(bytes);
    } else {
        if (session.output.cp437) {
            unfed_ += codepage::Cp437ToUtf8(bytes);
        } else {
            unfed_ += bytes;
        }
        if (unfed_.size() >= kFeedBytes) FeedModel();
        pending_ = true;
    }
    sent_since_poll_ = true;
    if (buffer_.size() >= kMostBuffered) {
        Drain(session);  // what the line has not carried yet goes first, however long it takes
        Offer(session);
    } else if (Due(session)) {
        Offer(session, Extent::Progress);
    }
}

void LineOutput::FeedModel() {
    model_->Feed(unfed_);
    unfed_.clear();
}

bool LineOutput::Old(Session &session) const {
    return session.backend->CoarseMilliseconds() - oldest_ms_ >= kFlushIntervalMs;
}

// Output waits no longer at a send or service call: it is the interval's age, or a busy
// plug-in's first since the line was last flushed.
bool LineOutput::Due(Session &session) const {
    const int64_t now = session.backend->CoarseMilliseconds();
    const int64_t age = now - oldest_ms_;
    return age >= kFlushIntervalMs || (age >= kBusyMs && now - flushed_ms_ >= kFlushIntervalMs);
}

// A flush as far as the line lets it now: nothing while it still carries the last one.
void LineOutput::Offer(Session &session, Extent extent) {
    Pump(session);
    if (line_at_ < line_.size()) return;
    if (Pending()) flushed_ms_ = session.backend->CoarseMilliseconds();
    if (!buffer_.empty()) {
        std::string bytes;
        bytes.swap(buffer_);
        Deliver(session, bytes);
    } else if (pending_) {
        FeedModel();
        model_->Capture(target_.get());
        size_t budget = Paced() ? BytesIn(settings_.bits_per_second, kChunkMs) : 0;
        // A screen the caller's terminal may not show as the host knows it (the call's start,
        // the line back from a transfer) is drawn whole, progress or not.
        if (extent == Extent::Progress && shown_->known &&
            (budget == 0 || budget > kProgressBytes)) {
            budget = kProgressBytes;
        }
        std::string bytes;
        pending_ = !terminal::Redraw(*shown_, *target_, session.output.cp437, bytes, budget);
        // What the budget left waits its interval anew, not at once again.
        if (pending_) oldest_ms_ = session.backend->CoarseMilliseconds();
        Deliver(session, bytes);
    }
}

void LineOutput::Flush(Session &session) {
    for (;;) {
        Offer(session);
        Drain(session);
        if (!Pending()) break;
    }
    session.backend->SendHeld(session);
}

void LineOutput::BeforePoll(Session &session) {
    Pump(session);
    if (Pending() && (!sent_since_poll_ || Old(session))) Offer(session);
    sent_since_poll_ = false;
}

void LineOutput::BeforeWait(Session &session) {
    Pump(session);
    if (!Pending()) return;
    // A key typed ahead will change the screen again: the caller gets the screen it leads to,
    // unless output has waited too long already.
    if (!session.queue.empty() && !Old(session)) return;
    Offer(session);
}

void LineOutput::Tick(Session &session) {
    Pump(session);
    if (Pending() && Due(session)) Offer(session, Extent::Progress);
}

int64_t LineOutput::WaitLimit(Session &session, int64_t ms) const {
    if (!Paced() || line_at_ >= line_.size()) return ms;
    const int64_t due = (due_us_ + 999) / 1000 - session.backend->Milliseconds();
    return std::clamp<int64_t>(due, 1, std::max<int64_t>(ms, 1));
}

void LineOutput::ScreenUnknown() {
    if (settings_.mode != LineMode::Changes) return;
    shown_->known = false;
    pending_ = true;
    // Due at the next send or service call: the caller's screen is drawn whole with what comes
    // first (a transfer's last word, the screen after a resize), however soon the next is.
    oldest_ms_ = INT64_MIN / 2;
}

// Onto the line; unpaced, to the backend at once. A paced line holding more than kMostBuffered
// makes the writer wait, as a modem's full buffer does.
void LineOutput::Deliver(Session &session, std::string_view bytes) {
    if (bytes.empty() || session.backend == nullptr) return;
    if (!Paced()) {
        WriteNow(session, bytes);
        return;
    }
    line_.append(bytes);
    Pump(session);
    if (line_.size() - line_at_ > kMostBuffered) Drain(session);
}

// The pieces the line has room for by now; when the caller is gone or the run ends, the rest
// at once.
void LineOutput::Pump(Session &session) {
    if (!Paced()) return;
    const int64_t bps = settings_.bits_per_second;
    while (line_at_ < line_.size()) {
        const std::string_view left = std::string_view(line_).substr(line_at_);
        if (!session.carrier || session.end_requested) {
            WriteNow(session, left);
            line_at_ = line_.size();
            break;
        }
        const int64_t now_us = session.backend->Milliseconds() * 1000;
        if (due_us_ > now_us) break;
        const std::string_view piece = left.substr(0, BytesIn(bps, kPieceMs));
        WriteNow(session, piece);
        line_at_ += piece.size();
        // On time within a piece's time (the clock counts milliseconds), the line keeps its
        // pace; later, it was idle and starts again from now.
        const int64_t piece_us = static_cast<int64_t>(piece.size()) * kBitsPerByte * 1000000 / bps;
        due_us_ = (now_us - due_us_ < piece_us ? due_us_ : now_us) + piece_us;
    }
    if (line_at_ >= line_.size()) {
        line_.clear();
        line_at_ = 0;
    }
}

void LineOutput::Drain(Session &session) {
    for (Pump(session); line_at_ < line_.size(); Pump(session)) {
        const int64_t wait = (due_us_ + 999) / 1000 - session.backend->Milliseconds();
        session.backend->Pause(session, std::max<int64_t>(wait, 1));
    }
}

void LineOutput::WriteNow(Session &session, std::string_view bytes) {
    session.backend->Write(session, bytes);
    if (record_ != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), record_);
        std::fflush(record_);
    }
}

}  // namespace session
