// text_pieces_test.cpp - a message's display text read on in pieces: the text of DisplayLines
// with a CR after each line, whatever the stored pieces' bounds; escape sequences are the
// text's own (the message base filters nothing for a terminal).
#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;

// `part` `times` over.
std::string Repeat(const std::string &part, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += part;
    return text;
}

// Every line gets a CR, even one whose raw text had no end: "one\ntwo" gives the lines "one" and
// "two" and so "one\rtwo\r".
std::string Joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + '\r';
    return text;
}

// The whole display text of the base's only message, stored as `raw`, read piece by piece.
std::string ReadAllPieces(const std::string &raw, const std::string &charset, Status *status) {
    ScratchDir dir;
    msgbase::Base base;
    EXPECT_EQ(msgbase::Create(dir / "t", &base), Status::Ok) << base.error;
    uint32_t number = 0;
    const std::string placeholder = raw.empty() ? "" : std::string(raw.size() - 1, 'x') + "\r";
    EXPECT_EQ(msgbase::Append(base, Echo("W", "S", placeholder), &number), Status::Ok);
    msgbase::Message message;
    EXPECT_EQ(msgbase::Read(base, number, &message), Status::Ok);
    std::string jdt = ReadFile(base.jdt_path);
    // Equal lengths keep the file size, and the offset and length in the header, true.
    jdt.replace(message.text_offset, raw.size(), raw);
    WriteFile(base.jdt_path, jdt);
    // Set only in the message in memory, and before StartText is given it; the header on disk
    // keeps its own charset.
    message.charset = charset;
    msgbase::TextReader reader;
    msgbase::StartText(message, &reader);
    std::string text;
    for (std::string_view piece;;) {
        *status = msgbase::NextTextPiece(base, &reader, &piece);
        // An empty piece with Ok is the end of the text. On an error the text so far is returned,
        // and the caller learns of it from `status`.
        if (*status != Status::Ok || piece.empty()) return text;
        // The view owns no bytes, so they are copied before the next call.
        text.append(piece);
    }
}

TEST(TextPieces, ThePiecesAreTheDisplayLinesEachEndedByCr) {
    constexpr size_t kStored = 32768;  // the stored text is converted this much at a time
    // Sizes are chosen to put a bound at a delicate byte. kStored - 1 x and a CR fill the first
    // stored piece, so the LF opens the second. "tide\n" 6553 times is 32765 bytes, and "a\r\n"
    // fills the piece exactly. The NUL case gives its length, 13, because a plain literal would
    // end at the NUL. Literals are split after an escape such as \xDF where the next letter would
    // be read as a hex digit.
    struct {
        const char *name;
        std::string raw;
        std::string charset;
    } cases[] = {
        {"CR", "one\rtwo\r", "CP437 2"},
        {"CR LF", "one\r\ntwo\r\n", "CP437 2"},
        {"LF, no end", "one\ntwo", ""},
        {"kludges", "\x01MSGID: 2:250/1 1\r\x01PID: x\rtext\r\x01Via y", "CP437 2"},
        {"NUL ends it", std::string("a\rb\0junk\rmore", 13), "CP437 2"},
        {"empty", "", "CP437 2"},
        {"Latin-1", "Gr\xFC\xDF" "e\rK\xF6ln\r", "LATIN-1 2"},
        {"CHRS in the text", "\x01" "CHRS: LATIN-1 2\rK\xF6ln\r", ""},
        {"CR LF across stored pieces", std::string(kStored - 1, 'x') + "\r\ny\r", "CP437 2"},
        {"kludge across stored pieces",
         std::string(kStored - 2, 'x') + "\r\x01" "CHRS: UTF-8\rK\xC3\xB6ln\r", ""},
        {"long LF text", Repeat("The tide comes in at the quay\n\n", 3000), "CP437 2"},
        {"LF text, then a piece with a kludge",
         Repeat("quay\n", kStored / 5) + "\x01PID: x\ntext\n", "CP437 2"},
        {"LF text, then CR LF", Repeat("tide\n", kStored / 5) + "a\r\nb\r\n", "CP437 2"},
        {"CR LF text split after its CR, then LF lines",
         std::string(kStored - 1, 'x') + "\r\ny\nz\n", "CP437 2"},
        {"LF text in a line that the piece before began",
         std::string(kStored - 4, 'x') + "\ny\nzz" + Repeat("w\n", 9), "CP437 2"},
        {"a kludge line through a whole stored piece",
         "a\r\x01PID: " + std::string(2 * kStored, 'k') + "\rb\r", "CP437 2"},
        {"a last line without its end after a stored piece", std::string(kStored + 5, 'z'),
         "CP437 2"},
        {"escapes are the text's own", "\x1b[1;33mgold\x1b[6n\x07\r\x1b]0;t\x07x\r", "CP437 2"},
    };
    for (const auto &c : cases) {
        // Starts as Error, so the Ok expected below must have come from the reader.
        Status status = Status::Error;
        // DisplayLines over the whole raw text is the measure here; its own results are pinned
        // down in text_test.cpp.
        EXPECT_EQ(ReadAllPieces(c.raw, c.charset, &status),
                  Joined(msgbase::DisplayLines(c.raw, c.charset)))
            << c.name;
        EXPECT_EQ(status, Status::Ok) << c.name;
    }
}

TEST(TextPieces, ATextPastTheEndOfTheFileIsAnError) {
    ScratchDir dir;
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(dir / "t", &base), Status::Ok) << base.error;
    uint32_t number = 0;
    ASSERT_EQ(msgbase::Append(base, Echo("W", "S", std::string(5000, 'x')), &number), Status::Ok);
    msgbase::Message message;
    ASSERT_EQ(msgbase::Read(base, number, &message), Status::Ok);
    const std::string jdt = ReadFile(base.jdt_path);
    // The message was read before the cut, so its length still counts the ten bytes now gone.
    WriteFile(base.jdt_path, jdt.substr(0, jdt.size() - 10));
    msgbase::TextReader reader;
    msgbase::StartText(message, &reader);
    std::string_view piece;
    // The text is shorter than one stored piece of 32768 bytes, so the first call already meets
    // the end of the file.
    EXPECT_EQ(msgbase::NextTextPiece(base, &reader, &piece), Status::Error);
    EXPECT_NE(base.error.find("runs past the end of the file"), std::string::npos) << base.error;
}

}  // namespace
