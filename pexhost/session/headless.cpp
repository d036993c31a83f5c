// headless.cpp - playing the key script, the virtual clock, snaps.
#include "pexhost/session/headless.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pexhost/codepage/cp437.h"
#include "pexhost/session/trace.h"

namespace session {
namespace {

std::FILE *OpenForWriting(const std::filesystem::path &path, std::string *error) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return file;
}

void TraceLine(Session &session, const std::string &event) {
    if (session.trace != nullptr) session.trace->Line(event);
}

}  // namespace

HeadlessBackend::HeadlessBackend(KeyScript script, int64_t epoch_seconds)
    : script_(std::move(script)), epoch_seconds_(epoch_seconds) {
    StartWaits();
}

HeadlessBackend::~HeadlessBackend() {
    if (screen_file_ != nullptr) std::fclose(screen_file_);
    if (attrs_file_ != nullptr) std::fclose(attrs_file_);
}

bool HeadlessBackend::OpenOutputs(const std::filesystem::path &screen,
                                  const std::filesystem::path &attrs, std::string *error) {
    if (!screen.empty() && (screen_file_ = OpenForWriting(screen, error)) == nullptr) return false;
    if (!attrs.empty() && (attrs_file_ = OpenForWriting(attrs, error)) == nullptr) return false;
    return true;
}

void HeadlessBackend::WriteEndScreen() { WriteScreens("--- end"); }

void HeadlessBackend::Write(Session &session, std::string_view bytes) {
    // The model is a UTF-8 terminal; a caller speaking CP437 sees the same characters.
    if (session.output.cp437) {
        model_.Feed(codepage::Cp437ToUtf8(bytes));
    } else {
        model_.Feed(bytes);
    }
}

void HeadlessBackend::StartWaits() {
    while (next_ < script_.steps.size() && script_.steps[next_].kind == ScriptStep::Kind::Wait) {
        ready_at_ = std::max(ready_at_, now_ms_) + script_.steps[next_].wait_ms;
        ++next_;
    }
}

// A remote key of the script onto the line, as the caller's terminal sends it.
void HeadlessBackend::PlayKey(Session &session, const ScriptStep &step) {
    if (step.source == Source::Local) {
        LocalKey(session, step.pc_key);
        return;
    }
    std::string sent;
    for (char ch : step.bytes) {
        const auto byte = static_cast<uint8_t>(ch);
        if (byte < 0x80 || session.output.cp437) {
            sent += ch;
        } else {
            codepage::AppendUtf8(codepage::Cp437ToUnicode(byte), sent);
        }
    }
    line_.Feed(session, sent, now_ms_);
    if (step.whole) line_.Flush(session);
}

void HeadlessBackend::TakeInput(Session &session) {
    if (!session.queue.empty() || session.end_requested || session.offering > 0) return;
    // A lone Esc of the line becomes a key once the line has been quiet, unless the script's
    // next step is due first and goes on with it.
    if (now_ms_ < ready_at_ || next_ >= script_.steps.size()) {
        if (line_.FlushIfQuiet(session, now_ms_) || line_.QuietDeadline() >= 0) return;
    }
    while (now_ms_ >= ready_at_) {
        if (next_ >= script_.steps.size()) {
            if (!script_over_) {
                script_over_ = true;
                TraceLine(session, "script-end");
                if (session.remote) session.carrier = false;
                RequestEnd(session, "script-end");
            }
            return;
        }
        const ScriptStep &step = script_.steps[next_++];
        switch (step.kind) {
            case ScriptStep::Kind::Snap:
                Snap(session);
                StartWaits();
                continue;
            case ScriptStep::Kind::Hangup:
                TraceLine(session, "hangup");
                session.carrier = false;
                RequestEnd(session, "hangup");
                StartWaits();
                return;
            case ScriptStep::Kind::Key:
                PlayKey(session, step);
                StartWaits();
                return;
            case ScriptStep::Kind::Wait:
                StartWaits();
                continue;
        }
    }
}

void HeadlessBackend::Wait(Session &session, int64_t ms) {
    if (ms <= 0 || session.end_requested) return;
    // Input "arrives" when the script's next step is due, or when a lone Esc of the line becomes
    // a key: the wait ends there. A wait that input ends at once still lets a millisecond pass,
    // so that a plug-in waiting in a loop for something else than a key sees its clock move.
    int64_t until = ready_at_;
    if (const int64_t quiet = line_.QuietDeadline(); quiet >= 0) until = std::min(until, quiet);
    if (!session.queue.empty() || until <= now_ms_) {
        ++now_ms_;
        return;
    }
    now_ms_ = std::min(now_ms_ + ms, until);
}

void HeadlessBackend::Snap(Session &session) {
    Flush(session);
    ++snaps_;
    TraceLine(session, "snap " + std::to_string(snaps_));
    WriteScreens("--- snap " + std::to_string(snaps_));
}

void HeadlessBackend::WriteScreens(const std::string &heading) {
    if (screen_file_ != nullptr) WriteScreenText(screen_file_, heading, model_);
    if (attrs_file_ != nullptr) WriteScreenAttributes(attrs_file_, heading, model_);
}

}  // namespace session
