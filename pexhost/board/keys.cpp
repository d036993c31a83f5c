// keys.cpp - keys at a host screen: the local extended keys through the session's key offer,
// remote bytes through the terminal's key decoder.
#include "pexhost/board/keys.h"

#include <vector>

namespace board {
namespace {

constexpr int64_t kPollWaitMs = 50;

}  // namespace

ScreenKeys::ScreenKeys(services::Host &host)
    : host_(host), old_offer_(host.session->offer), old_context_(host.session->offer_context) {
    host.session->offer = Offer;
    host.session->offer_context = this;
}

ScreenKeys::~ScreenKeys() {
    host_.session->offer = old_offer_;
    host_.session->offer_context = old_context_;
}

// Takes the keyboard's extended keys (cursor and paging keys); characters take the queue.
bool ScreenKeys::Offer(void *context, int pc_key) {
    if ((pc_key & 0xFF00) == 0) return false;
    static_cast<ScreenKeys *>(context)->taken_.push_back(pc_key);
    return true;
}

// One byte from the line into the decoder; a completed key, or 0 while it needs more.
int ScreenKeys::FromLine(int byte) {
    std::vector<int> keys;
    const char ch = static_cast<char>(byte);
    terminal::DecodeKeys(decoder_, std::string_view(&ch, 1), keys);
    decoded_.insert(decoded_.end(), keys.begin(), keys.end());
    if (decoded_.empty()) return 0;
    const int key = decoded_.front();
    decoded_.pop_front();
    return key;
}

int ScreenKeys::Wait() {
    session::Session &s = *host_.session;
    for (;;) {
        if (!decoded_.empty()) {
            const int key = decoded_.front();
            decoded_.pop_front();
            return key;
        }
        if (s.end_requested) return -1;
        if (terminal::KeysPending(decoder_)) {
            s.backend->TakeArrived(s);
        } else {
            s.backend->TakeInput(s);
        }
        if (session::HookedKeyFirst(s) && !taken_.empty()) {
            const int key = taken_.front();
            taken_.pop_front();
            return key;
        }
        const int byte = session::NextKey(s);
        if (byte != 0 && s.last_source == session::Source::Local) return byte;
        if (byte != 0) {
            if (const int key = FromLine(byte); key != 0) return key;
            continue;
        }
        if (s.end_requested) return -1;
        if (terminal::KeysPending(decoder_)) {
            // A lone ESC, or the start of a cursor key still on its way.
            s.backend->Wait(s, terminal::kEscapeQuietMs);
            s.backend->TakeArrived(s);
            if (s.queue.empty()) {
                std::vector<int> keys;
                terminal::FlushKeys(decoder_, keys);
                decoded_.insert(decoded_.end(), keys.begin(), keys.end());
            }
            continue;
        }
        s.backend->Wait(s, kPollWaitMs);
    }
}

}  // namespace board
