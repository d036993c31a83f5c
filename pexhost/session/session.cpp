// session.cpp - the input queue and the local key path.
#include "pexhost/session/session.h"

#include <chrono>
#include <thread>

namespace session {

namespace {

// Brings local and remote keys to their readers in order, and ties the backend's polls and waits
// to the line output. A local key is offered to the session's hook first: one it takes raises
// hooked_key_waiting, a plain character it leaves is queued. While a hooked key waits, later local
// keys gather in held_keys, and HookedKeyFirst lets them through one by one. Remote keys go
// straight to the queue.
void OfferOrQueue(Session &session, int pc_key) {
    if (session.offer != nullptr && session.offering == 0) {
        // The count keeps a key that arrives while the hook runs from being offered to it again;
        // such a key skips the hook.
        ++session.offering;
        const bool taken = session.offer(session.offer_context, pc_key);
        --session.offering;
        if (taken) {
            session.hooked_key_waiting = true;
            return;
        }
    }
    // Only codes 0x01 to 0xFF are characters: 0x41 is queued as one byte, 0x4800 is dropped.
    const int character = pc_key & 0xFF;
    if (character == 0 || (pc_key & 0xFF00) != 0) return;  // an extended key nobody took
    session.queue.push_back({std::string(1, static_cast<char>(character)), Source::Local});
}

}  // namespace

void LocalKey(Session &session, int pc_key) {
    // Held keys count as well as the flag, or a new key would overtake older ones still held.
    if (session.hooked_key_waiting || !session.held_keys.empty()) {
        session.held_keys.push_back(pc_key);
        return;
    }
    OfferOrQueue(session, pc_key);
}

// True means a key the hook took comes next, before the queue; the flag is cleared, so each such
// key is reported once.
bool HookedKeyFirst(Session &session) {
    if (session.hooked_key_waiting) {
        session.hooked_key_waiting = false;
        return true;
    }
    // One held key at a time, and only once the keys queued before it have been read.
    while (session.queue.empty() && !session.held_keys.empty()) {
        const int key = session.held_keys.front();
        session.held_keys.pop_front();
        // A key the hook leaves lands in the queue and ends the loop; a dropped extended key lets
        // the next held one follow.
        OfferOrQueue(session, key);
        if (session.hooked_key_waiting) {
            session.hooked_key_waiting = false;
            return true;
        }
    }
    return false;
}

void ReleaseHeldKeys(Session &session) {
    while (HookedKeyFirst(session)) {
    }
}

// A key with a code but no bytes is queued as well: NextScreenKey returns its code, NextKey
// discards it.
void RemoteKey(Session &session, std::string_view bytes, int pc_key) {
    if (!bytes.empty() || pc_key != 0) {
        session.queue.push_back({std::string(bytes), Source::Remote, pc_key});
    }
}

size_t InputRoom(const Session &session) {
    const size_t held = session.queue.size() + session.held_keys.size();
    // The sizes are unsigned, so a count past the limit must give 0 rather than wrap to a huge
    // room.
    return held < kInputQueueLimit ? kInputQueueLimit - held : 0;
}

int NextKey(Session &session) {
    session.key_rest.clear();
    while (!session.queue.empty() && session.queue.front().bytes.empty()) {
        session.queue.pop_front();
    }
    if (session.queue.empty()) return 0;
    InputKey entry = std::move(session.queue.front());
    session.queue.pop_front();
    session.last_source = entry.source;
    // For the bytes ESC [ A this returns 0x1B and leaves "[A", which NextRemoteByte hands out as
    // 0x5B, 0x41 and then 0xFF for nothing left.
    session.key_rest = entry.bytes.substr(1);
    return static_cast<uint8_t>(entry.bytes[0]);
}

int NextScreenKey(Session &session) {
    session.key_rest.clear();
    if (session.queue.empty()) return 0;
    const InputKey entry = std::move(session.queue.front());
    session.queue.pop_front();
    session.last_source = entry.source;
    // Local entries always hold exactly one byte, so reading the first is valid here.
    return entry.source == Source::Remote ? entry.pc_key : static_cast<uint8_t>(entry.bytes[0]);
}

int NextRemoteByte(Session &session) {
    if (session.key_rest.empty()) return 0xFF;
    const int byte = static_cast<uint8_t>(session.key_rest.front());
    session.key_rest.erase(0, 1);
    return byte;
}

void Backend::Pause(Session &, int64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Send(Session &session, std::string_view bytes) {
    if (!bytes.empty() && session.backend != nullptr) session.line.Send(session, bytes);
}

void Flush(Session &session) {
    if (session.backend != nullptr) session.line.Flush(session);
}

void ScreenUnknown(Session &session) { session.line.ScreenUnknown(); }

void Tick(Session &session) {
    if (session.backend != nullptr) session.line.Tick(session);
}

void TakeInput(Session &session) {
    session.line.BeforePoll(session);
    session.backend->TakeInput(session);
}

void Wait(Session &session, int64_t ms) {
    Backend &backend = *session.backend;
    session.line.BeforeWait(session);
    if (session.line.settings().bits_per_second <= 0) {
        backend.Wait(session, ms);
        return;
    }
    // A paced line wants the host back for each piece it carries: the wait goes on in steps.
    const int64_t until = backend.Milliseconds() + ms;
    for (;;) {
        const int64_t left = until - backend.Milliseconds();
        // If 500 ms are asked and the line allows 100, the backend waits in five steps; `until` is
        // fixed, so a late step shortens what is left.
        const int64_t step = session.line.WaitLimit(session, left);
        const int64_t step_end = backend.Milliseconds() + step;
        backend.Wait(session, step);
        // A backend that returns before its step is over ends the whole wait, not just the step.
        const bool ended_early = backend.Milliseconds() < step_end;
        if (step >= left || ended_early || !session.queue.empty() || session.end_requested) return;
        session.line.BeforeWait(session);
    }
}

void RequestEnd(Session &session, std::string_view reason) {
    // The first reason stands; later requests change nothing.
    if (session.end_requested) return;
    session.end_requested = true;
    session.end_reason = std::string(reason);
}

bool PromptIdle(Session &session, int64_t since_ms) {
    if (session.backend->Milliseconds() - since_ms < session.prompt_limit_ms) return false;
    // Set before RequestEnd, which raises end_requested, and only when inactivity is what ends the
    // run.
    if (!session.end_requested) session.idle_end_ms = session.prompt_limit_ms;
    RequestEnd(session, "inactivity");
    return true;
}

bool PromptPastDeadline(Session &session) {
    // A negative deadline means none; reaching it exactly already counts as past.
    if (session.deadline_ms < 0 || session.backend->Milliseconds() < session.deadline_ms) {
        return false;
    }
    RequestEnd(session, session.deadline_reason);
    return true;
}

}  // namespace session
