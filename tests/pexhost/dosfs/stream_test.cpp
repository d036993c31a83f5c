// stream_test.cpp - reading and writing through the DOS file view: text mode line ends and
// Ctrl-Z, fgets with small buffers, fread/fwrite counts, binary round trips, append, update
// mode, and the mode strings and files that must not open.
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "tests/pexhost/dosfs/fixture.h"

namespace dosfs_test {
namespace {

// The lines Gets returns with a buffer of `size`, each as returned.
std::vector<std::string> Lines(dosfs::File &file, int size) {
    std::vector<std::string> lines;
    // The filling is '#', not zero, so strlen depends on the terminator Gets writes. The spare
    // byte lets an overrun by one show up as a length of `size`, which the check below rejects.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
    while (char *line = file.Gets(buffer.data(), size)) {
        EXPECT_EQ(line, buffer.data());
        EXPECT_LE(std::strlen(line), static_cast<size_t>(size - 1));
        lines.emplace_back(line);
        // Ends the loop if Gets never returns null; the longest list expected in these tests has
        // 16 entries.
        if (lines.size() > 100) break;
    }
    return lines;
}

struct TextCase {
    std::string bytes;
    std::string text;               // what Read gives in text mode
    std::vector<std::string> lines; // what Gets gives with a large buffer
};

// Only a CR directly before LF is dropped: "\r\r\n\n" reads as "\r\n\n", with the first CR kept. A
// CR held back to see what follows must still be delivered when Ctrl-Z or the end of the file
// comes next, as in "cr\r\x1A".
TEST_F(DosFsTest, TextModeReadsCrLfAndLfAsOneLineFeedAndStopsAtCtrlZ) {
    const std::vector<TextCase> cases = {
        {"one\r\ntwo\r\n", "one\ntwo\n", {"one\n", "two\n"}},
        {"one\ntwo\n", "one\ntwo\n", {"one\n", "two\n"}},
        {"a\rb\r\n", "a\rb\n", {"a\rb\n"}},
        {"end\r", "end\r", {"end\r"}},
        {"\r\r\n\n", "\r\n\n", {"\r\n", "\n"}},
        {"no end", "no end", {"no end"}},
        {"one\r\n\x1A" "hidden\r\n", "one\n", {"one\n"}},
        {"cut\x1Ahere", "cut", {"cut"}},
        {"cr\r\x1A" "x", "cr\r", {"cr\r"}},
        {"\x1A", "", {}},
        {"", "", {}},
    };
    for (const TextCase &c : cases) {
        WriteHost(C("WORK/T.TXT"), c.bytes);
        for (const char *mode : {"r", "rt"}) {
            EXPECT_EQ(ReadAll("T.TXT", mode), c.text) << mode << " " << testing::PrintToString(c.bytes);
        }
        // ReadAll closed its own stream, so Gets starts on a fresh one from the first byte.
        auto file = dosfs::Open(map_, "T.TXT", "rt", nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(Lines(*file, 256), c.lines) << testing::PrintToString(c.bytes);
        // Ctrl-Z stays the end: reading again still finds nothing.
        char buffer[8];
        EXPECT_EQ(file->Gets(buffer, sizeof buffer), nullptr);
        EXPECT_EQ(file->Read(buffer, 1, sizeof buffer), 0u);
    }
}

// CR LF, a lone CR and Ctrl-Z, which text mode treats specially, come back unchanged.
TEST_F(DosFsTest, BinaryModeReadsEveryByte) {
    const std::string bytes = "a\r\nb\rc\x1A" "d\n\0\xFF" "e";
    WriteHost(C("WORK/B.DAT"), bytes);
    EXPECT_EQ(ReadAll("B.DAT", "rb"), bytes);
}

TEST_F(DosFsTest, GetsWithSmallBuffersSplitsLongLinesAndKeepsCrLfTogether) {
    WriteHost(C("WORK/L.TXT"), "abcdefg\r\nhi\r\n\r\nlast");
    struct Case {
        int size;
        std::vector<std::string> lines;
    };
    // A buffer of `size` holds size - 1 characters, counted after CR LF has become LF. Size 9 just
    // fits "abcdefg\n"; size 8 leaves the "\n" for the next call, and the CR never appears alone.
    const std::vector<Case> cases = {
        {2, {"a", "b", "c", "d", "e", "f", "g", "\n", "h", "i", "\n", "\n", "l", "a", "s", "t"}},
        {3, {"ab", "cd", "ef", "g\n", "hi", "\n", "\n", "la", "st"}},
        {8, {"abcdefg", "\n", "hi\n", "\n", "last"}},
        {9, {"abcdefg\n", "hi\n", "\n", "last"}},
    };
    for (const Case &c : cases) {
        auto file = dosfs::Open(map_, "L.TXT", "r", nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(Lines(*file, c.size), c.lines) << "size " << c.size;
    }
}

TEST_F(DosFsTest, GetsWithSizeOneOrLessBehavesAsTheCLibrary) {
    WriteHost(C("WORK/L.TXT"), "xy\n");
    auto file = dosfs::Open(map_, "L.TXT", "r", nullptr);
    ASSERT_NE(file, nullptr);
    char buffer[4] = "###";
    // Size 1 has room for the terminator only, so Gets succeeds without consuming anything. The
    // full "xy\n" in the last check confirms that none of these calls moved the position.
    EXPECT_EQ(file->Gets(buffer, 1), buffer);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(file->Gets(buffer, 0), nullptr);
    EXPECT_EQ(file->Gets(buffer, -5), nullptr);
    EXPECT_STREQ(file->Gets(buffer, sizeof buffer), "xy\n");
}

// The translated text is "ab\ncd\ne", 7 bytes, and items are counted on that, not on the 9 bytes
// in the file.
TEST_F(DosFsTest, ReadCountsWholeItemsOfTheTranslatedText) {
    WriteHost(C("WORK/R.TXT"), "ab\r\ncd\r\ne");
    auto file = dosfs::Open(map_, "R.TXT", "rt", nullptr);
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, 3, 2), 2u); // "ab\ncd\n"
    EXPECT_EQ(std::string(buffer, 6), "ab\ncd\n");
    EXPECT_EQ(file->Read(buffer, 2, 4), 0u); // one byte left: no whole item
    // The incomplete item above still used up the last byte, as fread does, so nothing is left
    // until Rewind.
    EXPECT_EQ(file->Read(buffer, 1, 4), 0u);
    file->Rewind();
    EXPECT_EQ(file->Read(buffer, 1, sizeof buffer), 7u);
    // SIZE_MAX times 2 wraps round in size_t, so a size computed without an overflow check would
    // be wrong; the count must still be 0.
    EXPECT_EQ(file->Read(buffer, SIZE_MAX, 2), 0u);
}

// LF gains a CR unless the byte before it was one. That byte is remembered between calls: "one\r"
// followed by "\ntwo" gives a single CR LF. A Ctrl-Z from the caller is written like any other
// byte.
TEST_F(DosFsTest, TextModeWritesCrLfAndNeverDoublesACallersCr) {
    struct Case {
        std::vector<std::string> writes; // one Write call each
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {{"one\ntwo\n"}, "one\r\ntwo\r\n"},
        {{"one\r\ntwo\r\n"}, "one\r\ntwo\r\n"},
        {{"one\r", "\ntwo"}, "one\r\ntwo"},
        {{"\n\n"}, "\r\n\r\n"},
        {{"a\rb\n"}, "a\rb\r\n"},
        {{"\r\r\n"}, "\r\r\n"},
        {{"end\x1A"}, "end\x1A"},
    };
    for (const Case &c : cases) {
        auto file = dosfs::Open(map_, "W.TXT", "w", nullptr);
        ASSERT_NE(file, nullptr);
        // Write reports the caller's bytes, not the larger number that reaches the file once CRs
        // are added.
        for (const std::string &w : c.writes) EXPECT_EQ(file->Write(w.data(), 1, w.size()), w.size());
        EXPECT_EQ(file->Close(), 0);
        EXPECT_EQ(ReadHost(C("WORK/W.TXT")), c.bytes) << testing::PrintToString(c.writes);
    }
    auto file = dosfs::Open(map_, "W.TXT", "wt", nullptr);
    ASSERT_NE(file, nullptr);
    // Two items of 3 bytes are reported although 8 bytes are stored.
    EXPECT_EQ(file->Write("ab\ncd\n", 3, 2), 2u);
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(ReadHost(C("WORK/W.TXT")), "ab\r\ncd\r\n");
}

TEST_F(DosFsTest, BinaryRoundTripIsRaw) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Adds an LF without CR, a CR LF pair and a final CR, the sequences that text translation
    // would alter or hold back.
    bytes += "\n\r\n\r";
    ASSERT_TRUE(WriteAll("RAW.BIN", "wb", bytes));
    EXPECT_EQ(ReadHost(C("WORK/RAW.BIN")), bytes);
    EXPECT_EQ(ReadAll("raw.bin", "rb"), bytes);
}

TEST_F(DosFsTest, WriteTruncatesAppendAddsAndReadNeedsAFile) {
    // "r" must not create the file; the "a" that follows does.
    EXPECT_EQ(ReadAll("LOG.TXT", "r"), "(refused)");
    ASSERT_TRUE(WriteAll("LOG.TXT", "a", "first\n"));
    ASSERT_TRUE(WriteAll("log.txt", "at", "second\n"));
    ASSERT_TRUE(WriteAll("LOG.TXT", "ab", "raw\n"));
    EXPECT_EQ(ReadHost(C("WORK/LOG.TXT")), "first\r\nsecond\r\nraw\n");
    // "Log.Txt" matches the existing LOG.TXT, which is emptied and rewritten under its old name.
    // On a case-sensitive host, opening the name as typed would leave a second file.
    ASSERT_TRUE(WriteAll("Log.Txt", "w", "new\n"));
    EXPECT_EQ(ReadHost(C("WORK/LOG.TXT")), "new\r\n");
    EXPECT_FALSE(fs::exists(C("WORK/Log.Txt")));
}

TEST_F(DosFsTest, UpdateModeSwitchesBetweenReadingAndWriting) {
    WriteHost(C("WORK/U.TXT"), "line one\r\nline two\r\n");
    auto file = dosfs::Open(map_, "U.TXT", "r+", nullptr);
    ASSERT_NE(file, nullptr);
    char buffer[32];
    EXPECT_STREQ(file->Gets(buffer, sizeof buffer), "line one\n");
    // C requires a seek between reading and writing on one stream; File is expected to manage the
    // switch itself. The write must land at offset 10, just after the line Gets returned, even if
    // more had been read ahead. Five characters become 6 bytes and cover "line t".
    EXPECT_EQ(file->Write("LINE\n", 1, 5), 5u);
    EXPECT_STREQ(file->Gets(buffer, sizeof buffer), "wo\n"); // "LINE\r\n" took "line t"
    file->Rewind();
    EXPECT_STREQ(file->Gets(buffer, sizeof buffer), "line one\n");
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(ReadHost(C("WORK/U.TXT")), "line one\r\nLINE\r\nwo\r\n");

    // With "a+" the write goes to the end, and Rewind then lets reading begin at the top. The "b"
    // shows in the CR that Gets returns.
    auto appending = dosfs::Open(map_, "U.TXT", "a+b", nullptr);
    ASSERT_NE(appending, nullptr);
    EXPECT_EQ(appending->Write("tail", 1, 4), 4u);
    appending->Rewind();
    EXPECT_STREQ(appending->Gets(buffer, sizeof buffer), "line one\r\n");
    EXPECT_EQ(appending->Close(), 0);
    EXPECT_EQ(ReadHost(C("WORK/U.TXT")), "line one\r\nLINE\r\nwo\r\ntail");
}

TEST_F(DosFsTest, ADirectionTheModeDoesNotAllowDoesNothing) {
    WriteHost(C("WORK/F.TXT"), "keep\n");
    auto reading = dosfs::Open(map_, "F.TXT", "r", nullptr);
    ASSERT_NE(reading, nullptr);
    // The refused Write must not disturb the stream, as the Gets after it still returns the whole
    // line.
    EXPECT_EQ(reading->Write("x", 1, 1), 0u);
    char buffer[16];
    EXPECT_STREQ(reading->Gets(buffer, sizeof buffer), "keep\n");
    EXPECT_EQ(reading->Close(), 0);
    EXPECT_EQ(ReadHost(C("WORK/F.TXT")), "keep\n");

    auto writing = dosfs::Open(map_, "F.TXT", "a", nullptr);
    ASSERT_NE(writing, nullptr);
    EXPECT_EQ(writing->Gets(buffer, sizeof buffer), nullptr);
    EXPECT_EQ(writing->Read(buffer, 1, sizeof buffer), 0u);
    EXPECT_EQ(writing->Close(), 0);
    // A second Close reports failure, and a Write on the closed file returns 0 items.
    EXPECT_NE(writing->Close(), 0);
    EXPECT_EQ(writing->Write("x", 1, 1), 0u);
}

TEST_F(DosFsTest, BadModeStringsFailCleanlyAndTouchNothing) {
    WriteHost(C("WORK/F.TXT"), "keep");
    // A mode is r, w or a, then at most one '+' and at most one of b or t, in either order. So
    // "rb+" and "r+b" both open, while "rtb" and "wbt" fail for naming both kinds.
    for (const char *mode : {"", "x", "R", "rw", "wbb", "r++", "rtb", "wbt", "w x", "a\xFF", "+r", "b"}) {
        std::string error;
        EXPECT_EQ(dosfs::Open(map_, "F.TXT", mode, &error), nullptr) << mode;
        EXPECT_NE(error.find("mode"), std::string::npos) << mode << ": " << error;
    }
    // Some of the bad modes begin with w, so the whole string has to be checked before the file is
    // opened and truncated.
    EXPECT_EQ(ReadHost(C("WORK/F.TXT")), "keep");
    for (const char *mode : {"r", "rt", "rb", "r+", "r+b", "rb+", "rt+", "w", "wt", "w+", "ab", "a+t"}) {
        EXPECT_NE(dosfs::Open(map_, "F.TXT", mode, nullptr), nullptr) << mode;
    }
}

TEST_F(DosFsTest, DirectoriesAndSpecialFilesDoNotOpen) {
    fs::create_directories(C("WORK/SUB"));
    // Opening a FIFO can block until the other end is opened, so a plain open could hang the test.
    // The type has to be found out without waiting.
    ASSERT_EQ(mkfifo(C("WORK/FIFO").c_str(), 0600), 0);
    // The empty path is the current directory and "C:\" the root of the drive, so both are refused
    // as directories.
    for (const char *path : {"SUB", "sub\\", "C:\\", "", "FIFO"}) {
        for (const char *mode : {"r", "rb", "w", "a", "r+"}) {
            std::string error;
            EXPECT_EQ(dosfs::Open(map_, path, mode, &error), nullptr) << path << " " << mode;
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_TRUE(fs::is_directory(C("WORK/SUB")));
}

}  // namespace
}  // namespace dosfs_test
