// The line output: screens drawn as plug-ins draw them, sent as their changes, checked on a
// terminal emulator of their own that holds what the caller's terminal held before; flush
// points; buffering; the paced line.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "pexhost/codepage/cp437.h"
#include "pexhost/session/screen_model.h"
#include "pexhost/session/session.h"
#include "pexhost/session/trace.h"

namespace session {
namespace {

// A backend on a virtual clock that keeps every write with its time.
class Recorder : public Backend {
public:
    struct Written {
        int64_t ms;
        std::string bytes;
    };
    void Write(Session &, std::string_view bytes) override {
        writes.push_back({now, std::string(bytes)});
    }
    void TakeInput(Session &) override {}
    void Wait(Session &, int64_t ms) override { now += ms; }
    void Pause(Session &, int64_t ms) override { now += ms; }
    int64_t Milliseconds() const override { return now; }
    int64_t Seconds() const override { return now / 1000; }

    std::string All() const {
        std::string all;
        for (const auto &write : writes) all += write.bytes;
        return all;
    }
    // What was written since the write `from`.
    std::string Since(size_t from) const {
        std::string bytes;
        for (size_t i = from; i < writes.size(); ++i) bytes += writes[i].bytes;
        return bytes;
    }

    int64_t now = 0;
    std::vector<Written> writes;
};

struct Caller {
    explicit Caller(LineMode mode, bool cp437 = false, int64_t bps = 0) {
        session.backend = &recorder;
        session.output.cp437 = cp437;
        session.line.Configure({mode, bps});
    }
    Recorder recorder;
    Session session;
};

// What a terminal emulator shows of bytes in the caller's charset.
void FeedAs(ScreenModel &screen, const std::string &bytes, bool cp437) {
    screen.Feed(cp437 ? codepage::Cp437ToUtf8(bytes) : bytes);
}

terminal::Screen CaptureOf(const ScreenModel &model) {
    terminal::Screen screen;
    model.Capture(&screen);
    return screen;
}

// The first difference of two screens, "" when there is none.
std::string Difference(const terminal::Screen &got, const terminal::Screen &wanted) {
    for (int row = 0; row < terminal::kScreenRows; ++row) {
        for (int column = 0; column < terminal::kScreenColumns; ++column) {
            const terminal::Cell &a = got.At(row, column), &b = wanted.At(row, column);
            if (a == b) continue;
            return "row " + std::to_string(row) + " column " + std::to_string(column) + ": U+" +
                   std::to_string(a.ch) + " look " + std::to_string(a.look) + ", wanted U+" +
                   std::to_string(b.ch) + " look " + std::to_string(b.look);
        }
    }
    if (got.cursor_row != wanted.cursor_row || got.cursor_column != wanted.cursor_column) {
        return "cursor at " + std::to_string(got.cursor_row) + "," +
               std::to_string(got.cursor_column) + ", wanted " +
               std::to_string(wanted.cursor_row) + "," + std::to_string(wanted.cursor_column);
    }
    return "";
}

// Whether the bytes hold only characters, CR, LF, BS and the drawing sequences CUP, CUU, CUD,
// CUF, CUB, EL, SGR and ED 2: nothing that makes a terminal answer or change its modes.
bool OnlyDrawing(const std::string &bytes, bool cp437) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if (byte == '\r' || byte == '\n' || byte == '\b') continue;
        if (byte == 0x7F) {
            if (!cp437) return false;
            continue;
        }
        if (byte != 0x1B) {
            if (byte < 0x20) return false;
            continue;
        }
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return false;
        size_t end = i + 2;
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
                                      bytes[end] == ';')) {
            ++end;
        }
        if (end >= bytes.size()) return false;
        const std::string parameters = bytes.substr(i + 2, end - i - 2);
        const char final = bytes[end];
        if (final == 'J' && parameters != "2") return false;
        if (std::string("HABCDKmJ").find(final) == std::string::npos) return false;
        i = end;
    }
    return true;
}

std::string Goto(int column, int row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A screen as the lister draws one: a header bar, a frame line, rows in two colours.
std::string ListScreen(int first) {
    std::string s = "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;1;37;44m Mail list" + std::string(70, ' ');
    s += Goto(1, 2) + "\x1b[0;1;34;40m" + std::string(80, '\xc4');
    for (int row = 0; row < 17; ++row) {
        s += Goto(1, row + 4) + "\x1b[0;36;40m" + std::to_string(first + row) + "    ";
        s += "\x1b[0;1;37;40mSender " + std::to_string((first + row) % 7) + "   Subject of ";
        s += std::to_string(first + row) + "\x1b[K";
    }
    return s + Goto(1, 24) + "\x1b[0;30;46m Q Quit  Enter Read" + Goto(1, 4);
}

struct Case {
    const char *what;
    std::string old_screen;  // what the caller's terminal shows first
    std::string drawn;       // what the plug-in draws next, between two flushes
    size_t most;             // the changes may take at most this many bytes (CP437)
    bool resized = false;    // the caller's terminal changed size in between
    size_t most_utf8 = 0;    // the same as UTF-8, where it differs
};

std::vector<Case> Cases() {
    const std::string list = ListScreen(1);
    std::string lines;
    for (int i = 1; i <= 23; ++i) lines += "line " + std::to_string(i) + "\r\n";
    std::string progress;
    for (int i = 0; i < 20000; ++i) progress += "\xfe ";
    return {
        {"the same screen cleared and drawn again", list, list, 0},
        {"another page of the list", list, ListScreen(18), 800},
        {"the same text written over itself", list, Goto(1, 4) + "\x1b[0;36;40m1    ", 8},
        {"a colour change only", list,
         Goto(1, 4) + "\x1b[0;30;47m1    \x1b[0;1;33;41mSender 1   Subject of 1", 50},
        {"the light bar moved down a row", list + Goto(1, 4) + "\x1b[0;30;46m1    ",
         Goto(1, 4) + "\x1b[0;36;40m1    " + Goto(1, 5) + "\x1b[0;30;46m2    ", 30},
        {"a shorter row ends in blanks", list,
         Goto(1, 7) + "\x1b[0;1;37;40mX\x1b[K", 14},
        {"text scrolls off a text screen", "\x1b[2J\x1b[H" + lines,
         "line 24\r\nline 25\r\nline 26", 150},
        {"a resize", list, "", 1200, true, 1300},
        {"the wait prompt saves and restores the cursor", list,
         Goto(1, 23) + "\x1b" "7\x1b[0;1;33;40mPress Enter to continue\x1b" "8", 40},
        {"a character in the last column, then the next row", list,
         Goto(80, 10) + "\x1b[0;1;31;40m#" + Goto(1, 11) + "*", 24},
        {"the bottom right cell", "\x1b[2J", Goto(80, 24) + "Z" + Goto(1, 1), 14},
        {"the terminal's own colours and named ones", "\x1b[0m\x1b[2J\x1b[Hplain",
         "\x1b[H\x1b[0;37;40mplain\x1b[0mx\x1b[7mrev\x1b[0;5;1;35;42mblink", 50},
        {"intensity and blink turned off", "\x1b[2J\x1b[H\x1b[0;1;5;33;44mABC",
         "\x1b[H\x1b[0;33;44mA", 14},
        {"box characters and accented letters", "\x1b[2J",
         "\x1b[H\xc9\xcd\xcd\xbb \x82t\x82 \x94\x9a", 12, false, 25},
        {"the progress of a long scan", "\x1b[2J\x1b[H", progress, 2000, false, 3900},
        {"sequences only the model takes", list,
         "\x1b[?25l\x1b]0;title\x07\x1b[6n\x1b[c\x1b[?1049h\x1b[?1049l\x07", 0},
    };
}

TEST(LineOutput, ChangesTurnTheCallersScreenIntoTheModelsScreen) {
    for (const bool cp437 : {true, false}) {
        for (const Case &c : Cases()) {
            SCOPED_TRACE(std::string(c.what) + (cp437 ? ", CP437" : ", UTF-8"));
            // The plug-in's bytes are CP437; a UTF-8 caller gets its characters as UTF-8.
            auto as_sent = [&](const std::string &cp437_bytes) {
                return cp437 ? cp437_bytes : codepage::Cp437ToUtf8(cp437_bytes);
            };
            Caller caller(LineMode::Changes, cp437);
            Send(caller.session, as_sent(c.old_screen));
            Flush(caller.session);
            const std::string first = caller.recorder.All();
            ScreenModel model;  // the screen as the plug-in drew it
            FeedAs(model, as_sent(c.old_screen), cp437);
            ScreenModel fresh;  // a terminal emulator of its own that gets what the caller gets
            FeedAs(fresh, first, cp437);
            ASSERT_EQ(Difference(CaptureOf(fresh), CaptureOf(model)), "");

            // The caller's terminal holds the old screen as the first flush left it; the
            // changes make it the model's screen.
            const size_t before = caller.recorder.writes.size();
            Send(caller.session, as_sent(c.drawn));
            if (c.resized) ScreenUnknown(caller.session);
            Flush(caller.session);
            const std::string changes = caller.recorder.Since(before);
            FeedAs(model, as_sent(c.drawn), cp437);
            FeedAs(fresh, changes, cp437);
            EXPECT_EQ(Difference(CaptureOf(fresh), CaptureOf(model)), "");
            EXPECT_LE(changes.size(), cp437 || c.most_utf8 == 0 ? c.most : c.most_utf8)
                << TraceQuote(changes);
            EXPECT_TRUE(OnlyDrawing(first + changes, cp437)) << TraceQuote(first + changes);
            EXPECT_LE(caller.recorder.writes.size() - before, 1u) << "one write per flush";
            if (c.resized) {
                EXPECT_EQ(changes.rfind("\x1b[0m\x1b[2J", 0), 0u) << "drawn whole";
            }
        }
    }
}

// One random drawing step as plug-ins draw: moves, colours (the host's SGRs and a message's),
// text with CP437 letters and box characters, clears, line ends that scroll, the wait prompt's
// saved cursor, writes into the last column.
std::string RandomStep(std::mt19937 &random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char *const kColours[] = {"\x1b[0;37;40m", "\x1b[0;1;33;44m", "\x1b[0;30;46m",
                                           "\x1b[0m",       "\x1b[1;31m",     "\x1b[5m",
                                           "\x1b[7m",       "\x1b[0;1;5;35;42m", "\x1b[44m"};
    static const char kText[] = "abc XYZ 123 \x82\x94\xc4\xcd\xba\xfe\xb0\xdb.,";
    switch (pick(10)) {
        case 0: return Goto(1 + pick(80), 1 + pick(24));
        case 1: return kColours[pick(9)];
        case 2: return "\x1b[K";
        case 3: return pick(8) == 0 ? "\x1b[2J" : "\r\n";
        case 4: return "\x1b" "7" + Goto(1 + pick(80), 1 + pick(24)) + "x\x1b" "8";
        case 5: return Goto(80, 1 + pick(24)) + "#";
        default: {
            std::string text;
            for (int i = pick(30); i >= 0; --i) text += kText[pick(sizeof kText - 1)];
            return text;
        }
    }
}

TEST(LineOutput, RandomScreensArriveWholeAtEveryFlushAndEveryLineSpeed) {
    std::mt19937 random(16);
    for (int round = 0; round < 120; ++round) {
        const bool cp437 = round % 2 == 0;
        const int64_t bps = round % 3 == 0 ? 2400 : round % 3 == 1 ? 33600 : 0;
        SCOPED_TRACE("round " + std::to_string(round));
        Caller caller(LineMode::Changes, cp437, bps);
        ScreenModel model, terminal;
        for (int flush = 0; flush < 12; ++flush) {
            for (int step = static_cast<int>(random() % 12); step >= 0; --step) {
                std::string bytes = RandomStep(random);
                if (!cp437) bytes = codepage::Cp437ToUtf8(bytes);
                Send(caller.session, bytes);
                FeedAs(model, bytes, cp437);
            }
            if (random() % 5 == 0) ScreenUnknown(caller.session);
            // A paced line takes the screen in chunks: some flush points, then all of it.
            const size_t before = caller.recorder.writes.size();
            for (int wait = static_cast<int>(random() % 4); wait > 0; --wait) {
                Wait(caller.session, 50);
            }
            Flush(caller.session);
            const std::string changes = caller.recorder.Since(before);
            ASSERT_TRUE(OnlyDrawing(changes, cp437)) << TraceQuote(changes);
            FeedAs(terminal, changes, cp437);
            ASSERT_EQ(Difference(CaptureOf(terminal), CaptureOf(model)), "")
                << "flush " << flush;
        }
    }
}

// What goes to the backend, and when: one write per flush, at the flush points.
TEST(LineOutput, FlushPoints) {
    const struct {
        const char *what;
        LineMode mode;
        void (*events)(Session &, Recorder &);
        size_t writes;  // writes after the events
    } rows[] = {
        {"nothing goes before a flush point", LineMode::Buffered,
         [](Session &s, Recorder &) {
             Send(s, "a");
             Send(s, "b");
         },
         0},
        {"a wait flushes, in one write", LineMode::Buffered,
         [](Session &s, Recorder &) {
             Send(s, "a");
             Send(s, "b");
             Wait(s, 50);
         },
         1},
        {"the first poll after drawing does not, the next does", LineMode::Changes,
         [](Session &s, Recorder &) {
             Send(s, "a");
             TakeInput(s);
             Send(s, "b");
             TakeInput(s);
             TakeInput(s);
         },
         1},
        {"a key typed ahead holds the wait's flush back", LineMode::Changes,
         [](Session &s, Recorder &) {
             Send(s, "a");
             RemoteKey(s, "x", 'x');
             Wait(s, 1);
         },
         0},
        {"until the output is older than the interval", LineMode::Changes,
         [](Session &s, Recorder &r) {
             Send(s, "a");
             RemoteKey(s, "x", 'x');
             r.now += kFlushIntervalMs;
             Wait(s, 1);
         },
         1},
        {"long output goes when the plug-in is busy, then at the interval", LineMode::Buffered,
         [](Session &s, Recorder &r) {
             // Sent each millisecond: out once busy, then at the interval, and again.
             for (int i = 0; i < 3 * kFlushIntervalMs; ++i) {
                 Send(s, "ab");
                 r.now += 1;
             }
         },
         3},
        {"a screen drawn in less time than busy waits", LineMode::Changes,
         [](Session &s, Recorder &r) {
             Send(s, "a");
             r.now += kBusyMs - 1;
             Tick(s);
         },
         0},
        {"a busy plug-in's first output goes at its next service call", LineMode::Changes,
         [](Session &s, Recorder &r) {
             Send(s, "a");
             r.now += kBusyMs;
             Tick(s);
         },
         1},
        {"and what it draws next waits for the interval", LineMode::Changes,
         [](Session &s, Recorder &r) {
             Send(s, "a");
             r.now += kBusyMs;
             Tick(s);
             Send(s, "b");
             r.now += kFlushIntervalMs - 1;
             Tick(s);
         },
         1},
        {"a service call after the interval", LineMode::Changes,
         [](Session &s, Recorder &r) {
             Send(s, "a");
             r.now += kFlushIntervalMs;
             Tick(s);
         },
         1},
        {"after the line came back from a transfer, the first send goes at once",
         LineMode::Changes,
         [](Session &s, Recorder &) {
             Send(s, "a");
             Flush(s);
             ScreenUnknown(s);
             Send(s, "The file was sent.");
         },
         2},
        {"a flush with nothing new writes nothing", LineMode::Changes,
         [](Session &s, Recorder &) {
             Send(s, "a");
             Flush(s);
             Send(s, "\x1b[Ha");
             Flush(s);
             Wait(s, 50);
         },
         1},
        {"the direct line writes every send", LineMode::Direct,
         [](Session &s, Recorder &) {
             Send(s, "a");
             Send(s, "b");
         },
         2},
        {"a buffer that grows too long goes", LineMode::Buffered,
         [](Session &s, Recorder &) { Send(s, std::string(kMostBuffered, 'x')); }, 1},
    };
    for (const auto &row : rows) {
        Caller caller(row.mode);
        row.events(caller.session, caller.recorder);
        EXPECT_EQ(caller.recorder.writes.size(), row.writes) << row.what;
    }
}

TEST(LineOutput, BufferedOutputIsTheBytesAsSent) {
    Caller caller(LineMode::Buffered, true);
    const std::string drawn = "\x1b[2J\x1b[H\x1b[0;1;33;44m\xc9\xcd\xbb\r\nplain \x1b]0;t\x07";
    Send(caller.session, drawn.substr(0, 10));
    Send(caller.session, drawn.substr(10));
    Flush(caller.session);
    EXPECT_EQ(caller.recorder.All(), drawn);
    ASSERT_EQ(caller.recorder.writes.size(), 1u);
}

TEST(LineOutput, TheProgressOfALongScanCostsAFewBytesAFlush) {
    Caller caller(LineMode::Changes, true);
    Send(caller.session, "\x1b[2J\x1b[H");
    Flush(caller.session);
    const size_t start = caller.recorder.All().size();
    // 100,000 messages passed over in two seconds, two bytes of progress each.
    for (int i = 0; i < 100000; ++i) {
        Send(caller.session, "\xfe ");
        if (i % 50 == 0) caller.recorder.now += 1;
    }
    Flush(caller.session);
    const size_t flushes = caller.recorder.writes.size() - 1;
    EXPECT_GE(flushes, 30u);
    // The first flush fills the screen; each one after it moves the last row on.
    EXPECT_LT(caller.recorder.All().size() - start, 2000 + 40 * flushes);
}

// A busy scan's flushes each paint a row or two of its marks, whatever a mark costs in the
// caller's charset; the screen it ends on arrives whole at the end.
TEST(LineOutput, ABusyScansProgressPaintsARowOrTwoAFlushInEitherCharset) {
    for (const bool cp437 : {true, false}) {
        SCOPED_TRACE(cp437 ? "CP437" : "UTF-8");
        Caller caller(LineMode::Changes, cp437);
        Send(caller.session, "\x1b[2J\x1b[H");
        Flush(caller.session);
        const size_t before = caller.recorder.writes.size();
        const int64_t start = caller.recorder.now;
        const std::string mark = cp437 ? "\xfe " : "\xe2\x96\xa0 ";  // CP437 0xFE, U+25A0
        for (int i = 0; i < 100000; ++i) {
            Send(caller.session, mark);
            if (i % 50 == 0) caller.recorder.now += 1;
        }
        const size_t row = terminal::kScreenColumns / 2 * (cp437 ? 2 : 4);  // marks and blanks
        const auto intervals =
            static_cast<size_t>((caller.recorder.now - start) / kFlushIntervalMs);
        ASSERT_GT(caller.recorder.writes.size(), before + intervals / 2);
        EXPECT_LE(caller.recorder.writes.size(), before + intervals + 2)
            << "what a flush left waits an interval, not the next call";
        for (size_t w = before; w < caller.recorder.writes.size(); ++w) {
            EXPECT_LE(caller.recorder.writes[w].bytes.size(), kProgressBytes + row + 16) << w;
        }
        Send(caller.session, "\x1b[2J\x1b[Hdone");
        Flush(caller.session);
        ScreenModel model, shown;
        model.Feed(cp437 ? codepage::Cp437ToUtf8("\x1b[2J\x1b[Hdone") : "\x1b[2J\x1b[Hdone");
        FeedAs(shown, caller.recorder.All(), cp437);
        EXPECT_EQ(Difference(CaptureOf(shown), CaptureOf(model)), "");
    }
}

TEST(LineOutput, APacedLineCarriesTenBitsAByteAtItsSpeed) {
    const struct {
        LineMode mode;
        int64_t bps;
    } rows[] = {{LineMode::Buffered, 2400}, {LineMode::Direct, 300}, {LineMode::Buffered, 33600}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.bps) + " bps");
        Caller caller(row.mode, false, row.bps);
        const std::string bytes(600, 'x');
        Send(caller.session, bytes);
        Flush(caller.session);
        ASSERT_EQ(caller.recorder.All(), bytes);
        const int64_t ms = 600 * 10 * 1000 / row.bps;
        const size_t piece = static_cast<size_t>(std::max<int64_t>(1, row.bps / 1000));
        // The line takes its pieces at its speed: the last one when 600 bytes' time is over.
        EXPECT_NEAR(static_cast<double>(caller.recorder.writes.back().ms),
                    static_cast<double>(ms), static_cast<double>(ms) / 50 + 1);
        for (const auto &write : caller.recorder.writes) EXPECT_LE(write.bytes.size(), piece);
    }
}

TEST(LineOutput, ASlowLineSendsTheScreenTheCallersKeysLeadTo) {
    // The caller turns three pages while the first one is still on its way at 2400 bps: he
    // gets the top of the first page and then the last page, not the pages between.
    Caller caller(LineMode::Changes, true, 2400);
    ScreenModel model, terminal;
    for (int page = 0; page < 4; ++page) {
        const std::string screen = ListScreen(1 + 17 * page);
        Send(caller.session, screen);
        FeedAs(model, screen, true);
        for (int ms = 0; ms < 1000; ms += 50) Wait(caller.session, 50);
    }
    Flush(caller.session);
    FeedAs(terminal, caller.recorder.All(), true);
    EXPECT_EQ(Difference(CaptureOf(terminal), CaptureOf(model)), "");
    EXPECT_LT(caller.recorder.All().size(), 2 * ListScreen(1).size());
}

}  // namespace
}  // namespace session
