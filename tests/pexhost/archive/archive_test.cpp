// archive_test.cpp - archives from outside: kinds by their first bytes, zip files unpacked
// within their bounds and by the name rule (zip files made by Python's zipfile, independent of
// libzip), written and read back by Debian's unzip, and other kinds by an external unpacker
// (Debian's arj), whose leavings meet the same rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>

#include "pexhost/archive/archive.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder of its own for a test or a single case, with the subfolder "out" to unpack
// into. The destructor removes it, so pass a Scratch by reference: a copy would delete the folder
// under the original when it goes.
class Scratch {
public:
    Scratch() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pexarc-XXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(root_ / "out");
    }
    ~Scratch() {
        std::error_code failure;
        // After a failure the folder is kept for a look at its files. HasFailure speaks for the
        // whole test, so once one case of a loop has failed, the folders of the later cases stay
        // as well. The error_code form keeps the destructor from throwing.
        if (!::testing::Test::HasFailure()) fs::remove_all(root_, failure);
    }
    const fs::path &root() const { return root_; }
    fs::path Out() const { return root_ / "out"; }
    // Replaces a file of the same name, which the damaged zip test uses to shorten its archive.
    // The stream closes within the statement, so a program started next sees the whole file.
    fs::path Write(const std::string &name, const std::string &bytes) const {
        std::ofstream(root_ / name, std::ios::binary) << bytes;
        return root_ / name;
    }

private:
    fs::path root_;
};

// Returns the command's exit status, or -1 if it did not end by itself, for instance by a signal.
// std::system gives a wait status in which an exit with 1 is 256, hence the macros.
int Shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a whole file as bytes. A file that cannot be opened reads as an empty string, so compare
// the result with content known not to be empty.
std::string Read(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A zip file made by Python's zipfile: members as (name, size of 'x' bytes).
fs::path PythonZip(const Scratch &s, const std::string &name,
                   const std::vector<std::pair<std::string, size_t>> &members) {
    // Builds the items of a Python list: {"a.pkt", 10} becomes ('a.pkt',10), and the comma after
    // the last one does no harm. Names go in unescaped, so a backslash must come already doubled
    // for Python and a quote would break the script.
    std::string list;
    for (const auto &[member, size] : members) {
        list += "('";
        list += member;
        list += "',";
        list += std::to_string(size);
        list += "),";
    }
    const fs::path zip = s.root() / name;
    // Each member is written in pieces of at most 1 MiB, so a large one is never held in memory
    // whole. zipfile does not know the size when it opens the member, so force_zip64 has to ask
    // for the wide size fields beforehand when k is above 1 GiB.
    const std::string script =
        "import zipfile,sys\n"
        "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
        "  for n,k in [" + list + "]:\n"
        "    with z.open(zipfile.ZipInfo(n),'w',force_zip64=k>(1<<30)) as f:\n"
        "      for i in range(0,k,1<<20): f.write(b'x'*min(1<<20,k-i))\n";
    s.Write("make.py", script);
    // An EXPECT, since ASSERT can only be used in functions returning void. If Python fails, the
    // path is returned all the same and the caller goes on with a missing or incomplete file.
    EXPECT_EQ(Shell("python3 " + (s.root() / "make.py").string() + " " + zip.string()), 0);
    return zip;
}

TEST(Archive, KindsByTheirFirstBytes) {
    struct Case {
        std::string bytes;
        archive::Kind kind;
    };
    // The lengths are given because several of these hold NUL bytes, at which a plain literal
    // would end: "\x1A\x00name" would shrink to one byte. The three entries starting with 1A show
    // that this byte alone does not make an Arc file, as the second byte must fit too. The Lha
    // sign begins only at the third byte.
    const Case cases[] = {
        {std::string("PK\x03\x04rest", 8), archive::Kind::Zip},
        {std::string("PK\x05\x06\0\0\0\0", 8), archive::Kind::Zip},
        {std::string("\x60\xEA\x2a\0\0\0\0\0", 8), archive::Kind::Arj},
        {std::string("Rar!\x1A\x07\x00\x00", 8), archive::Kind::Rar},
        {std::string("7z\xBC\xAF\x27\x1C\0\0", 8), archive::Kind::SevenZip},
        {std::string("\x20\x00-lh5-xx", 9), archive::Kind::Lha},
        {std::string("\x1A\x08name", 6), archive::Kind::Arc},
        {std::string("\x1A\x00name", 6), archive::Kind::Unknown},
        {std::string("\x1A\x40name", 6), archive::Kind::Unknown},
        {std::string("\x02\x00\x01\x00", 4), archive::Kind::Unknown}, // a packet
        {"", archive::Kind::Unknown},
    };
    for (const Case &c : cases) EXPECT_EQ(archive::KindOf(c.bytes), c.kind) << c.bytes;
}

TEST(Archive, PlainNamesOnly) {
    // A blank inside a name is allowed. Refused below are the empty name, the two dot names, both
    // kinds of slash, a drive's colon and control characters, 7F among them.
    for (const char *name : {"0000fffe.pkt", "A B.PKT", "x"}) EXPECT_TRUE(archive::PlainName(name));
    for (const char *name : {"", ".", "..", "../x.pkt", "dir/x.pkt", "dir\\x.pkt", "C:x.pkt",
                             "/etc/passwd", "a\x01.pkt", "a\x7f"})
        EXPECT_FALSE(archive::PlainName(name)) << name;
}

TEST(Archive, AZipWrittenHereIsReadByUnzipAndBackHere) {
    Scratch s;
    // Ten letters, a NUL, 01 and FF make 13 bytes, so a writer or reader that stops at a NUL or
    // alters high bytes shows up in the comparisons.
    const fs::path a = s.Write("a.pkt", std::string("packet one\0\x01\xff", 13));
    const fs::path b = s.Write("b.pkt", std::string(100000, 'b'));
    std::string error;
    // Each pair is the name inside the archive and the file to take it from. The two differ here,
    // so the names read back must come from the pair and not from the source file.
    ASSERT_TRUE(archive::WriteZip(s.root() / "bundle.mo0", {{"1.pkt", a}, {"2.pkt", b}}, &error))
        << error;
    // The refused call offers one member only. That both members are read below therefore also
    // shows that the first archive was left as it was.
    EXPECT_FALSE(archive::WriteZip(s.root() / "bundle.mo0", {{"1.pkt", a}}, &error))
        << "never over another";
    ASSERT_EQ(Shell("cd " + s.root().string() + " && unzip -qq -d unzipped bundle.mo0"), 0);
    EXPECT_EQ(Read(s.root() / "unzipped" / "1.pkt"), Read(a));
    EXPECT_EQ(Read(s.root() / "unzipped" / "2.pkt"), Read(b));
    std::vector<std::string> names;
    ASSERT_TRUE(archive::UnpackZip(s.root() / "bundle.mo0", s.Out(), {}, &names, &error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"1.pkt", "2.pkt"}));
    EXPECT_EQ(Read(s.Out() / "2.pkt"), Read(b));
}

// Names holding a folder or a drive, and names given twice, refuse the archive: nothing is
// written outside the folder.
TEST(Archive, ZipMembersWithPathsOrDrivesAreRefused) {
    // The four backslashes are halved twice, by C++ and by Python, so the member is named
    // ..\evil.pkt with a single one.
    for (const char *name : {"../evil.pkt", "sub/evil.pkt", "C:evil.pkt", "..\\\\evil.pkt",
                             "/tmp/evil.pkt"}) {
        Scratch s;
        // The harmless member comes first, so the archive must be refused for its second name even
        // though it starts well.
        const fs::path zip = PythonZip(s, "p.zip", {{"fine.pkt", 10}, {name, 10}});
        std::vector<std::string> names;
        std::string error;
        EXPECT_FALSE(archive::UnpackZip(zip, s.Out(), {}, &names, &error)) << name;
        EXPECT_NE(error.find("is no plain file name"), std::string::npos) << error;
        // This is where "../evil.pkt" would land if it were followed from the folder "out".
        EXPECT_FALSE(fs::exists(s.root() / "evil.pkt")) << name;
        EXPECT_FALSE(fs::exists(s.Out() / "sub")) << name;
    }
    Scratch s;
    // The two names differ only in letter case. A case-sensitive file system would keep both, but
    // the name rule counts them as one.
    const fs::path zip = PythonZip(s, "twice.zip", {{"a.pkt", 10}, {"A.PKT", 10}});
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(archive::UnpackZip(zip, s.Out(), {}, &names, &error));
    EXPECT_NE(error.find("is there twice"), std::string::npos) << error;
}

TEST(Archive, ZipBoundsAreKept) {
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, size_t>> members;
        archive::Limits limits;
        const char *says;
    };
    // The limits are, in order, the number of members, the bytes of one member and the bytes of
    // all together. In the second case 101 is over 100 while the sum of 111 is within 1000. In the
    // third each 90 passes, but 180 is over 150. The last meets all three bounds exactly, 2
    // members, 100 bytes and 100 + 50 = 150, so a bound itself is still allowed.
    const Case cases[] = {
        {"too many members", {{"1", 1}, {"2", 1}, {"3", 1}}, {2, 100, 1000}, "holds 3 members"},
        {"a member too big", {{"1", 10}, {"2", 101}}, {10, 100, 1000}, "unpacks to 101 bytes"},
        {"too much together", {{"1", 90}, {"2", 90}}, {10, 100, 150}, "more than 150 bytes"},
        {"within every bound", {{"1", 100}, {"2", 50}}, {2, 100, 150}, ""},
    };
    for (const Case &c : cases) {
        Scratch s;
        const fs::path zip = PythonZip(s, "b.zip", c.members);
        std::vector<std::string> names;
        std::string error;
        const bool ok = archive::UnpackZip(zip, s.Out(), c.limits, &names, &error);
        // A case with no text in says is one that must unpack.
        EXPECT_EQ(ok, std::string(c.says).empty()) << c.name << ": " << error;
        if (!ok) {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        }
    }
}

// A bomb whose headers claim a small size: the bytes it unpacks to are counted, not believed.
TEST(Archive, AZipThatUnpacksToMoreThanItSaysIsRefused) {
    Scratch s;
    // The member really holds 1048576 bytes. As the only one, its local header starts at offset 0,
    // which lets the patch use a fixed position, and its content of x's cannot be mistaken for the
    // central signature searched for.
    const fs::path zip = PythonZip(s, "bomb.zip", {{"bomb.pkt", 1 << 20}});
    // Both headers' uncompressed size (local at 22, central at 24 past its signature) become 100.
    s.Write("patch.py",
            "import sys,struct\n"
            "b=bytearray(open(sys.argv[1],'rb').read())\n"
            "struct.pack_into('<I',b,22,100)\n"
            "c=b.find(b'PK\\x01\\x02')\n"
            "struct.pack_into('<I',b,c+24,100)\n"
            "open(sys.argv[1],'wb').write(b)\n");
    ASSERT_EQ(Shell("python3 " + (s.root() / "patch.py").string() + " " + zip.string()), 0);
    std::vector<std::string> names;
    std::string error;
    // The claimed 100 bytes are within both limits of 1000, so a check of the headers alone would
    // let this archive through.
    EXPECT_FALSE(archive::UnpackZip(zip, s.Out(), {10, 1000, 1000}, &names, &error));
    // The refusal may leave a partial file behind, but it must not have grown past the limit.
    EXPECT_LE(fs::exists(s.Out() / "bomb.pkt") ? fs::file_size(s.Out() / "bomb.pkt") : 0, 1000u);
}

TEST(Archive, ADamagedZipIsRefusedWithOneLine) {
    Scratch s;
    const fs::path zip = PythonZip(s, "d.zip", {{"a.pkt", 5000}});
    std::string bytes = Read(zip);
    // Written over the same path. A zip keeps its directory at the end, so the first half has lost
    // it.
    s.Write("d.zip", bytes.substr(0, bytes.size() / 2));
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(archive::UnpackZip(zip, s.Out(), {}, &names, &error));
    EXPECT_NE(error.find("not a sound zip file"), std::string::npos) << error;
    // The error must fit on one line, without a line break.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

bool HaveArj() { return Shell("command -v arj >/dev/null 2>&1") == 0; }

TEST(Archive, AnotherKindIsUnpackedByTheSysopsCommand) {
    // arj is an optional tool, so without it the test is skipped instead of failing.
    if (!HaveArj()) GTEST_SKIP() << "arj is not installed";
    Scratch s;
    s.Write("one.pkt", "packet one");
    s.Write("two.pkt", "packet two");
    // Changing into the folder first makes arj store the bare names, without a path that the name
    // rule would refuse.
    ASSERT_EQ(Shell("cd " + s.root().string() + " && arj a -y -i bundle.arj one.pkt two.pkt "
                    ">/dev/null"),
              0);
    // The rename also frees the name bundle.arj, under which UnpackWith then links the archive for
    // the command.
    fs::rename(s.root() / "bundle.arj", s.root() / "0000fffe.tu1"); // a name arj itself refuses
    EXPECT_EQ(archive::KindOfFile(s.root() / "0000fffe.tu1"), archive::Kind::Arj);
    std::vector<std::string> names;
    std::string error;
    // %a stands for the archive under its link name, which arj accepts. The command names no
    // target folder, yet the files are expected in Out(), so it has to run with that folder as its
    // current one.
    ASSERT_TRUE(archive::UnpackWith({"arj", "e", "-y", "%a"}, s.root() / "0000fffe.tu1",
                                    s.root() / "bundle.arj", s.Out(), {}, 30, &names, &error))
        << error;
    EXPECT_EQ(names, (std::vector<std::string>{"one.pkt", "two.pkt"}));
    EXPECT_EQ(Read(s.Out() / "two.pkt"), "packet two");
    EXPECT_FALSE(fs::exists(s.root() / "bundle.arj")) << "the link is removed";
}

TEST(Archive, WhatAnUnpackerLeavesMeetsTheRulesAndItsFailuresAreOneLine) {
    struct Case {
        const char *name;
        std::vector<std::string> command;
        int seconds;
        const char *says;
    };
    // The second "sh" is the script's $0 and the archive its $1, so these scripts ignore the
    // archive. exec makes the sleep the very process that is started, so ending it at the limit of
    // 1 second leaves no child running on for 30. The link points to a regular file, so the check
    // has to look at the link itself and not at its target.
    const Case cases[] = {
        {"fails", {"false", "%a"}, 30, "ended with status 1"},
        {"hangs", {"sh", "-c", "exec sleep 30", "sh", "%a"}, 1, "did not finish"},
        {"is not there", {"no-such-unpacker-here", "%a"}, 30, "cannot be run"},
        {"makes a folder", {"sh", "-c", "mkdir sub", "sh", "%a"}, 30, "is no plain file"},
        {"leaves a link", {"sh", "-c", "ln -s /etc/passwd link.pkt", "sh", "%a"}, 30,
         "is no plain file"},
    };
    for (const Case &c : cases) {
        Scratch s;
        // Two bytes are enough, as none of these commands reads the archive.
        const fs::path archive = s.Write("x.arj", "\x60\xEA");
        std::vector<std::string> names;
        std::string error;
        EXPECT_FALSE(archive::UnpackWith(c.command, archive, s.root() / "bundle.arj", s.Out(), {},
                                         c.seconds, &names, &error))
            << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

} // namespace
