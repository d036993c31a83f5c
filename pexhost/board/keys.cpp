// keys.cpp - keys at a host screen: the local extended keys through the session's key offer,
// remote keys by the PC key code the remote line gave them.
#include "pexhost/board/keys.h"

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
        // A bare LF is Enter here, as at the host's prompts.
        if (const int key = session::NextScreenKey(s); key != 0) {
            return key == '\n' ? PC_KEY_ENTER : key;
        }
        if (s.end_requested || session::PromptIdle(s, since)) return -1;
        session::Wait(s, kPollWaitMs);
    }
}

}  // namespace board
