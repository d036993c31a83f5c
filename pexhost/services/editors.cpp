// editors.cpp - the host's own small editors: wait for Enter, wait for one of some keys, line
// input, yes/no; and the wrapping line input of the host's line editor (editors.h).
//
// They read keys from both sides the way HostPollKey does (a headless run reads them from its
// key script) and wait between polls without taking processor time. A remote key sent as an
// escape sequence (a cursor key) is skipped whole. When the host asks the run to end they give
// up at once; the glue then ends the plug-in.
#include <cstring>
#include <string>

#include "abi/pex_slots.h"
#include "pexhost/services/editors.h"
#include "pexhost/services/host.h"
#include "pexhost/services/service_table.h"
#include "pexhost/terminal/cp437.h"

namespace services {
namespace {

constexpr int64_t kPollWaitMs = 50;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr const char *kEnterPrompt = "Press Enter to continue";

// Drops the rest of an escape sequence that came from the remote line.
void SkipRemoteSequence(session::Session &s) {
    const int second = session::NextRemoteByte(s);
    if (second != '[' && second != 'O') return;
    for (int guard = 0; guard < 16; ++guard) {
        const int byte = session::NextRemoteByte(s);
        if (byte == 0xFF || (byte >= 0x40 && byte <= 0x7E)) return;
    }
}

// The next key from either side; -1 when the host asks the run to end.
int WaitForKey() {
    session::Session &s = *CurrentHost().session;
    for (;;) {
        if (s.end_requested) return -1;
        s.backend->TakeInput(s);
        session::ReleaseHeldKeys(s);
        const int key = session::NextKey(s);
        if (key == kEsc && s.last_source == session::Source::Remote && !s.queue.empty()) {
            SkipRemoteSequence(s);
            continue;
        }
        if (key != 0) return key;
        if (s.end_requested) return -1;
        s.backend->Wait(s, kPollWaitMs);
    }
}

void Echo(std::string_view cp437) { SendText(CurrentHost(), cp437); }

void EchoByte(uint8_t byte) {
    std::string out;
    terminal::PutByte(CurrentHost().session->output, byte, out);
    session::Send(*CurrentHost().session, out);
}

bool Accepts(int mode, uint8_t byte) {
    if (byte < 32 || byte == 127) return false;
    if (mode == PEX_INPUT_DIGITS) return byte >= '0' && byte <= '9';
    return true;
}

extern "C" {

static void WaitEnter() {
    GuardedVoid([] {
        // The cursor is saved before the prompt and restored after it, so that only the prompt
        // goes and whatever the plug-in printed before it on the same row stays.
        Echo(std::string("\x1b" "7") + kEnterPrompt);
        for (int key = 0; key != kEnter;) {
            key = WaitForKey();
            if (key < 0) return;
        }
        Echo("\x1b" "8" "\x1b[K");
    });
}

static int WaitKeys(const char *keys) {
    return Guarded(0, [keys] {
        if (keys == nullptr || keys[0] == '\0') return 0;
        for (;;) {
            const int key = WaitForKey();
            if (key < 0) return 0;
            const uint8_t typed = terminal::Cp437Upper(static_cast<uint8_t>(key));
            for (const char *k = keys; *k != '\0'; ++k) {
                if (terminal::Cp437Upper(static_cast<uint8_t>(*k)) == typed) {
                    return static_cast<int>(static_cast<uint8_t>(*k));
                }
            }
        }
    });
}

static void InputLine(char *buffer, int max, int mode) {
    GuardedVoid([=] {
        if (buffer == nullptr || max < 0) return;
        std::string text;
        for (;;) {
            const int key = WaitForKey();
            if (key < 0 || key == kEnter) break;
            if (key == 8 || key == 127) {
                if (!text.empty()) {
                    text.pop_back();
                    Echo("\b \b");
                }
                continue;
            }
            uint8_t byte = static_cast<uint8_t>(key);
            if (mode == PEX_INPUT_UPPER) byte = terminal::Cp437Upper(byte);
            if (!Accepts(mode, byte) || text.size() >= static_cast<size_t>(max)) continue;
            text += static_cast<char>(byte);
            EchoByte(byte);
        }
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        if (!CurrentHost().session->end_requested) Echo("\n");
    });
}

static int AskYesNo(int default_answer) {
    return Guarded(default_answer != 0 ? 1 : 0, [default_answer] {
        const int answer_default = default_answer != 0 ? 1 : 0;
        Echo(answer_default == 1 ? " [Y/n] " : " [y/N] ");
        for (;;) {
            const int key = WaitForKey();
            if (key < 0) return answer_default;
            int answer = -1;
            if (key == kEnter) answer = answer_default;
            if (key == 'y' || key == 'Y') answer = 1;
            if (key == 'n' || key == 'N') answer = 0;
            if (answer < 0) continue;
            Echo(answer == 1 ? "Yes\n" : "No\n");
            return answer;
        }
    });
}

}  // extern "C"

}  // namespace

LineEnd InputWrappingLine(Host &host, std::string *line, size_t width, bool wrap,
                          std::string *carry) {
    carry->clear();
    for (;;) {
        const int key = WaitForKey();
        if (key < 0) return LineEnd::Gone;
        if (key == kEnter) {
            SendText(host, "\n");
            return LineEnd::Enter;
        }
        if (key == 8 || key == 127) {
            if (!line->empty()) {
                line->pop_back();
                SendText(host, "\b \b");
            }
            continue;
        }
        const auto byte = static_cast<uint8_t>(key);
        if (!Accepts(PEX_INPUT_ANY, byte)) continue;
        if (line->size() < width) {
            *line += static_cast<char>(byte);
            EchoByte(byte);
            continue;
        }
        if (!wrap) continue;
        if (byte != ' ') {
            const size_t blank = line->rfind(' ');
            if (blank != std::string::npos && blank > 0) {
                *carry = line->substr(blank + 1);
                line->erase(blank);
                SendText(host, std::string(carry->size(), '\b') + "\x1b[K");
            }
            *carry += static_cast<char>(byte);
        }
        SendText(host, "\n");
        return LineEnd::Wrapped;
    }
}

void FillEditorServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_WAIT_ENTER] = AsSlot(WaitEnter);
    table->slot[PEX_SLOT_WAIT_KEYS] = AsSlot(WaitKeys);
    table->slot[PEX_SLOT_INPUT_LINE] = AsSlot(InputLine);
    table->slot[PEX_SLOT_ASK_YES_NO] = AsSlot(AskYesNo);
}

}  // namespace services
