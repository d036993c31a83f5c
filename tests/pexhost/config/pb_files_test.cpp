// MESSAGES.PB, MGROUPS.PB and the system configuration record, checked byte by byte at the
// offsets plug-ins read (not through the structures, so a moved field is caught).
#include "pexhost/config/pb_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "pexhost/config/description.h"
#include "pexhost/config/records_fill.h"

namespace config {
namespace {

// Checks the byte images built for the area and group files, then the functions that fill single
// records, and last the files on disk. Demo supplies one parsed system with gaps in its numbering;
// record n starts at (n - 1) times the record size, and a number is read low byte first. The
// helpers take an offset into the image and check no bounds, so the tests assert the image's size
// before reading. Bytes pass through uint8_t so that values above 0x7F are not sign-extended.
uint16_t U16(const std::string &b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

uint32_t U32(const std::string &b, size_t at) {
    // The upper half is made unsigned before the shift: with flag bit 31 set, as in group 3,
    // shifting it as an int would reach the sign bit.
    return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

// Reads up to the first zero byte, so a text without its terminator runs into the next field and
// fails the comparison.
std::string Text(const std::string &b, size_t at) { return std::string(b.c_str() + at); }

// The end offset is exclusive.
bool AllZero(const std::string &b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0) return false;
    return true;
}

// Areas 2 and group 2 are left out, which gives both files a record not in use.
System Demo() {
    LoadResult r =
        ParseSystem("/bbs",
                    "[system]\nname = Pell BBS\nsysop = Sam Sysop\naddress = 2:280/1.7\n"
                    "[group 1]\nname = Local\n"
                    "[group 3]\nname = Fido\nlevel = 20\nflags = B6\n"
                    "[area 1]\nname = General\njam = msgbase/general\ngroups = 1\n"
                    "[area 3]\nname = Fido Echo\nkind = echomail\ntag = FIDO_ECHO\n"
                    "jam = msgbase/fido\nread_level = 10\nread_flags = A\n"
                    "write_level = 300\nwrite_flags = Z1\ngroups = 3,1\n"
                    "[area 4]\nname = Netmail\nkind = netmail\njam = /var/net\ngroups = all\n");
    EXPECT_TRUE(r.system) << (r.errors.empty() ? "" : r.errors[0]);
    // If parsing fails, the check above reports it and an empty System stands in, so no empty
    // optional is read.
    return r.system.value_or(System{});
}

TEST(PbFiles, MessagesPbRecordsAtTheirPositions) {
    std::string b = AreaFileBytes(Demo());
    // The highest area number sets the length, not the count: three areas, the last numbered 4,
    // give 2000 bytes.
    ASSERT_EQ(b.size(), 4u * 500);
    EXPECT_TRUE(AllZero(b, 500, 1000));  // area 2 is not defined: a record not in use

    const size_t echo = 2 * 500;
    EXPECT_EQ(U16(b, echo + 0), 3);
    EXPECT_EQ(Text(b, echo + 0x04), "Fido Echo");
    // The kind as a number: 2 for echomail here, 1 for netmail below, and 0 for General, which
    // names no kind.
    EXPECT_EQ(b[echo + 0x55], 2);
    EXPECT_EQ(Text(b, echo + 0x56), "FIDO_ECHO");
    EXPECT_EQ(U16(b, echo + 0xAA), 10);
    EXPECT_EQ(U32(b, echo + 0xAC), 1u);
    EXPECT_EQ(U16(b, echo + 0xB4), 300);
    // Letters A to Z take bits 0 to 25 and digits 1 to 6 bits 26 to 31, so "Z1" sets bits 25 and
    // 26.
    EXPECT_EQ(U32(b, echo + 0xB6), (1u << 25) | (1u << 26));
    EXPECT_EQ(b[echo + 0xBA], 1);  // JAM
    EXPECT_EQ(Text(b, echo + 0xBC), "/bbs/msgbase/fido");
    // Four one-byte slots hold the groups in the order given, zero when unused, and a fifth byte
    // is set for "all". The length 5 is spelled out because the literal contains zero bytes.
    EXPECT_EQ(b.substr(echo + 0x17E, 5), std::string("\x03\x01\x00\x00\x00", 5));

    const size_t net = 3 * 500;
    EXPECT_EQ(Text(b, net + 0x04), "Netmail");
    EXPECT_EQ(b[net + 0x55], 1);
    EXPECT_EQ(b.substr(net + 0x17E, 5), std::string("\x00\x00\x00\x00\x01", 5));
    EXPECT_EQ(Text(b, 0x04), "General");
    EXPECT_EQ(b[0x55], 0);
    EXPECT_EQ(b[0x17E], 1);
    // Bytes no field claims stay zero.
    EXPECT_TRUE(AllZero(b, echo + 0x13C, echo + 0x17E));
    EXPECT_TRUE(AllZero(b, echo + 0x183, echo + 500));
}

TEST(PbFiles, MgroupsPbRecordsAtTheirPositions) {
    std::string b = GroupFileBytes(Demo());
    ASSERT_EQ(b.size(), 3u * 100);
    EXPECT_EQ(Text(b, 0), "Local");
    EXPECT_TRUE(AllZero(b, 100, 200));
    EXPECT_EQ(Text(b, 200), "Fido");
    EXPECT_EQ(U16(b, 200 + 0x50), 20);
    // "B6" is bit 1 for B and bit 31 for 6, the top of the field.
    EXPECT_EQ(U32(b, 200 + 0x52), (1u << 1) | (1u << 31));
    EXPECT_TRUE(AllZero(b, 200 + 0x56, 300));
}

TEST(PbFiles, NoAreasNoGroupsAreEmptyFiles) {
    System s;
    EXPECT_EQ(AreaFileBytes(s), "");
    EXPECT_EQ(GroupFileBytes(s), "");
}

TEST(Records, TextsAreCutToTheirFieldWithATerminator) {
    Area a;
    a.number = 1;
    a.name = std::string(100, 'n');
    a.echo_tag = std::string(70, 't');
    a.jam_base = "/" + std::string(200, 'p');
    a.groups = {1, 2, 3, 4};
    PexAreaRecord r;
    // Filled with 0xFF, so each terminator and zero found afterwards was written by the fill and
    // not left by the caller.
    std::memset(&r, 0xFF, sizeof r);
    FillAreaRecord(a, &r);
    // The name field runs from 0x04 to the kind byte at 0x55, 81 bytes: 80 characters and the
    // terminator.
    EXPECT_EQ(std::string(r.name), std::string(80, 'n'));
    EXPECT_EQ(std::string(r.echo_tag), std::string(59, 't'));
    EXPECT_EQ(std::strlen(r.base_path), 127u);
    EXPECT_EQ(r.reserved1, 0);
    EXPECT_EQ(r.groups[3], 4);

    Group g;
    g.name = std::string(90, 'g');
    g.level = 40000;  // beyond the field: held at its highest
    PexGroupRecord gr;
    FillGroupRecord(g, &gr);
    EXPECT_EQ(std::string(gr.name), std::string(79, 'g'));
    // 40000 does not fit a signed 16-bit field and would wrap to -25536, turning a high level into
    // a negative one.
    EXPECT_EQ(gr.level, 32767);

    System s;
    s.sysop = std::string(40, 's');
    s.name = std::string(60, 'N');
    s.plugin_dir = "D:\\PB\\PEX\\";
    s.address = "2:280/1.7";
    PexSystemConfig c;
    std::memset(&c, 0xFF, sizeof c);
    FillSystemConfig(s, &c);
    EXPECT_EQ(std::string(c.sysop_name), std::string(35, 's'));
    EXPECT_EQ(std::string(c.system_name), std::string(53, 'N'));
    EXPECT_EQ(std::string(c.plugin_dir), "D:\\PB\\PEX\\");
    // The address "2:280/1.7" is split at its signs into zone, net, node and point.
    EXPECT_EQ(c.zone, 2);
    EXPECT_EQ(c.net, 280);
    EXPECT_EQ(c.node, 1);
    EXPECT_EQ(c.point, 7);
    EXPECT_EQ(c.reserved1[0], 0);
}

TEST(Records, SystemConfigAtTheOffsetsPluginsRead) {
    PexSystemConfig c;
    FillSystemConfig(Demo(), &c);
    std::string b(reinterpret_cast<const char *>(&c), sizeof c);
    EXPECT_EQ(Text(b, 0x51), "Sam Sysop");
    // Demo sets no plug-in directory, so this is the default.
    EXPECT_EQ(Text(b, 0x507), "D:\\PB\\PEX\\");
    EXPECT_EQ(Text(b, 0x54A), "Pell BBS");
    // Zone, net, node and point are 16 bits each from offset 0, which puts the point at 6.
    EXPECT_EQ(U16(b, 0), 2);
    EXPECT_EQ(U16(b, 6), 7);
}

class PbWrite : public testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::path(testing::TempDir()) / ("pbwrite_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Tells whether a file was replaced: one left alone keeps its inode. If stat fails, st stays
    // zeroed and the result is 0.
    ino_t Inode(const char *name) {
        struct stat st {};
        ::stat((dir_ / name).c_str(), &st);
        return st.st_ino;
    }
    std::filesystem::path dir_;
};

TEST_F(PbWrite, WritesOnlyWhenTheContentChanges) {
    System s = Demo();
    std::string error;
    ASSERT_TRUE(WritePbFiles(s, dir_, &error)) << error;
    std::ifstream in(dir_ / kAreaFile, std::ios::binary);
    std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(on_disk, AreaFileBytes(s));
    EXPECT_EQ(std::filesystem::file_size(dir_ / kGroupFile), 300u);

    ino_t areas = Inode(kAreaFile), groups = Inode(kGroupFile);
    EXPECT_EQ(WriteFileIfChanged(dir_ / kAreaFile, AreaFileBytes(s), &error), FileWrite::Unchanged);
    ASSERT_TRUE(WritePbFiles(s, dir_, &error));
    EXPECT_EQ(Inode(kAreaFile), areas);
    EXPECT_EQ(Inode(kGroupFile), groups);

    s.areas[0].name = "Renamed";
    EXPECT_EQ(WriteFileIfChanged(dir_ / kAreaFile, AreaFileBytes(s), &error), FileWrite::Written);
    // New content comes with a new inode, so the file is replaced as a whole and a reader that has
    // the old one open keeps a complete copy.
    EXPECT_NE(Inode(kAreaFile), areas);
    // Nothing but the two files is left in the directory.
    int files = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(PbWrite, AMissingDirectoryIsAnErrorNamingTheFile) {
    std::string error;
    // The directory is not created on the way; a wrong path has to fail.
    EXPECT_FALSE(WritePbFiles(Demo(), dir_ / "nowhere", &error));
    EXPECT_NE(error.find("MESSAGES.PB"), std::string::npos) << error;
}

}  // namespace
}  // namespace config
