// line_output.cpp - buffering, the caller's screen model and its difference, pacing
// (line_output.h).
#include "pexhost/session/line_output.h"

#include <algorithm>

#include "pexhost/codepage/cp437.h"
#include "pexhost/session/session.h"

namespace session {
namespace {

constexpr int64_t kBitsPerByte = 10;  // a start bit, eight data bits, a stop bit
constexpr int64_t kPaceSliceMs = 10;

}  // namespace

void LineOutput::Configure(const LineSettings &settings) {
    settings_ = settings;
    buffer_.clear();
    pending_ = false;
    model_.reset();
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
    if (!Pending()) oldest_ms_ = session.backend->Milliseconds();
    if (settings_.mode == LineMode::Buffered) {
        buffer_.append(bytes);
    } else {
        model_->Feed(session.output.cp437 ? codepage::Cp437ToUtf8(bytes) : std::string(bytes));
        pending_ = true;
    }
    sent_since_poll_ = true;
    const bool old = session.backend->Milliseconds() - oldest_ms_ >= kFlushIntervalMs;
    if (old || buffer_.size() >= kMostBuffered) Flush(session);
}

void LineOutput::Flush(Session &session) {
    if (!Pending()) return;
    if (settings_.mode == LineMode::Changes) {
        model_->Capture(target_.get());
        terminal::Redraw(*shown_, *target_, session.output.cp437, buffer_);
        pending_ = false;
    }
    std::string bytes;
    bytes.swap(buffer_);
    Deliver(session, bytes);
}

void LineOutput::BeforePoll(Session &session) {
    if (Pending() && (!sent_since_poll_ ||
                      session.backend->Milliseconds() - oldest_ms_ >= kFlushIntervalMs)) {
        Flush(session);
    }
    sent_since_poll_ = false;
}

void LineOutput::BeforeWait(Session &session) {
    if (!Pending()) return;
    // A key typed ahead will change the screen again: the caller gets the screen it leads to,
    // unless output has waited too long already.
    const bool key_waiting = !session.queue.empty();
    if (key_waiting && session.backend->Milliseconds() - oldest_ms_ < kFlushIntervalMs) return;
    Flush(session);
}

void LineOutput::Tick(Session &session) {
    if (Pending() && session.backend->Milliseconds() - oldest_ms_ >= kFlushIntervalMs) {
        Flush(session);
    }
}

void LineOutput::ScreenUnknown() {
    if (settings_.mode != LineMode::Changes) return;
    shown_->known = false;
    pending_ = true;
}

// Writes to the backend, paced at the line speed when one is set: each piece goes once the
// line has carried the pieces before it. When the caller is gone or the run is ending, the
// rest goes at once.
void LineOutput::Deliver(Session &session, std::string_view bytes) {
    if (bytes.empty() || session.backend == nullptr) return;
    const int64_t bps = settings_.bits_per_second;
    if (bps <= 0) {
        session.backend->Write(session, bytes);
        return;
    }
    const size_t piece = static_cast<size_t>(std::max<int64_t>(1, bps * kPaceSliceMs / 1000 /
                                                                      kBitsPerByte));
    while (!bytes.empty()) {
        if (!session.carrier || session.end_requested) {
            session.backend->Write(session, bytes);
            return;
        }
        const int64_t now_us = session.backend->Milliseconds() * 1000;
        if (line_free_us_ > now_us) {
            session.backend->Pause(session, (line_free_us_ - now_us + 999) / 1000);
        }
        const std::string_view part = bytes.substr(0, piece);
        session.backend->Write(session, part);
        bytes.remove_prefix(part.size());
        const int64_t sent_us = std::max(line_free_us_, session.backend->Milliseconds() * 1000);
        line_free_us_ = sent_us + static_cast<int64_t>(part.size()) * kBitsPerByte * 1000000 / bps;
    }
}

}  // namespace session
