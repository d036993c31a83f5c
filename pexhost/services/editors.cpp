// editors.cpp - the host's own small editors and the line editor's wrapping line input (see
// editors.h), and their service slots.
//
// A remote key sent as an escape sequence (a cursor key) is skipped whole. A bare LF is Enter,
// so that a line that ends its lines with LF alone (a raw TCP client) can answer. When the host
// asks the run to end they give up at once; the glue then ends the plug-in. A caller who types
// nothing for the session's prompt limit (that of the key routine) ends the call, and so does
// the session's deadline (the login's whole time), however he types.
#include "pexhost/services/editors.h"

#include <cstring>
#include <string>

#include "abi/pc_keys.h"
#include "abi/pex_slots.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/services/service_table.h"

namespace services {
namespace {

constexpr int64_t kPollWaitMs = 50;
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

// The next key from either side; -1 when the host asks the run to end, or ends it because no
// key came for the prompt's limit or the session's deadline has passed.
int WaitForKey(Host &host) {
    session::Session &s = *host.session;
    const int64_t since = s.backend->Milliseconds();
    for (;;) {
        if (s.end_requested || session::PromptPastDeadline(s)) return -1;
        session::TakeInput(s);
        session::ReleaseHeldKeys(s);
        const int key = session::NextKey(s);
        if (key == PC_KEY_ESC && s.last_source == session::Source::Remote && !s.key_rest.empty()) {
            SkipRemoteSequence(s);
            continue;
        }
        if (key == '\n') return PC_KEY_ENTER;
        if (key != 0) return key;
        if (s.end_requested || session::PromptIdle(s, since)) return -1;
        session::Wait(s, kPollWaitMs);
    }
}

void EchoByte(Host &host, uint8_t byte) {
    std::string out;
    terminal::PutByte(host.session->output, byte, out);
    session::Send(*host.session, out);
}

bool Accepts(int mode, uint8_t byte) {
    if (byte < 32 || byte == 127) return false;
    if (mode == PEX_INPUT_DIGITS) return byte >= '0' && byte <= '9';
    return true;
}

}  // namespace

void WaitEnter(Host &host) {
    // The cursor is saved before the prompt and restored after it, so that only the prompt goes
    // and whatever the plug-in printed before it on the same row stays.
    SendText(host, std::string("\x1b" "7") + kEnterPrompt);
    for (int key = 0; key != PC_KEY_ENTER;) {
        key = WaitForKey(host);
        if (key < 0) return;
    }
    SendText(host, "\x1b" "8" "\x1b[K");
}

int WaitKeys(Host &host, std::string_view keys) {
    if (keys.empty()) return 0;
    for (;;) {
        const int key = WaitForKey(host);
        if (key < 0) return 0;
        const uint8_t typed = codepage::Cp437Upper(static_cast<uint8_t>(key));
        for (const char k : keys) {
            if (codepage::Cp437Upper(static_cast<uint8_t>(k)) == typed) {
                return static_cast<int>(static_cast<uint8_t>(k));
            }
        }
    }
}

void InputLine(Host &host, int max, int mode, Echo echo, std::string *line) {
    line->clear();
    line->reserve(static_cast<size_t>(max));
    for (;;) {
        const int key = WaitForKey(host);
        if (key < 0 || key == PC_KEY_ENTER) break;
        if (key == PC_KEY_BACKSPACE || key == 127) {
            if (!line->empty()) {
                line->pop_back();
                if (echo == Echo::Shown) SendText(host, "\b \b");
            }
            continue;
        }
        uint8_t byte = static_cast<uint8_t>(key);
        if (mode == PEX_INPUT_UPPER) byte = codepage::Cp437Upper(byte);
        if (!Accepts(mode, byte) || line->size() >= static_cast<size_t>(max)) continue;
        line->push_back(static_cast<char>(byte));
        if (echo == Echo::Shown) EchoByte(host, byte);
    }
    if (!host.session->end_requested) SendText(host, "\n");
}

bool AskYesNo(Host &host, bool default_yes) {
    SendText(host, default_yes ? " [Y/n] " : " [y/N] ");
    for (;;) {
        const int key = WaitForKey(host);
        if (key < 0) return default_yes;
        int answer = -1;
        if (key == PC_KEY_ENTER) answer = default_yes ? 1 : 0;
        if (key == 'y' || key == 'Y') answer = 1;
        if (key == 'n' || key == 'N') answer = 0;
        if (answer < 0) continue;
        SendText(host, answer == 1 ? "Yes\n" : "No\n");
        return answer == 1;
    }
}

LineEnd InputWrappingLine(Host &host, std::string *line, size_t width, bool wrap,
                          std::string *carry) {
    carry->clear();
    for (;;) {
        const int key = WaitForKey(host);
        if (key < 0) return LineEnd::Gone;
        if (key == PC_KEY_ENTER) {
            SendText(host, "\n");
            return LineEnd::Enter;
        }
        if (key == PC_KEY_BACKSPACE || key == 127) {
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
            EchoByte(host, byte);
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

namespace {

extern "C" {

static void WaitEnterSlot() {
    GuardedVoid([] { WaitEnter(CurrentHost()); });
}

static int WaitKeysSlot(const char *keys) {
    return Guarded(0, [keys] { return keys == nullptr ? 0 : WaitKeys(CurrentHost(), keys); });
}

static void InputLineSlot(char *buffer, int max, int mode) {
    GuardedVoid([=] {
        if (buffer == nullptr || max < 0) return;
        std::string line;
        InputLine(CurrentHost(), max, mode, Echo::Shown, &line);
        std::memcpy(buffer, line.data(), line.size());
        buffer[line.size()] = '\0';
    });
}

static int AskYesNoSlot(int default_answer) {
    return Guarded(default_answer != 0 ? 1 : 0, [default_answer] {
        return AskYesNo(CurrentHost(), default_answer != 0) ? 1 : 0;
    });
}

}  // extern "C"

}  // namespace

void FillEditorServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_WAIT_ENTER] = AsSlot(WaitEnterSlot);
    table->slot[PEX_SLOT_WAIT_KEYS] = AsSlot(WaitKeysSlot);
    table->slot[PEX_SLOT_INPUT_LINE] = AsSlot(InputLineSlot);
    table->slot[PEX_SLOT_ASK_YES_NO] = AsSlot(AskYesNoSlot);
}

}  // namespace services
