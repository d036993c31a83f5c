// device_test.cpp - DOS device names: a mapped file is appended to, a mapped command receives
// the output, NUL swallows it, and an unmapped device, CON and reading a device are refused.
#include <csignal>
#include <vector>

#include "tests/pexhost/dosfs/fixture.h"

namespace dosfs_test {
namespace {

// No file is written and map_.devices is empty here, so recognition rests on the name alone. It
// also comes before any directory lookup: \NOWHERE does not exist, yet \NOWHERE\NUL.DAT is still
// NUL. An extension or a closing colon is dropped before comparing. LPT4 and PRNT are ordinary
// names that happen to be missing, hence refused.
TEST_F(DosFsTest, DeviceNamesAreFoundInTheLastComponentWhateverStandsBeforeIt) {
    struct Case {
        const char *dos_path;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"PRN", "(device PRN)"},           {"prn", "(device PRN)"},
        {"PRN.TXT", "(device PRN)"},       {"C:\\X\\PRN.TXT", "(device PRN)"},
        {"lpt1", "(device LPT1)"},         {"D:LPT3.OUT", "(device LPT3)"},
        {"aux", "(device AUX)"},           {"PRN:", "(device PRN)"},
        {"nul", "(device NUL)"},           {"\\NOWHERE\\NUL.DAT", "(device NUL)"},
        {"CON", "(device CON)"},           {"LPT4", "(refused)"},
        {"PRNT", "(refused)"},             {"XPRN.TXT", "(refused)"},
        {"C:\\PRN\\FILE", "(refused)"},    {"PRN\\", "(refused)"},
    };
    for (const Case &c : cases) EXPECT_EQ(Where(c.dos_path), c.expected) << c.dos_path;
}

// A mapped file keeps its earlier text even under "w", which would empty an ordinary file.
TEST_F(DosFsTest, AMappedFileIsAppendedToInTheModesLineEnds) {
    const fs::path printer = root_ / "outside" / "printer.txt";
    WriteHost(printer, "earlier\r\n");
    map_.devices["PRN"] = printer.string();
    map_.devices["LPT2"] = printer.string();
    ASSERT_TRUE(WriteAll("PRN", "w", "page one\n"));
    ASSERT_TRUE(WriteAll("C:\\WORK\\PRN.TXT", "wb", "raw\n"));
    ASSERT_TRUE(WriteAll("lpt2", "at", "two\n"));
    // The two text modes turned LF into CR LF, while "wb" left "raw\n" with its bare LF.
    EXPECT_EQ(ReadHost(printer), "earlier\r\npage one\r\nraw\ntwo\r\n");
}

TEST_F(DosFsTest, AMappedCommandReceivesTheOutput) {
    const fs::path out = root_ / "outside" / "piped.txt";
    // A leading '|' marks the rest as a command instead of a file name. The command itself
    // appends, so the second WriteAll adds to the first. ReadHost runs straight afterwards, so
    // Close must not return before cat has finished writing.
    map_.devices["LPT1"] = "|cat >> '" + out.string() + "'";
    ASSERT_TRUE(WriteAll("LPT1", "w", "to the printer\n"));
    ASSERT_TRUE(WriteAll("LPT1.PRN", "wb", "again\n"));
    EXPECT_EQ(ReadHost(out), "to the printer\r\nagain\n");
}

TEST_F(DosFsTest, ACommandThatFailsOrQuitsEarlyFailsTheCloseAndNotTheHost) {
    map_.devices["AUX"] = "|exit 3";
    auto failing = dosfs::Open(map_, "AUX", "wb", nullptr);
    ASSERT_NE(failing, nullptr);
    EXPECT_NE(failing->Close(), 0);

    map_.devices["AUX"] = "|true";
    auto quitting = dosfs::Open(map_, "AUX", "wb", nullptr);
    ASSERT_NE(quitting, nullptr);
    // 64 blocks of 65536 bytes make 4 MiB, far more than a pipe normally holds, so the writes run
    // into a reader that has gone. Under the default action SIGPIPE would end the whole test
    // process.
    const std::string block(1 << 16, 'x');
    for (int i = 0; i < 64; ++i) quitting->Write(block.data(), 1, block.size());
    quitting->Close();
    sigset_t pending;
    ASSERT_EQ(sigpending(&pending), 0);
    // A SIGPIPE that was blocked during the writes but never consumed would still be pending here
    // and strike once unblocked.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(DosFsTest, NulTakesEverything) {
    auto sink = dosfs::Open(map_, "NUL", "w", nullptr);
    ASSERT_NE(sink, nullptr);
    // The result counts items, as fwrite does: 3 items of 2 bytes.
    EXPECT_EQ(sink->Write("abcdef", 2, 3), 3u);
    EXPECT_EQ(sink->Close(), 0);
    EXPECT_TRUE(WriteAll("C:\\WORK\\NUL.TXT", "a", "x"));
    EXPECT_FALSE(fs::exists(C("WORK/NUL.TXT")));
}

TEST_F(DosFsTest, UnmappedDevicesConAndReadingADeviceAreRefused) {
    const fs::path printer = root_ / "outside" / "printer.txt";
    WriteHost(printer, "kept");
    map_.devices["PRN"] = printer.string();
    map_.devices["CON"] = printer.string();
    struct Case {
        const char *dos_path;
        const char *mode;
    };
    // CON is mapped above and is refused all the same. "w+" and "a+" fail on PRN because update
    // modes include reading.
    const std::vector<Case> cases = {
        {"LPT1", "w"}, {"AUX", "w"},  {"CON", "w"},   {"CON", "r"},  {"PRN", "r"},
        {"PRN", "rb"}, {"PRN", "w+"}, {"PRN", "a+"}, {"NUL", "r"}, {"PRN", "bad"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(dosfs::Open(map_, c.dos_path, c.mode, &error), nullptr) << c.dos_path << " " << c.mode;
        EXPECT_FALSE(error.empty()) << c.dos_path << " " << c.mode;
    }
    EXPECT_EQ(ReadHost(printer), "kept");
    EXPECT_FALSE(fs::exists(C("WORK/LPT1")));
    // Remove and Rename must not pass through the mapping to the host file behind PRN.
    EXPECT_NE(dosfs::Remove(map_, "PRN"), 0);
    EXPECT_NE(dosfs::Rename(map_, "PRN", "X"), 0);
    EXPECT_EQ(ReadHost(printer), "kept");
}

}  // namespace
}  // namespace dosfs_test
