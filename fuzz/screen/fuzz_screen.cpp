// Draws any bytes as a plug-in could send them (CP437, or UTF-8 for a UTF-8 caller) into a
// remote caller's line output, flushing where the input says, at a line speed it chooses. After
// every flush a terminal emulator of its own, fed everything the caller got, must show exactly
// the model's screen (a character the caller's charset lacks as '?'), and what the caller got
// must be drawing only: characters, CR, LF, BS and the sequences CUP, CUU, CUD, CUF, CUB, EL,
// SGR and ED 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pexhost/codepage/cp437.h"
#include "pexhost/session/screen_model.h"
#include "pexhost/session/session.h"

namespace {

// A backend on a virtual clock that keeps what was written.
class Recorder : public session::Backend {
public:
    void Write(session::Session &, std::string_view bytes) override { written.append(bytes); }
    void TakeInput(session::Session &) override {}
    void Wait(session::Session &, int64_t ms) override { now += ms; }
    void Pause(session::Session &, int64_t ms) override { now += ms; }
    int64_t Milliseconds() const override { return now; }
    int64_t Seconds() const override { return now / 1000; }
    int64_t now = 0;
    std::string written;
};

bool OnlyDrawing(std::string_view bytes, bool cp437) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if (byte == '\r' || byte == '\n' || byte == '\b' || (byte == 0x7F && cp437)) continue;
        if (byte != 0x1B) {
            if (byte < 0x20 || byte == 0x7F) return false;
            continue;
        }
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return false;
        size_t end = i + 2;
        while (end < bytes.size() &&
               ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
            ++end;
        }
        if (end >= bytes.size()) return false;
        const char final = bytes[end];
        if (final == 'J' && bytes.substr(i + 2, end - i - 2) != "2") return false;
        if (std::string_view("HABCDKmJ").find(final) == std::string_view::npos) return false;
        i = end;
    }
    return true;
}

// What the caller's terminal can show of a character of the model: '?' for one its charset
// lacks (the model takes any UTF-8 a plug-in sends a UTF-8 caller).
char32_t Showable(char32_t ch, bool cp437) {
    if (cp437) return codepage::UnicodeToCp437(ch) < 0x20 ? U'?' : ch;
    return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? U'?' : ch;
}

void CheckScreens(const session::ScreenModel &model, const session::ScreenModel &terminal,
                  bool cp437) {
    terminal::Screen wanted, got;
    model.Capture(&wanted);
    terminal.Capture(&got);
    for (terminal::Cell &cell : wanted.cells) cell.ch = Showable(cell.ch, cp437);
    if (!(wanted == got)) std::abort();
}

}  // namespace

// The first byte chooses the charset and the line speed; a byte 0xFF in the rest is a flush
// point (and a wait of its next byte's milliseconds), everything else is drawn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const bool cp437 = (data[0] & 1) != 0;
    const int64_t speeds[] = {0, 0, 9600, 33600};
    Recorder recorder;
    session::Session caller;
    caller.backend = &recorder;
    caller.output.cp437 = cp437;
    caller.line.Configure({session::LineMode::Changes, speeds[(data[0] >> 1) & 3]});
    session::ScreenModel model, terminal;
    std::string drawn;
    auto flush = [&] {
        const std::string bytes = cp437 ? drawn : codepage::Cp437ToUtf8(drawn);
        session::Send(caller, bytes);
        model.Feed(codepage::Cp437ToUtf8(drawn));
        drawn.clear();
        session::Flush(caller);
        if (!OnlyDrawing(recorder.written, cp437)) std::abort();
        terminal.Feed(cp437 ? codepage::Cp437ToUtf8(recorder.written) : recorder.written);
        recorder.written.clear();
        CheckScreens(model, terminal, cp437);
    };
    for (size_t i = 1; i < size; ++i) {
        if (data[i] != 0xFF) {
            drawn += static_cast<char>(data[i]);
            continue;
        }
        flush();
        if (i + 1 < size) session::Wait(caller, data[++i]);
    }
    flush();
    return 0;
}
