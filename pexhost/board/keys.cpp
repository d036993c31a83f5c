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

// The PC key code of the remote key whose first byte NextKey gave: the line already cut it
// whole, so its bytes decode at once (a lone ESC is the Esc key); 0 for none the table knows.
int ScreenKeys::FromLine(int first) {
    std::string bytes(1, static_cast<char>(first));
    for (int byte = session::NextRemoteByte(*host_.session); byte != 0xFF;
         byte = session::NextRemoteByte(*host_.session)) {
        bytes += static_cast<char>(byte);
    }
    terminal::KeyDecoder decoder{.utf8 = false, .alt_keys = false};
    std::vector<int> keys;
    terminal::DecodeKeys(decoder, bytes, keys);
    terminal::FlushKeys(decoder, keys);
    return keys.empty() ? 0 : keys.front();
}

int ScreenKeys::Wait() {
    session::Session &s = *host_.session;
    const int64_t since = s.backend->Milliseconds();
    for (;;) {
        if (s.end_requested) return -1;
        session::TakeInput(s);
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
        if (s.end_requested || session::PromptIdle(s, since)) return -1;
        session::Wait(s, kPollWaitMs);
    }
}

}  // namespace board
