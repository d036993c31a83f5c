// remote_line.cpp - the remote line's keys, their Esc wait and the flood allowance.
#include "pexhost/session/remote_line.h"

#include <algorithm>
#include <vector>

namespace session {
namespace {

// The bytes a plug-in reads for a key of the line; empty for a key it has no code for.
std::string_view PluginBytes(int pc_key, char *character) {
    switch (pc_key) {
        case PC_KEY_UP: return "\x1b[A";
        case PC_KEY_DOWN: return "\x1b[B";
        case PC_KEY_RIGHT: return "\x1b[C";
        case PC_KEY_LEFT: return "\x1b[D";
        case PC_KEY_DEL: return "\x7f";
        case PC_KEY_INS: return "\x16";
        default: break;
    }
    // The view returned points at *character, so it is good only while the caller's variable
    // lives.
    if (pc_key <= 0 || pc_key > 0xFF) return {};
    *character = static_cast<char>(pc_key);
    return std::string_view(character, 1);
}

}  // namespace

void RemoteLine::Queue(Session &session, const std::vector<int> &keys, int64_t now_ms) {
    for (int key : keys) {
        // The LF of a CR LF that came together is no key of its own.
        const bool after_cr = cr_ms_ >= 0 && now_ms - cr_ms_ <= kRemoteEscapeQuietMs;
        cr_ms_ = key == '\r' ? now_ms : -1;
        if (key == '\n' && after_cr) continue;
        char character = 0;
        RemoteKey(session, PluginBytes(key, &character), key);
    }
}

bool RemoteLine::Charge(Session &session, size_t bytes, int64_t now_ms) {
    // Milliseconds times bytes per second gives thousandths of a byte: 10 ms add 10240, or 10.24
    // bytes. The cap keeps a long silence from saving up more than one burst.
    allowance_ = std::min(kFloodBurstBytes * 1000,
                          allowance_ + (now_ms - allowance_ms_) * kFloodBytesPerSecond);
    allowance_ms_ = now_ms;
    // Charged even when it goes below zero, so calls keep failing until time has made up the debt.
    allowance_ -= static_cast<int64_t>(bytes) * 1000;
    if (allowance_ >= 0) return true;
    RequestEnd(session, "flood");
    return false;
}

void RemoteLine::Feed(Session &session, std::string_view bytes, int64_t now_ms) {
    if (bytes.empty() || !Charge(session, bytes.size(), now_ms)) return;
    FeedCharged(session, bytes, now_ms);
}

void RemoteLine::FeedCharged(Session &session, std::string_view bytes, int64_t now_ms) {
    if (bytes.empty()) return;
    last_byte_ms_ = now_ms;
    decoder_.utf8 = !session.output.cp437;
    decoder_.delete_7f = session.delete_7f;
    std::vector<int> keys;
    terminal::DecodeKeys(decoder_, bytes, keys);
    Queue(session, keys, now_ms);
}

bool RemoteLine::FlushIfQuiet(Session &session, int64_t now_ms) {
    if (!terminal::KeysPending(decoder_) || now_ms < last_byte_ms_ + kRemoteEscapeQuietMs) {
        return false;
    }
    // The queue is compared because a cut-off sequence is dropped without queuing a key.
    const size_t before = session.queue.size();
    Flush(session);
    return session.queue.size() > before;
}

void RemoteLine::Flush(Session &session) {
    std::vector<int> keys;
    terminal::FlushKeys(decoder_, keys);
    Queue(session, keys, last_byte_ms_);  // they came with the last bytes
}

// With the last byte at 5000 ms this gives 5100, the first moment at which FlushIfQuiet acts.
int64_t RemoteLine::QuietDeadline() const {
    return terminal::KeysPending(decoder_) ? last_byte_ms_ + kRemoteEscapeQuietMs : -1;
}

}  // namespace session
