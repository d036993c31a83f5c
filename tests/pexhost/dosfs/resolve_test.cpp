// resolve_test.cpp - DOS paths to host paths: drives, current directory, letter case, "..",
// symbolic links, new names, and input no DOS program would send.
#include <sys/stat.h>

#include "tests/pexhost/dosfs/fixture.h"

namespace dosfs_test {
namespace {

using dosfs::Need;

// The paths are std::string so that they can carry embedded NUL bytes and generated names
// thousands of characters long.
struct Case {
    std::string dos_path;
    Need need;
    std::string expected; // relative to the scratch root, or "(refused)"
};

class ResolveTest : public DosFsTest {
protected:
    // The base constructor has already made root_ and the drives. The names mix letter cases on
    // purpose, and "secret" lies on no drive, so a path that reaches it has escaped.
    ResolveTest() {
        WriteHost(C("TAGMAILS.TXT"), "x");
        WriteHost(C("WORK/MSGTMP"), "x");
        WriteHost(C("WORK/notes.txt"), "x");
        WriteHost(D("PB/PEX/PELLIX/ORDER.INI"), "x");
        WriteHost(D("PB/MESSAGES.PB"), "x");
        WriteHost(root_ / "outside" / "secret", "x");
    }

    // EXPECT_EQ lets the remaining cases run after a mismatch, and the message names the path that
    // failed.
    void Check(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            EXPECT_EQ(Where(c.dos_path, c.need), c.expected)
                << c.dos_path << (c.need == Need::Create ? " (create)" : "");
        }
    }
};

// Either slash separates, repeated separators and "." components are skipped, and a directory may
// end in a separator. The result carries the spelling found on the host, not the one asked for.
TEST_F(ResolveTest, DrivesAndLetterCase) {
    Check({
        {"C:\\TAGMAILS.TXT", Need::Existing, "C/TAGMAILS.TXT"},
        {"c:\\tagmails.txt", Need::Existing, "C/TAGMAILS.TXT"},
        {"D:\\pb\\Pex\\pellix\\order.ini", Need::Existing, "D/PB/PEX/PELLIX/ORDER.INI"},
        {"d:/PB/PEX/PELLIX/ORDER.INI", Need::Existing, "D/PB/PEX/PELLIX/ORDER.INI"},
        {"D:\\\\PB\\\\.\\PEX//PELLIX\\ORDER.INI", Need::Existing, "D/PB/PEX/PELLIX/ORDER.INI"},
        {"D:\\PB\\PEX\\", Need::Existing, "D/PB/PEX"},
        {"d:\\pb", Need::Existing, "D/PB"},
        {"D:\\", Need::Existing, "D"},
        {"D:\\PB\\MISSING.TXT", Need::Existing, "(refused)"},
        {"E:\\TAGMAILS.TXT", Need::Existing, "(refused)"},
        {"1:\\TAGMAILS.TXT", Need::Existing, "(refused)"},
    });
}

// Need::Create lets only the last component be missing. If it matches an existing file, that
// file's spelling wins, so c:\tagmails.txt gives TAGMAILS.TXT. A closing separator or "." asks for
// a directory, and NEWDIR is not there.
TEST_F(ResolveTest, NewNamesKeepTheirSpellingInExistingDirectories) {
    Check({
        {"C:\\work\\New.Txt", Need::Create, "C/WORK/New.Txt"},
        {"c:\\tagmails.txt", Need::Create, "C/TAGMAILS.TXT"},
        {"D:\\pb\\pex\\NEWFILE", Need::Create, "D/PB/PEX/NEWFILE"},
        {"D:\\NODIR\\NEWFILE", Need::Create, "(refused)"},
        {"D:\\PB\\MESSAGES.PB\\NEWFILE", Need::Create, "(refused)"},
        {"D:\\NEWDIR\\", Need::Create, "(refused)"},
        {"D:\\NEWDIR\\.", Need::Create, "(refused)"},
    });
}

TEST_F(ResolveTest, RelativePathsAndRootedPathsFollowTheCurrentDirectory) {
    // "C:MSGTMP" has a drive but no root, so it continues from C:\WORK because C: is the current
    // drive. A path that starts with a slash keeps the current drive and drops its directory.
    Check({
        {"MSGTMP", Need::Existing, "C/WORK/MSGTMP"},
        {"msgtmp", Need::Existing, "C/WORK/MSGTMP"},
        {"NOTES.TXT", Need::Existing, "C/WORK/notes.txt"},
        {".\\MSGTMP", Need::Existing, "C/WORK/MSGTMP"},
        {"C:MSGTMP", Need::Existing, "C/WORK/MSGTMP"},
        {"..\\TAGMAILS.TXT", Need::Existing, "C/TAGMAILS.TXT"},
        {"\\TAGMAILS.TXT", Need::Existing, "C/TAGMAILS.TXT"},
        {"/tagmails.txt", Need::Existing, "C/TAGMAILS.TXT"},
        {"MSGTMP!", Need::Create, "C/WORK/MSGTMP!"},
        {"", Need::Existing, "C/WORK"},
        // Another drive's current directory is its root.
        {"D:PB\\MESSAGES.PB", Need::Existing, "D/PB/MESSAGES.PB"},
    });
    // The current directory is itself matched without regard to case. MSGTMP is now refused, since
    // it exists only in C:\WORK.
    map_.current_dir = "d:\\pb\\pex\\";
    Check({
        {"PELLIX\\ORDER.INI", Need::Existing, "D/PB/PEX/PELLIX/ORDER.INI"},
        {"\\PB\\MESSAGES.PB", Need::Existing, "D/PB/MESSAGES.PB"},
        {"..\\MESSAGES.PB", Need::Existing, "D/PB/MESSAGES.PB"},
        {"MSGTMP", Need::Existing, "(refused)"},
    });
}

TEST_F(ResolveTest, AMissingOrUnmappedCurrentDirectoryRefusesRelativePaths) {
    // In turn: a directory that does not exist, a drive that is not mapped, a path without a
    // drive, and nothing at all.
    for (const char *current : {"C:\\GONE\\", "Q:\\", "WORK", ""}) {
        map_.current_dir = current;
        EXPECT_EQ(Where("MSGTMP"), "(refused)") << current;
    }
    // A path with both drive and root never consults the current directory, so a broken one does
    // not matter.
    map_.current_dir = "C:\\GONE\\";
    EXPECT_EQ(Where("C:\\TAGMAILS.TXT"), "C/TAGMAILS.TXT");
}

// Climbing above the root is refused, not clamped to it. D:\..\D\PB\MESSAGES.PB would end up back
// on the drive if the host resolved it, but the step outside already fails it. In PB\PEX\..\..\..
// the first two steps reach the root and the third leaves.
TEST_F(ResolveTest, DotDotStaysInsideTheDrive) {
    Check({
        {"D:\\PB\\PEX\\..\\MESSAGES.PB", Need::Existing, "D/PB/MESSAGES.PB"},
        {"D:\\PB\\..\\PB\\..\\PB\\MESSAGES.PB", Need::Existing, "D/PB/MESSAGES.PB"},
        {"D:\\PB\\..", Need::Existing, "D"},
        {"D:\\PB\\PEX\\..\\..\\..\\D\\PB\\MESSAGES.PB", Need::Existing, "(refused)"},
        {"D:\\..\\outside\\secret", Need::Existing, "(refused)"},
        {"D:\\..\\D\\PB\\MESSAGES.PB", Need::Existing, "(refused)"},
        {"D:..", Need::Existing, "(refused)"},
        {"..\\..\\outside\\secret", Need::Existing, "(refused)"},
        {"..\\..\\NEWFILE", Need::Create, "(refused)"},
        {"\\..\\C\\TAGMAILS.TXT", Need::Existing, "(refused)"},
        // A name that merely starts with dots is an ordinary name.
        {"D:\\...", Need::Create, "D/..."},
    });
}

// Where a link is followed, the result keeps the link's own name, D/INSIDE, and not that of its
// target. Pointing into another mapped drive counts as leaving: OTHERDRIVE leads to a file on C:
// and is refused from D:.
TEST_F(ResolveTest, SymbolicLinksAreFollowedOnlyInsideTheDrive) {
    fs::create_directory_symlink(D("PB"), D("INSIDE"));
    fs::create_symlink(D("PB/MESSAGES.PB"), D("MSGLINK"));
    fs::create_directory_symlink(root_ / "outside", D("OUT"));
    fs::create_symlink(root_ / "outside" / "secret", D("SECRET"));
    fs::create_symlink("../C/TAGMAILS.TXT", D("OTHERDRIVE"));
    // The target does not exist yet. A host open that creates files would follow the link and make
    // it outside the drive, so Need::Create must look at the link too.
    fs::create_symlink(root_ / "outside" / "not-yet", D("DANGLING"));
    // A link to itself never reaches a file, so resolving it has to end in a refusal.
    fs::create_symlink(D("LOOP"), D("LOOP"));
    Check({
        {"D:\\inside\\messages.pb", Need::Existing, "D/INSIDE/MESSAGES.PB"},
        {"D:\\INSIDE\\NEW", Need::Create, "D/INSIDE/NEW"},
        {"D:\\MSGLINK", Need::Existing, "D/MSGLINK"},
        {"D:\\OUT\\secret", Need::Existing, "(refused)"},
        {"D:\\OUT\\NEW", Need::Create, "(refused)"},
        {"D:\\OUT", Need::Existing, "(refused)"},
        {"D:\\SECRET", Need::Existing, "(refused)"},
        {"D:\\OTHERDRIVE", Need::Existing, "(refused)"},
        {"D:\\DANGLING", Need::Create, "(refused)"},
        {"D:\\LOOP", Need::Existing, "(refused)"},
        {"D:\\LOOP\\X", Need::Create, "(refused)"},
    });
    // The same escapes are tried through Open, and the last check shows that nothing was created
    // outside.
    EXPECT_EQ(ReadAll("D:\\SECRET", "rb"), "(refused)");
    EXPECT_FALSE(WriteAll("D:\\DANGLING", "wb", "x"));
    EXPECT_FALSE(fs::exists(root_ / "outside" / "not-yet"));
}

// Directory listings come in no fixed order, so a tie needs a rule: the exact spelling, else the
// first in byte order. Capitals sort before small letters, so "mixed" gets MIXED ahead of Mixed
// and mIXED. The three files can only coexist on a case-sensitive host.
TEST_F(ResolveTest, NamesDifferingOnlyInCasePreferTheExactSpellingElseTheFirstInOrder) {
    WriteHost(C("WORK/Mixed"), "1");
    WriteHost(C("WORK/mIXED"), "2");
    WriteHost(C("WORK/MIXED"), "3");
    Check({
        {"mIXED", Need::Existing, "C/WORK/mIXED"},
        {"Mixed", Need::Existing, "C/WORK/Mixed"},
        {"mixed", Need::Existing, "C/WORK/MIXED"},
        {"mixed", Need::Create, "C/WORK/MIXED"},
    });
}

TEST_F(ResolveTest, BytesAboveAsciiAreKeptAndMatchedExactly) {
    // The literal is split because a hex escape takes every hex digit that follows, and B and E
    // are hex digits.
    WriteHost(C("WORK/\x8E" "BER.TXT"), "x"); // CP437 capital A umlaut
    // Only ASCII letters are folded: "ber.txt" matches BER.TXT while the byte in front must be
    // identical. Bytes that are not valid UTF-8 pass through unchanged.
    Check({
        {"\x8E" "ber.txt", Need::Existing, "C/WORK/\x8E" "BER.TXT"},
        {"\x84" "BER.TXT", Need::Existing, "(refused)"}, // the small letter is another byte
        {"\x84" "ber.txt", Need::Create, "C/WORK/\x84" "ber.txt"},
        {"\xFF\xFE\x80", Need::Create, "C/WORK/\xFF\xFE\x80"},
    });
}

TEST_F(ResolveTest, VeryLongAndOddPathsAreRefusedOrResolvedWithoutHarm) {
    const std::string long_name(5000, 'A');
    std::string deep = "C:";
    // Each \WORK\.. cancels itself, so 24002 characters of input still resolve to the short path
    // C/TAGMAILS.TXT.
    for (int i = 0; i < 3000; ++i) deep += "\\WORK\\..";
    std::string climb;
    for (int i = 0; i < 3000; ++i) climb += "..\\";
    // TAGMAILS.TXT\.. fails because a file cannot be stepped through. The explicit lengths 19 and
    // 16 keep the NUL inside the strings; code that stopped at the NUL would see the existing
    // C:\TAGMAILS.TXT and accept it.
    Check({
        {long_name, Need::Existing, "(refused)"},
        {long_name, Need::Create, "C/WORK/" + long_name},
        {deep + "\\TAGMAILS.TXT", Need::Existing, "C/TAGMAILS.TXT"},
        {climb, Need::Existing, "(refused)"},
        {"C:\\TAGMAILS.TXT\\..\\TAGMAILS.TXT", Need::Existing, "(refused)"},
        {":", Need::Existing, "(refused)"},
        {"C", Need::Existing, "(refused)"},
        {"\\\\server\\share", Need::Existing, "(refused)"},
        {std::string("C:\\TAGMAILS.TXT\0\\..", 19), Need::Existing, "(refused)"},
        {std::string("C:\\TAGMAILS.TXT\0", 16), Need::Existing, "(refused)"},
    });
    // Resolve accepts the 5000-letter name for creation because it only builds the path; the host
    // file system then turns it down, and Open must report that as a failure.
    EXPECT_FALSE(WriteAll(long_name, "wb", "x"));
}

}  // namespace
}  // namespace dosfs_test
