// played.cpp - the backend that plays its keys at once (see played.h).
#include "pexhost/session/played.h"

namespace session {

PlayedBackend::PlayedBackend(std::vector<int> keys, int64_t epoch_seconds)
    : keys_(std::move(keys)), epoch_seconds_(epoch_seconds) {}

void PlayedBackend::Write(Session &, std::string_view bytes) { sent_.append(bytes); }

void PlayedBackend::TakeInput(Session &session) {
    // A key still queued, an end asked or a key hook running: nothing is asked of us yet.
    if (!session.queue.empty() || session.end_requested || session.offering > 0) return;
    Flush(session);
    asks_.push_back({Clock::now(), sent_.size()});
    if (next_ >= keys_.size()) {
        RequestEnd(session, "keys played");
        return;
    }
    LocalKey(session, keys_[next_++]);
}

int64_t PlayedBackend::Milliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

}  // namespace session
