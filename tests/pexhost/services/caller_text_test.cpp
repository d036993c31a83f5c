// caller_text_test.cpp - a message's text read in pieces as a caller's terminal is given it: the
// same text as DisplayLines through the safe-terminal filter with a CR after each line, whatever
// the pieces' sizes, offsets and the stored pieces' bounds.
#include "pexhost/services/caller_text.h"
#include "pexhost/terminal/safe_text.h"
#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;

// The lines as a caller's terminal is given them: filtered, each ended by a CR.
std::string Joined(const std::vector<std::string> &lines) {
    std::string text;
    // Each line is filtered in a call of its own and the CR is added afterwards, so a sequence cut
    // off by a line's end cannot reach into the next line and the CR itself never meets the
    // filter.
    for (const std::string &line : lines) text += terminal::SafeText(line) + '\r';
    return text;
}

// A base with one message whose stored text is exactly `raw` (written over the placeholder
// text that Append stored), and that message with the given header charset.
class StoredText {
public:
    // Append is given a text of the same length and the bytes are then replaced in the .jdt file,
    // so that NULs, broken UTF-8 and odd line ends are stored exactly as the test wrote them.
    StoredText(const std::string &raw, const std::string &charset) {
        EXPECT_EQ(msgbase::Create(dir_ / "t", &base_), Status::Ok) << base_.error;
        uint32_t number = 0;
        // An 8-byte raw gives seven x and a CR. The empty case is taken apart because size() - 1
        // would wrap round to a huge count.
        const std::string placeholder = raw.empty() ? "" : std::string(raw.size() - 1, 'x') + "\r";
        EXPECT_EQ(msgbase::Append(base_, Echo("W", "S", placeholder), &number), Status::Ok);
        EXPECT_EQ(msgbase::Read(base_, number, &message_), Status::Ok);
        // The replacement below holds only if the stored length is that of raw: then no byte after
        // the text moves and the header's offset and length stay true.
        EXPECT_EQ(message_.text_length, raw.size());
        std::string jdt = ReadFile(base_.jdt_path);
        jdt.replace(message_.text_offset, raw.size(), raw);
        WriteFile(base_.jdt_path, jdt);
        // The charset is set in this copy alone, not in the base's header, so a test must start
        // its reader from message() and not from a message read again.
        message_.charset = charset;
    }
    msgbase::Base &base() { return base_; }
    const msgbase::Message &message() const { return message_; }

    // The whole text read on piece by piece from `offset`, `room` bytes a piece.
    std::string ReadOn(services::CallerText &reader, uint64_t offset, size_t room) {
        // The room must be above 0: with 0 no piece could ever be shorter than the room and the
        // loop would not end.
        std::string text;
        std::vector<char> buffer(room);
        for (;;) {
            // Set back on each turn, so that a failing call which places nothing ends the loop
            // instead of repeating the last piece.
            size_t placed = 0;
            EXPECT_EQ(services::ReadCallerText(base_, &reader, offset, buffer.data(), room,
                                               &placed),
                      Status::Ok)
                << base_.error;
            text.append(buffer.data(), placed);
            offset += placed;
            // A piece that is not full marks the end. A text that fills its last piece exactly
            // takes one more call, which places 0 bytes: 8 bytes at a room of 1 take nine calls.
            if (placed < room) return text;
        }
    }

private:
    // Declared before base_, so the directory exists when the constructor creates the base in it
    // and is destroyed after the base.
    ScratchDir dir_;
    msgbase::Base base_;
    msgbase::Message message_;
};

std::string Repeat(const std::string &part, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += part;
    return text;
}

TEST(CallerText, AnyPieceSizeGivesTheDisplayLinesEachEndedByCr) {
    constexpr size_t kStored = 32768;  // the stored text is converted this much at a time
    // 11666 repeats of 6 bytes make 69996 bytes, more than two stored pieces. Byte 32768 is the
    // second byte of an ä and byte 65536 the second of a ═, so both bounds fall inside a
    // character.
    const std::string utf8_line = Repeat("a\xC3\xA4\xE2\x95\x90", 70000 / 6);  // a ä ═
    // The rows go from line ends and kludges through charsets to escapes. Those built from kStored
    // less a few bytes put the bound inside a CR LF, a kludge, a character or a sequence: kStored
    // - 1 x's leave the CR as the last byte of one piece and the LF as the first of the next.
    struct {
        const char *name;
        // A std::string with its length, as one row holds a NUL in the middle: 13 bytes, of which
        // a plain literal would keep three.
        std::string raw;
        std::string charset;
    } cases[] = {
        {"CR", "one\rtwo\r", "CP437 2"},
        {"CR LF", "one\r\ntwo\r\n", "CP437 2"},
        {"LF, no end", "one\ntwo", ""},
        {"mixed", "a\rb\r\nc\nd", "CP437 2"},
        {"empty lines", "a\r\r\rb\r", "CP437 2"},
        {"LF CR", "a\n\rb", "CP437 2"},
        {"kludges", "\x01MSGID: 2:250/1 1\r\x01PID: x\rtext\r\x01Via y", "CP437 2"},
        {"NUL ends it", std::string("a\rb\0junk\rmore", 13), "CP437 2"},
        {"empty", "", "CP437 2"},
        {"one line end", "\r", "CP437 2"},
        {"Latin-1", "Gr\xFC\xDF" "e\rK\xF6ln\r", "LATIN-1 2"},
        {"UTF-8 broken", "a\xC3\rb\xFF" "c\xC0\xAF\r\xF0\x9F\x98", "UTF-8 4"},
        {"CHRS in the text", "\x01" "CHRS: LATIN-1 2\rK\xF6ln\r", ""},
        {"CHARSET at the end", "K\xC3\xB6ln\r\x01" "CHARSET: UTF-8", ""},
        {"an empty CHRS before one that names a charset",
         "\x01" "CHRS:\r\x01PID: x\r\x01" "CHRS: LATIN-1 2\rK\xF6ln\r", ""},
        {"a CHRS value after many blanks",
         "\x01" "CHRS:" + std::string(60, ' ') + "UTF-8 4\rK\xC3\xB6ln\r", ""},
        {"CR LF across stored pieces", std::string(kStored - 1, 'x') + "\r\ny\r", "CP437 2"},
        {"kludge across stored pieces",
         std::string(kStored - 2, 'x') + "\r\x01" "CHRS: UTF-8\rK\xC3\xB6ln\r", ""},
        {"UTF-8 across stored pieces",
         std::string(kStored - 1, 'x') + "\xC3\xA4\r" + std::string(kStored, 'y'), "UTF-8 4"},
        {"a UTF-8 line longer than it is held", utf8_line + "\r" + utf8_line, "UTF-8 4"},
        {"long CR text", Repeat("The tide comes in at the quay\r", 5000), "CP437 2"},
        {"escapes kept and dropped", "\x1b[1;33mgold\x1b[0m\x1b[6n\x07\r\x1b]0;t\x07x\r",
         "CP437 2"},
        {"a CSI across stored pieces",
         std::string(kStored - 3, 'x') + "\x1b[31mred\x1b[2J\r", "CP437 2"},
        {"an OSC across stored pieces to the line end",
         std::string(kStored - 2, 'x') + "\x1b]52;c;" + std::string(kStored, 'Q') + "\ry\r",
         "CP437 2"},
        {"a CSI cut by the line end", "a\x1b[31\rm\r", "CP437 2"},
        {"ESC at the stored piece's end", std::string(kStored - 1, 'x') + "\x1b\x1b[1mb",
         "CP437 2"},
        {"escapes in LF lines", "a\x1b[5n\nb\x1b[1m\n", ""},
        {"escapes in a kludge line", "\x01PID: \x1b[2J\rtext\x1b[2J\r", "CP437 2"},
        {"escapes in UTF-8", "K\xC3\xB6ln\x1b[0c\x1b[1mx\r\x1b]2;\xC3\xA4\x07y", "UTF-8 4"},
        {"escapes in a UTF-8 line longer than it is held",
         utf8_line + "\x1b[1m" + Repeat("\x1b[6n\xC3\xA4", 20000) + "\r", "UTF-8 4"},
    };
    for (const auto &c : cases) {
        StoredText stored(c.raw, c.charset);
        const std::string expected = Joined(msgbase::DisplayLines(c.raw, c.charset));
        // A room of 1 puts a piece's bound after each byte, 7 and 3999 fall out of step with lines
        // and stored pieces, and 1 MiB takes any of these texts in a single call.
        for (size_t room : {size_t{1}, size_t{7}, size_t{3999}, size_t{1} << 20}) {
            // A new reader for each size, so that nothing kept from the previous pass can hide a
            // mistake in this one.
            services::CallerText reader;
            services::StartCallerText(stored.message(), &reader);
            EXPECT_EQ(stored.ReadOn(reader, 0, room), expected) << c.name << ", room " << room;
        }
    }
}

// What the filter drops never reaches the pieces; what draws does.
TEST(CallerText, TheTextIsWhatACallersTerminalIsGiven) {
    StoredText stored("The \x1b[1mlight\x07house\x1b[0m\x1b[6n\r\x1b]2;beacon\x07quay\r",
                      "CP437 2");
    services::CallerText reader;
    services::StartCallerText(stored.message(), &reader);
    // The expected text is written out here, because the table above runs the same filter on both
    // sides and would not notice one that let everything through.
    EXPECT_EQ(stored.ReadOn(reader, 0, 4000), "The \x1b[1mlighthouse\x1b[0m\rquay\r");
}

TEST(CallerText, ReadsFromAnyOffsetForwardAndBack) {
    std::string raw;
    // CR LF is stored but a single CR is given, so offsets in the caller's text fall one byte
    // behind the stored ones with each line: 64890 bytes stored, 58890 given.
    for (int i = 0; i < 6000; ++i) raw += "line " + std::to_string(i) + "\r\n";
    StoredText stored(raw, "CP437 2");
    const std::string expected = Joined(msgbase::DisplayLines(raw, "CP437 2"));
    services::CallerText reader;
    services::StartCallerText(stored.message(), &reader);
    char piece[100];
    size_t placed = 0;
    // A jump ahead, then the very place where that 100-byte piece ended, then back almost to the
    // start, then ahead again past a stored piece's length.
    for (uint64_t offset : {uint64_t{20000}, uint64_t{20100}, uint64_t{5}, uint64_t{33000}}) {
        ASSERT_EQ(services::ReadCallerText(stored.base(), &reader, offset, piece, sizeof piece,
                                           &placed),
                  Status::Ok);
        EXPECT_EQ(std::string(piece, placed), expected.substr(offset, sizeof piece)) << offset;
    }
    // Reading at the end or beyond it is no error: the status stays Ok and nothing is placed.
    for (uint64_t offset : {uint64_t{expected.size()}, uint64_t{expected.size() + 10}}) {
        ASSERT_EQ(services::ReadCallerText(stored.base(), &reader, offset, piece, sizeof piece,
                                           &placed),
                  Status::Ok);
        EXPECT_EQ(placed, 0u) << offset;
    }
}

TEST(CallerText, ATextPastTheEndOfTheFileIsAnError) {
    StoredText stored(std::string(5000, 'x'), "CP437 2");
    const std::string jdt = ReadFile(stored.base().jdt_path);
    // The header still promises 5000 bytes of text, but the file now ends 10 bytes short of them.
    WriteFile(stored.base().jdt_path, jdt.substr(0, jdt.size() - 10));
    services::CallerText reader;
    services::StartCallerText(stored.message(), &reader);
    char piece[100];
    size_t placed = 0;
    // The 100 bytes asked for are all still in the file; the call must fail on the text as a whole
    // and not hand out its beginning.
    EXPECT_EQ(services::ReadCallerText(stored.base(), &reader, 0, piece, sizeof piece, &placed),
              Status::Error);
    EXPECT_NE(stored.base().error.find("runs past the end of the file"), std::string::npos)
        << stored.base().error;
}

}  // namespace
