// bundle_test.cpp - bundles in the inbound: zip ones unpacked and tossed, another kind by the
// sysop's unpacker, and bundles that must not be unpacked (a zip bomb, a path in a member's
// name, a kind without its unpacker) set aside whole with one line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>

#include "pexhost/archive/archive.h"
#include "tests/pexhost/ftn/board.h"

namespace ftn_test {
namespace {

// Runs the toss command on bundles dropped into a fresh board's inbound and checks both what was
// tossed and what is left on disk. Good bundles are made from the files of TwoPackets, zipped by
// the archive library or packed by the arj program, and must end as four messages and an empty
// inbound. Bad ones are written by small Python scripts run through Shell, and must turn up
// unchanged in the inbound's bad folder with one line of explanation, counted by Count.
int Shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The search resumes one byte after each hit, so overlapping hits count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string &text, const std::string &word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// Two packets of two messages each, as files in `dir`.
std::vector<fs::path> TwoPackets(const fs::path &dir) {
    // The four serials differ, so no message can be taken for a duplicate of another and a full
    // toss gives exactly four.
    fs::create_directories(dir);
    std::ofstream(dir / "one.pkt", std::ios::binary)
        << PacketBytes({.messages = {Echo("00000001", "a"), Echo("00000002", "b")}});
    std::ofstream(dir / "two.pkt", std::ios::binary)
        << PacketBytes({.messages = {Echo("00000003", "c"), Echo("00000004", "d")}});
    return {dir / "one.pkt", dir / "two.pkt"};
}

TEST(Bundle, AZipBundleIsUnpackedTossedAndRemoved) {
    Board board;
    // The packets are made outside the inbound, so the toss can reach them only through the
    // bundle.
    const std::vector<fs::path> packets = TwoPackets(board.root() / "made");
    std::string error;
    ASSERT_TRUE(archive::WriteZip(board.Inbound() / "0000fffe.WE3",
                                  {{"one.pkt", packets[0]}, {"two.pkt", packets[1]}}, &error));
    const harness::CommandResult toss = board.Pexhost({"ftn", "toss"});
    ASSERT_EQ(toss.exit_code, 0) << toss.output;
    EXPECT_EQ(board.Messages(kTestEcho).size(), 4u) << toss.output;
    EXPECT_NE(toss.output.find("0000fffe.WE3: bundle of 2 packets unpacked"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(board.Inbound())) << "bundle and packets removed";
    // The folder used for unpacking must be gone as well, not just emptied.
    EXPECT_FALSE(fs::exists(board.root() / "ftn" / "unpack"));
}

TEST(Bundle, BundlesThatMustNotBeUnpackedAreSetAsideWhole) {
    struct Case {
        const char *name;
        std::string script; // Python making the bundle at sys.argv[1]
        const char *says;
    };
    // Shared start of the zip scripts. Deflate matters for the bomb: its zero bytes shrink to a
    // small file that only grows when unpacked.
    const std::string zipfile = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',"
                                "zipfile.ZIP_DEFLATED)\n";
    // The bomb writes 65 blocks of 1 << 20 bytes, 68157440 in all, which is one block over the
    // limit of 64 blocks, 67108864. The doubled backslashes in the arj case leave the escapes for
    // Python to read.
    const Case cases[] = {
        {"a zip bomb",
         zipfile + "with z.open('bomb.pkt','w') as f:\n  for i in range(65): "
                   "f.write(bytes(1<<20))\nz.close()\n",
         "member 'bomb.pkt' unpacks to 68157440 bytes, more than 67108864"},
        {"a path in a name", zipfile + "z.writestr('../../evil.pkt',b'x')\nz.close()\n",
         "member '../../evil.pkt' is no plain file name"},
        {"a drive in a name", zipfile + "z.writestr('C:evil.pkt',b'x')\nz.close()\n",
         "member 'C:evil.pkt' is no plain file name"},
        {"an arj bundle without its unpacker",
         "import sys\nopen(sys.argv[1],'wb').write(b'\\x60\\xea' + bytes(60))\n",
         "it is an arj archive and [ftn] names no unpack_arj"},
        {"no archive", "import sys\nopen(sys.argv[1],'wb').write(b'garbage' * 10)\n",
         "it is no archive of a kind the board knows"},
    };
    for (const Case &c : cases) {
        // A new board for each case, so nothing set aside or logged by one case can satisfy the
        // checks of the next.
        Board board;
        std::ofstream(board.root() / "make.py") << c.script;
        // Every case uses this same name, so the differing messages can only come from the content
        // of the file.
        const fs::path bundle = board.Inbound() / "0000fffe.fr0";
        ASSERT_EQ(Shell("python3 " + (board.root() / "make.py").string() + " " + bundle.string()),
                  0);
        // Read before the toss, because the toss moves the bundle away.
        const std::string bytes = harness::ReadWhole(bundle);
        const harness::CommandResult toss = board.Pexhost({"ftn", "toss"});
        // A refused bundle is not a failed run: the command still exits with 0.
        EXPECT_EQ(toss.exit_code, 0) << c.name;
        EXPECT_EQ(Count(toss.output, c.says), 1u) << c.name << "\n" << toss.output;
        EXPECT_EQ(harness::ReadWhole(board.Inbound() / "bad" / "0000fffe.fr0"), bytes) << c.name;
        // The search covers the whole board, not just the inbound, because '../../evil.pkt' taken
        // from ftn/unpack would land in the root itself.
        EXPECT_TRUE(FilesEndingIn(board.root(), "evil.pkt").empty()) << c.name;
        EXPECT_TRUE(FilesEndingIn(board.root(), "bomb.pkt").empty()) << c.name;
        EXPECT_FALSE(fs::exists(board.root() / "ftn" / "unpack")) << c.name;
    }
}

TEST(Bundle, AnotherKindIsUnpackedByTheCommandTheSettingNames) {
    // Packing the bundle and unpacking it both need the real program, so the test is skipped where
    // the shell cannot find it.
    if (Shell("command -v arj >/dev/null 2>&1") != 0) GTEST_SKIP() << "arj is not installed";
    Board board("2:250/1", "2:250/2", "unpack_arj = arj e -y %a\n");
    TwoPackets(board.root() / "made");
    // Changing the folder first lets the packets be added by bare name, without a path in front.
    ASSERT_EQ(Shell("cd " + (board.root() / "made").string() +
                    " && arj a -y -i b.arj one.pkt two.pkt >/dev/null"),
              0);
    // The bundle loses its .arj ending here, so its name no longer tells what kind it is.
    fs::rename(board.root() / "made" / "b.arj", board.Inbound() / "0000fffe.th0");
    const harness::CommandResult toss = board.Pexhost({"ftn", "toss"});
    ASSERT_EQ(toss.exit_code, 0) << toss.output;
    EXPECT_EQ(board.Messages(kTestEcho).size(), 4u) << toss.output;
    EXPECT_TRUE(fs::is_empty(board.Inbound()));
}

} // namespace
} // namespace ftn_test
