// file_ops_test.cpp - Rename and Remove: letter case, existing targets, drives, directories.
#include "tests/pexhost/dosfs/fixture.h"

namespace dosfs_test {
namespace {

// The source and the directory "save" are matched without regard to case, but the new last
// component has no match and is stored as typed, Kept.Txt.
TEST_F(DosFsTest, RenameMovesWithinADriveAndKeepsTheNewSpelling) {
    WriteHost(C("WORK/MSGTMP"), "text");
    fs::create_directories(C("SAVE"));
    EXPECT_EQ(dosfs::Rename(map_, "msgtmp", "C:\\save\\Kept.Txt"), 0);
    EXPECT_EQ(ReadHost(C("SAVE/Kept.Txt")), "text");
    EXPECT_FALSE(fs::exists(C("WORK/MSGTMP")));
}

TEST_F(DosFsTest, RenameIsRefusedOntoAnExistingFileAcrossDrivesAndFromNothing) {
    WriteHost(C("WORK/OLD.TXT"), "old");
    WriteHost(C("WORK/TAKEN.TXT"), "taken");
    fs::create_directories(C("WORK/DIR"));
    struct Case {
        const char *from;
        const char *to;
    };
    // "taken.txt" finds TAKEN.TXT, and "Old.Txt" finds the source itself, so a change of letter
    // case alone also counts as an existing target. From C:\WORK the first ".." reaches the root
    // of C: and the second would leave the drive.
    const std::vector<Case> cases = {
        {"OLD.TXT", "TAKEN.TXT"}, {"OLD.TXT", "taken.txt"}, {"OLD.TXT", "Old.Txt"},
        {"OLD.TXT", "DIR"},       {"OLD.TXT", "D:\\OLD.TXT"}, {"MISSING", "NEW.TXT"},
        {"OLD.TXT", "NODIR\\NEW.TXT"}, {"OLD.TXT", "..\\..\\NEW.TXT"}, {"OLD.TXT", "NUL"},
    };
    for (const Case &c : cases) EXPECT_NE(dosfs::Rename(map_, c.from, c.to), 0) << c.from << " -> " << c.to;
    // A plain POSIX rename silently replaces an existing target, so the contents of both files are
    // compared, not just the results.
    EXPECT_EQ(ReadHost(C("WORK/OLD.TXT")), "old");
    EXPECT_EQ(ReadHost(C("WORK/TAKEN.TXT")), "taken");
    EXPECT_FALSE(fs::exists(D("OLD.TXT")));
    EXPECT_FALSE(fs::exists(root_ / "NEW.TXT"));
    // The usual way: remove the old file first.
    EXPECT_EQ(dosfs::Remove(map_, "taken.txt"), 0);
    EXPECT_EQ(dosfs::Rename(map_, "old.txt", "TAKEN.TXT"), 0);
    EXPECT_EQ(ReadHost(C("WORK/TAKEN.TXT")), "old");
}

TEST_F(DosFsTest, RemoveDeletesFilesOnlyAndFailsOnWhatIsNotThere) {
    WriteHost(C("WORK/GONE.TXT"), "x");
    fs::create_directories(C("WORK/DIR"));
    fs::create_directory_symlink(C("WORK/DIR"), C("WORK/DIRLINK"));
    fs::create_symlink(C("WORK/DIR"), C("WORK/FILELINK"));
    EXPECT_EQ(dosfs::Remove(map_, "gone.txt"), 0);
    EXPECT_FALSE(fs::exists(C("WORK/GONE.TXT")));
    // DIR is empty, so the C library's remove() would delete it on a POSIX host; Remove has to
    // check the type first. The empty path stands for the current directory.
    for (const char *path : {"GONE.TXT", "DIR", "DIR\\", "DIRLINK", "C:\\", "", "..\\..\\D", "NUL"}) {
        EXPECT_NE(dosfs::Remove(map_, path), 0) << path;
    }
    EXPECT_TRUE(fs::is_directory(C("WORK/DIR")));
    // fs::exists follows links, so this needs both the link and its target to have survived.
    EXPECT_TRUE(fs::exists(C("WORK/DIRLINK")));
}

}  // namespace
}  // namespace dosfs_test
