// The description file: every fault with its line, the defaults, paths, flags and addresses.
#include "pexhost/config/description.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "pexhost/msgbase/msgbase.h"

namespace config {
namespace {

// Four lines; the cases below add theirs from line 5.
const std::string kBase =
    "[system]\n"
    "name = Pell BBS\n"
    "sysop = Sam Sysop\n"
    "address = 2:280/1\n";

// One faulty description and what must be said about it. Rows leave out the last member unless
// they bring their own [system] section.
struct FaultCase {
    std::string text;  // appended to kBase (or the whole text when whole is set)
    int line;
    // Searched for anywhere in the message, so it should be long enough to tell the wanted fault
    // from others.
    const char *what;  // part of the message
    bool whole = false;
};

// Each case's text after kBase gives exactly one fault, which says what it is.
template <size_t N>
void ExpectOneFaultEach(const FaultCase (&cases)[N]) {
    // Looks at the number of faults and the message; the tests that compare the line prefix as
    // well have loops of their own.
    for (const FaultCase &c : cases) {
        const std::string text = kBase + c.text;
        SCOPED_TRACE(text);
        const LoadResult r = ParseSystem("/bbs", text);
        // A failure ends this helper but not the test that called it. The test for an empty list
        // is needed because back() on an empty vector is undefined.
        ASSERT_EQ(r.errors.size(), 1u) << (r.errors.empty() ? "" : r.errors.back());
        EXPECT_NE(r.errors[0].find(c.what), std::string::npos) << r.errors[0];
    }
}

TEST(Description, EachFaultNamesItsLine) {
    // The over-long names are one character past their limit, 81 for 80 or 54 for 53, so a limit
    // moved by one shows here. A missing key is reported at its section's header, a repeated one
    // at its second place with the first named in the message. The twenty-digit level does not fit
    // 64 bits and must be out of range, not wrapped into it.
    const FaultCase cases[] = {
        {"[colours]\n", 5, "unknown section [colours]"},
        {"[terminal]\ncolour3 = 1\n", 6, "unknown key 'colour3' in [terminal]"},
        {"[terminal]\ncolor3 = 256\n", 6, "out of range 0 to 255"},
        {"[terminal]\nscreen_changes = on\n", 6, "'screen_changes' must be yes or no, not 'on'"},
        {"[terminal]\nline_speed = 2400bps\n", 6, "'line_speed' must be a number"},
        {"[terminal]\nline_speed = 110\n", 6,
         "is no line speed: 0 (not paced) or 300 to 10000000 bits a second"},
        {"[terminal]\nline_speed = 20000000\n", 6, "out of range 0 to 10000000"},
        {"post_limit = 1000\n", 5, "'post_limit' = 1000 is out of range 1024 to 67108864"},
        {"post_limit = 1 MB\n", 5, "'post_limit' must be a number, not '1 MB'"},
        {"[group 1]\nname = G\nlevel = high\n", 7, "'level' must be a number, not 'high'"},
        {"[group 1]\nname = G\nlevel = 32768\n", 7, "out of range 0 to 32767"},
        {"[group 1]\nname = G\nlevel = -1\n", 7, "out of range 0 to 32767"},
        {"[group 1]\nname = G\nlevel = 99999999999999999999\n", 7, "out of range"},
        {"[group 1]\nname = G\nflags = ab\n", 7, "flags are letters A to Z and digits 1 to 6"},
        {"[group 1]\nname = G\nflags = A7\n", 7, "flags are letters"},
        {"[area 1]\nname = A\njam = m/a\nread_flags = A B\n", 8, "flags are letters"},
        {"[area 1]\nname = A\njam = m/a\nkind = fidonet\n", 8, "local, echomail or netmail"},
        {"[area 1]\nname = A\njam = m/a\ngroups = 1,2,3,4,5\n", 8, "more than four groups"},
        {"[area 1]\nname = A\njam = m/a\ngroups = 1,x\n", 8, "'x' is not a group number"},
        {"[area 1]\nname = A\njam = m/a\ngroups = 256\n", 8, "not a group number from 1 to 255"},
        {"[area 1]\nname = A\njam = m/a\ngroups = 2\n", 8, "group 2, which is not defined"},
        {"[group 1]\nname = G\n[area 1]\nname = A\njam = m/a\ngroups = 1,1\n", 10, "group 1 twice"},
        {"[area 1]\nname = A\n", 5, "[area 1] lacks the key 'jam'"},
        {"[area 1]\njam = m/a\n", 5, "[area 1] lacks the key 'name'"},
        {"[area 1]\nname =\njam = m/a\n", 6, "'name' must not be empty"},
        {"[area 1]\nname = A\njam =\n", 7, "'jam' must not be empty"},
        {"[area 1]\nname = A\nname = B\njam = m/a\n", 7, "'name' is already given at line 6"},
        {"[area]\n", 5, "[area] needs a number"},
        {"[area x]\n", 5, "the area number must be from 1 to 10000"},
        {"[area 0]\n", 5, "from 1 to 10000"},
        {"[area 10001]\n", 5, "from 1 to 10000"},
        {"[group 256]\n", 5, "the group number must be from 1 to 255"},
        {"[area 3]\nname = A\njam = a\n[area 3]\nname = B\njam = b\n", 8,
         "[area 3] is already given at line 5"},
        {"[group 2]\nname = G\n[Group  2]\nname = H\n", 7, "is already given at line 5"},
        {"[area 1]\nname = " + std::string(81, 'x') + "\njam = a\n", 6,
         "'name' is longer than 80 characters"},
        {"[group 1]\nname = " + std::string(80, 'x') + "\n", 6, "longer than 79 characters"},
        {"[area 1]\nname = A\njam = a\ntag = " + std::string(60, 'T') + "\n", 8,
         "longer than 59 characters"},
        {"[drives]\nCD = x\n", 6, "'CD' is not a drive letter"},
        {"[drives]\nE =\n", 6, "drive E: needs a host directory"},
        {"[drives]\nE = e\ne = f\n", 7, "'e' is already given at line 6"},
        {"[devices]\nCOM1 = x\n", 6, "unknown device 'COM1'"},
        {"[devices]\nPRN = |\n", 6, "PRN needs a host file or '|command'"},
        {"no equals sign\n", 5, "expected '[section]' or 'key = value'"},
        {"[system]\n", 5, "[system] is already given at line 1"},
        {"key = 1\n[system]\nname = N\nsysop = S\naddress = 1:1/1\n", 1,
         "'key' stands before any [section]", true},
        {"[system]\nname = N\nsysop = S\n", 1, "[system] lacks the key 'address'", true},
        {"[drives]\nC = c\n", 1, "no [system] section", true},
        {"[system]\nname = " + std::string(54, 'n') + "\nsysop = S\naddress = 1:1/1\n", 2,
         "longer than 53 characters", true},
        {"[system]\nname = N\nsysop = " + std::string(36, 's') + "\naddress = 1:1/1\n", 3,
         "longer than 35 characters", true},
    };
    for (const FaultCase &c : cases) {
        // Faults in [system] itself need the whole text, since kBase already holds a valid section
        // of that name.
        std::string text = c.whole ? c.text : kBase + c.text;
        SCOPED_TRACE(text);
        LoadResult r = ParseSystem("/bbs", text);
        // A single fault is enough for no system to be returned.
        EXPECT_FALSE(r.system.has_value());
        // One mistake must give one message: "[area x]" is not followed by complaints that the
        // area has no name and no jam.
        ASSERT_EQ(r.errors.size(), 1u)
            << (r.errors.empty() ? "" : r.errors[0] + " / " + r.errors.back());
        const std::string prefix = "system.ini:" + std::to_string(c.line) + ": ";
        EXPECT_EQ(r.errors[0].substr(0, prefix.size()), prefix) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.what), std::string::npos) << r.errors[0];
    }
}

// Faults in the values of [system]. The text is written out here and not taken from kBase, which
// has an address already, and a second one would be a fault of its own.
TEST(Description, SystemKeyFaults) {
    struct Case {
        std::string line;  // the address line, and a key after it
        const char *what;
    };
    // The last plug-in folder is "D:\" and 64 letters, 67 characters, over the limit of 66 even
    // before a closing backslash is added. Drive E: is refused because, without a [drives]
    // section, only C: and D: exist.
    const Case cases[] = {
        {"address = 2:280", "not a FidoNet address"},
        {"address = 0:280/1", "not a FidoNet address"},
        {"address = 2:280/1.", "not a FidoNet address"},
        {"address = 2:70000/1", "not a FidoNet address"},
        {"address = 2:280/1 x", "not a FidoNet address"},
        {"address = 2:280/1\nsystem_dir = PB\\", "not a DOS path with a drive"},
        {"address = 2:280/1\nplugin_dir = \\PB\\PEX", "not a DOS path with a drive"},
        {"address = 2:280/1\nwork_dir = C:", "not a DOS path with a drive"},
        {"address = 2:280/1\nscreen_dir = E:\\TXT", "drive E: is not in [drives]"},
        {"address = 2:280/1\nplugin_dir = D:\\" + std::string(64, 'P'),
         "longer than 66 characters"},
        {"address = 2:280/1\nlog =", "'log' must not be empty"},
        {"address = 2:280/1\nupload_limit = 100", "'upload_limit'"},
    };
    for (const Case &c : cases) {
        std::string text = "[system]\nname = N\nsysop = S\n" + c.line + "\n";
        SCOPED_TRACE(text);
        LoadResult r = ParseSystem("/bbs", text);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_NE(r.errors[0].find(c.what), std::string::npos) << r.errors[0];
    }
}

TEST(Description, ReservedNames) {
    // The list is split at commas, blanks around a name are dropped and so is the empty item
    // between the two commas. The blank inside "Fido Support" stays.
    const LoadResult listed = ParseSystem(
        "/bbs", "[system]\nname = N\nsysop = Sam\naddress = 2:280/1\n"
                "reserved_names = Moderator, Fido Support ,, Co-Sysop\n");
    ASSERT_TRUE(listed.system) << listed.errors[0];
    EXPECT_EQ(listed.system->reserved_names,
              (std::vector<std::string>{"Moderator", "Fido Support", "Co-Sysop"}));
    const LoadResult sysop = ParseSystem("/bbs", "[system]\nname = N\nsysop = Sysop\n"
                                                 "address = 2:280/1\n");
    EXPECT_TRUE(sysop.system) << "a sysop may be called Sysop";

    // "sam" is found to be the sysop's name Sam, so case does not count. The 36 letters are one
    // more than a sysop's name may have. The last name holds an escape character; its hex escape
    // ends before the bracket, which is no hex digit.
    const struct {
        std::string lines;
        const char *what;
    } faults[] = {
        {"sysop = ALL\naddress = 2:280/1", "the sysop cannot be named 'ALL'"},
        {"sysop = Sam\naddress = 2:280/1\nreserved_names = Mod, sam",
         "holds the sysop's name 'sam'"},
        {"sysop = Sam\naddress = 2:280/1\nreserved_names = " + std::string(36, 'x'),
         "is no name"},
        {"sysop = Sam\naddress = 2:280/1\nreserved_names = A\x1b[2J", "is no name"},
    };
    for (const auto &fault : faults) {
        const LoadResult r = ParseSystem("/bbs", "[system]\nname = N\n" + fault.lines + "\n");
        ASSERT_EQ(r.errors.size(), 1u) << fault.lines;
        EXPECT_NE(r.errors[0].find(fault.what), std::string::npos) << r.errors[0];
        // rfind with position 0 tests the start of the string only, so this asks whether the
        // message begins with the file's name.
        EXPECT_EQ(r.errors[0].rfind("system.ini:", 0), 0u) << r.errors[0];
    }
}

// Some faults are known only later than the line they belong to: that area 1 lacks jam shows when
// its section is over, that group 9 is undefined when all groups are known. They must still come
// out sorted by line, and an early one must not stop the reading.
TEST(Description, CollectsEveryFaultInLineOrder) {
    LoadResult r = ParseSystem("/bbs", kBase +
                                           "[area 1]\n"     // 5: lacks jam
                                           "name = A\n"     // 6
                                           "groups = 9\n"   // 7: group 9 undefined
                                           "bogus\n"        // 8: not an entry
                                           "[group 1]\n"    // 9
                                           "level = x\n");  // 10: not a number; 9: lacks name
    ASSERT_EQ(r.errors.size(), 5u);
    EXPECT_EQ(r.errors[0].rfind("system.ini:5:", 0), 0u) << r.errors[0];
    EXPECT_EQ(r.errors[1].rfind("system.ini:7:", 0), 0u) << r.errors[1];
    EXPECT_EQ(r.errors[2].rfind("system.ini:8:", 0), 0u) << r.errors[2];
    EXPECT_EQ(r.errors[3].rfind("system.ini:9:", 0), 0u) << r.errors[3];
    EXPECT_EQ(r.errors[4].rfind("system.ini:10:", 0), 0u) << r.errors[4];
}

// Only the required keys are given, so these are the values a board gets when it says nothing. A
// changed default has to be changed here too.
TEST(Description, DefaultsOfAMinimalSystem) {
    LoadResult r = ParseSystem("/bbs", kBase);
    ASSERT_TRUE(r.system) << r.errors[0];
    const System &s = *r.system;
    EXPECT_EQ(s.root, "/bbs");
    EXPECT_EQ(s.description, "/bbs/system.ini");
    EXPECT_EQ(s.name, "Pell BBS");
    // Without an origin of its own the system uses its name.
    EXPECT_EQ(s.origin, "Pell BBS");
    EXPECT_EQ(s.address, "2:280/1");
    // The first four folders are DOS paths as the plug-ins see them; the download folder and the
    // files after it are host paths below the root.
    EXPECT_EQ(s.system_dir, "D:\\PB\\");
    EXPECT_EQ(s.plugin_dir, "D:\\PB\\PEX\\");
    EXPECT_EQ(s.screen_dir, "D:\\PB\\TXTFILES\\");
    EXPECT_EQ(s.work_dir, "C:\\");
    EXPECT_EQ(s.download_dir, "/bbs/downloads");
    EXPECT_EQ(s.log_file, "/bbs/pexhost.log");
    EXPECT_EQ(s.users_file, "/bbs/users.db");
    EXPECT_EQ(s.post_limit, 262144);
    // The %n in the path of C: is still unexpanded after loading; the value is stored with the
    // marker in it.
    EXPECT_EQ(s.drives, (std::map<char, std::string>{{'C', "/bbs/nodes/%n/C"}, {'D', "/bbs/D"}}));
    EXPECT_EQ(s.color_byte_3, 14);
    EXPECT_EQ(s.color_byte_6, 11);
    EXPECT_EQ(s.color_byte_7, 15);
    EXPECT_TRUE(s.screen_changes);
    // 0 means that output is not paced.
    EXPECT_EQ(s.line_speed, 0);
    EXPECT_TRUE(s.devices.empty());
    EXPECT_TRUE(s.areas.empty());
    EXPECT_TRUE(s.groups.empty());
}

TEST(Description, AFullSystem) {
    // Keys, sections and some values are in mixed case on purpose, and sections stand out of
    // order: area 7 names groups defined after it, and plugin_dir uses a drive that [drives] adds
    // later. Such references can be checked only when the whole text has been read.
    const std::string text =
        "; the demo\n"
        "[SYSTEM]\n"
        "Name = Pell BBS\n"
        "SYSOP = Sam Sysop\n"
        "address = 2:280/1.7\n"
        "origin = \" Pell BBS, the place \"\n"
        "system_dir = d:\\bbs\n"
        "plugin_dir = E:\\PEX\\\n"
        "work_dir = c:\\\n"
        "download_dir = /srv/dl\n"
        "log = logs/pex.log\n"
        "users = users/u.ini\n"
        "post_limit = 65536\n"
        "[drives]\n"
        "e = /opt/pex\n"
        "D = sysd\n"
        "[terminal]\n"
        "COLOR3 = 10\n"
        "color7 = 0\n"
        "screen_changes = No\n"
        "line_speed = 2400\n"
        "[devices]\n"
        "prn = printer.txt\n"
        "LPT2 = |lpr -P office\n"
        "[area 7]\n"
        "name = Echo\n"
        "kind = EchoMail\n"
        "tag = PELL_ECHO\n"
        "jam = msgbase/echo\n"
        "read_level = 10\n"
        "write_level = 20\n"
        "read_flags = BA\n"
        "write_flags = Z6\n"
        "groups = 2 , 1\n"
        "[group 2]\n"
        "name = Two\n"
        "level = 5\n"
        "flags = 1\n"
        "[group 1]\n"
        "name = One\n"
        "[area 2]\n"
        "name = Net\n"
        "kind = netmail\n"
        "jam = /var/mail/net\n"
        "groups = ALL\n";
    LoadResult r = ParseSystem("/bbs", text);
    ASSERT_TRUE(r.system) << r.errors[0];
    const System &s = *r.system;
    EXPECT_EQ(s.name, "Pell BBS");
    EXPECT_EQ(s.address, "2:280/1.7");
    // The quotes keep the blanks at both ends, which a bare value would lose.
    EXPECT_EQ(s.origin, " Pell BBS, the place ");
    // The drive letter is raised and the closing backslash added, while the folder's name keeps
    // its case.
    EXPECT_EQ(s.system_dir, "D:\\bbs\\");
    EXPECT_EQ(s.plugin_dir, "E:\\PEX\\");
    EXPECT_EQ(s.work_dir, "C:\\");
    // An absolute host path is taken as it is. The relative ones below are placed under the root.
    EXPECT_EQ(s.download_dir, "/srv/dl");
    EXPECT_EQ(s.log_file, "/bbs/logs/pex.log");
    EXPECT_EQ(s.users_file, "/bbs/users/u.ini");
    EXPECT_EQ(s.post_limit, 65536);
    // The section changes the default drives and does not replace them as a whole: D: gets a new
    // folder, E: is added and C: stays.
    EXPECT_EQ(s.drives, (std::map<char, std::string>{
                            {'C', "/bbs/nodes/%n/C"}, {'D', "/bbs/sysd"}, {'E', "/opt/pex"}}));
    EXPECT_EQ(s.color_byte_3, 10);
    // Not given in the text, so it keeps its default although its two neighbours are set.
    EXPECT_EQ(s.color_byte_6, 11);
    // 0 is a colour like the others and must not be taken for "not given".
    EXPECT_EQ(s.color_byte_7, 0);
    EXPECT_FALSE(s.screen_changes);
    EXPECT_EQ(s.line_speed, 2400);
    // Device names are raised to upper case. A file name is placed under the root, but a value
    // beginning with a bar is a command and stays as written.
    EXPECT_EQ(s.devices, (std::map<std::string, std::string>{{"PRN", "/bbs/printer.txt"},
                                                             {"LPT2", "|lpr -P office"}}));

    // Sorted by number, although group 2 stands first in the text. The areas below are sorted in
    // the same way.
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[0].number, 1);
    EXPECT_EQ(s.groups[0].name, "One");
    EXPECT_EQ(s.groups[0].level, 0);
    EXPECT_EQ(s.groups[1].number, 2);
    EXPECT_EQ(s.groups[1].level, 5);
    // The digits follow the letters: A to Z are bits 0 to 25 and 1 to 6 are bits 26 to 31, so the
    // flag "1" is bit 26 and not bit 0 or 1.
    EXPECT_EQ(s.groups[1].flags, 1u << 26);

    ASSERT_EQ(s.areas.size(), 2u);
    const Area &net = s.areas[0];
    EXPECT_EQ(net.number, 2);
    EXPECT_EQ(net.kind, AreaKind::Netmail);
    EXPECT_EQ(net.jam_base, "/var/mail/net");
    // ALL sets this mark and leaves the list empty, so an empty list alone does not tell whether
    // all groups were named.
    EXPECT_TRUE(net.all_groups);
    EXPECT_TRUE(net.groups.empty());
    const Area &echo = s.areas[1];
    EXPECT_EQ(echo.number, 7);
    EXPECT_EQ(echo.name, "Echo");
    EXPECT_EQ(echo.kind, AreaKind::Echomail);
    EXPECT_EQ(echo.echo_tag, "PELL_ECHO");
    EXPECT_EQ(echo.jam_base, "/bbs/msgbase/echo");
    EXPECT_EQ(echo.read_level, 10);
    EXPECT_EQ(echo.write_level, 20);
    // B is bit 1 and A is bit 0; the order in which they are written does not matter.
    EXPECT_EQ(echo.read_flags, 0b11u);
    EXPECT_EQ(echo.write_flags, (1u << 25) | (1u << 31));
    // Unlike the sections, the groups of an area keep the order in which they were written.
    EXPECT_EQ(echo.groups, (std::vector<int>{2, 1}));
    EXPECT_FALSE(echo.all_groups);
}

// Tests that a DOS folder ends in exactly one backslash, whether or not it was written, so that a
// file name can be put straight behind it.
TEST(Description, DosPathsGetTheirBackslash) {
    struct Case {
        const char *written;
        const char *loaded;
    };
    const Case cases[] = {
        {"D:\\PB", "D:\\PB\\"}, {"D:\\PB\\", "D:\\PB\\"},       {"d:\\pb\\pex", "d:\\pb\\pex\\"},
        {"C:\\", "C:\\"},       {"D:\\A B\\C", "D:\\A B\\C\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        // The key still belongs to [system], the last section of kBase. The rows use C: and D:
        // because these exist without a [drives] section.
        LoadResult r = ParseSystem("/bbs", kBase + "screen_dir = " + c.written + "\n");
        ASSERT_TRUE(r.system) << r.errors[0];
        std::string expect = c.loaded;
        // The table gives the path in its written case and the drive letter is raised here:
        // "d:\pb\pex" must load as "D:\pb\pex\", with only its first letter changed.
        expect[0] = static_cast<char>(std::toupper(expect[0]));
        EXPECT_EQ(r.system->screen_dir, expect);
    }
}

// The paths are compared with the loaded root and not with fixed text, because the root depends on
// the directory the test is run from.
TEST(Description, RelativeRootBecomesAbsolute) {
    LoadResult r = ParseSystem("some/bbs", kBase + "[area 1]\nname = A\njam = msgbase/a\n");
    ASSERT_TRUE(r.system);
    EXPECT_TRUE(r.system->root.is_absolute());
    EXPECT_EQ(r.system->areas[0].jam_base, r.system->root / "msgbase/a");
    EXPECT_EQ(r.system->drives.at('D'), (r.system->root / "D").string());
}

TEST(Description, LoadReadsTheFileAndReportsAMissingOne) {
    // The process id keeps test runs going on at the same time apart; the removal below clears
    // what an earlier process with the same id may have left.
    std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("desc_load_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Must come before the file is written. The message has no line number, as there is no line to
    // name.
    LoadResult missing = LoadSystem(dir);
    EXPECT_FALSE(missing.system);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].rfind("system.ini: cannot be read", 0), 0u) << missing.errors[0];

    // The first four lines end in a line feed alone, the rest in carriage return and line feed. If
    // the carriage return were kept, the base's path would end in it and the comparison below
    // would fail.
    std::ofstream(dir / "system.ini") << kBase << "[area 1]\r\nname = A\r\njam = a\r\n";
    LoadResult r = LoadSystem(dir);
    ASSERT_TRUE(r.system) << r.errors[0];
    EXPECT_EQ(r.system->areas[0].jam_base, dir / "a");
    std::filesystem::remove_all(dir);
}

// Text to bits and back. The way back is not the same text: FormatFlags writes each flag once,
// letters first, so "6ZA1" becomes "AZ16" and "AAB" becomes "AB".
TEST(Flags, RoundTrip) {
    struct Case {
        const char *text;
        uint32_t flags;
        const char *formatted;
    };
    // The single letters and digits are the ends of both ranges: A is bit 0, Z bit 25, 1 bit 26
    // and 6 bit 31. The 32 characters together fill the whole word.
    const Case cases[] = {
        {"", 0, ""},
        {"A", 1u, "A"},
        {"Z", 1u << 25, "Z"},
        {"1", 1u << 26, "1"},
        {"6", 1u << 31, "6"},
        {"6ZA1", (1u << 31) | (1u << 25) | 1u | (1u << 26), "AZ16"},
        {"AAB", 3u, "AB"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ123456", 0xFFFFFFFFu, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of what is expected, here and in the loop below, so that a
        // ParseFlags that never sets it is caught.
        bool ok = false;
        EXPECT_EQ(ParseFlags(c.text, &ok), c.flags);
        EXPECT_TRUE(ok);
        EXPECT_EQ(FormatFlags(c.flags), c.formatted);
    }
    // 0 and 7 lie just outside the digits in use, and the last is a byte above 127, negative where
    // char is signed. "A B" has two good flags, but one wrong character makes the whole result 0.
    for (const char *bad : {"a", "0", "7", "A B", "-", "\xC4"}) {
        bool ok = true;
        EXPECT_EQ(ParseFlags(bad, &ok), 0u) << bad;
        EXPECT_FALSE(ok) << bad;
    }
}

// The written form is zone:net/node with an optional .point, which is 0 when left out.
TEST(Address, Parts) {
    msgbase::Address a;
    ASSERT_TRUE(msgbase::ParseWrittenAddress("2:280/1", &a));
    EXPECT_EQ(a.zone, 2);
    EXPECT_EQ(a.net, 280);
    EXPECT_EQ(a.node, 1);
    EXPECT_EQ(a.point, 0);
    // 65535 is the largest value a part may have; 65536 is refused below. A net of 0 is accepted.
    ASSERT_TRUE(msgbase::ParseWrittenAddress("65535:0/65535.65535", &a));
    EXPECT_EQ(a.zone, 65535);
    EXPECT_EQ(a.net, 0);
    EXPECT_EQ(a.point, 65535);
    // Each has one thing wrong: a part missing, a dot with no number after it, a sign, a leading
    // blank or something left over at the end. The whole string has to be an address, so a domain
    // after @ is refused too.
    for (const char *bad : {"", "2", "2:280", "2:280/", "2:/1", ":280/1", "2:280/1.", "2:280/1.x",
                            "2:280/1/2", "-2:280/1", "2:280/65536", " 2:280/1", "2:280/1@fido"})
        EXPECT_FALSE(msgbase::ParseWrittenAddress(bad, &a)) << bad;
}

}  // namespace
}  // namespace config

namespace config {
namespace {

TEST(Description, ServeLoginAndMenuFaults) {
    const FaultCase cases[] = {
        {"[serve]\nlisten = 2323\n", 6, "is not HOST:PORT"},
        {"[serve]\nlisten = :2323\n", 6, "is not HOST:PORT"},
        {"[serve]\nlisten = 0.0.0.0:70000\n", 6, "is not HOST:PORT"},
        {"[serve]\nlisten = ::1:23\n", 6, "is not HOST:PORT"},
        {"[serve]\nlisten = [::1]x:23\n", 6, "is not HOST:PORT"},
        {"[serve]\nnodes = 0\n", 6, "out of range 1 to 9999"},
        {"[serve]\nnodes = 10000\n", 6, "out of range 1 to 9999"},
        {"[serve]\nper_address = 10000\n", 6, "out of range 1 to 9999"},
        {"[serve]\ncharset = latin1\n", 6, "auto, cp437 or utf-8"},
        {"[serve]\nkey_7f = rubout\n", 6, "auto, backspace or delete"},
        {"[serve]\nport = 23\n", 6, "unknown key 'port' in [serve]"},
        {"login_seconds = 4\n", 5, "out of range 5 to 3600"},
        {"login_lock_failures = -1\n", 5, "out of range 0 to 1000"},
        {"login_lock_minutes = 0\n", 5, "out of range 1 to 1440"},
        {"registration = maybe\n", 5, "yes or no"},
        {"new_user_level = 40000\n", 5, "out of range 0 to 32767"},
        {"new_user_flags = a\n", 5, "flags are letters"},
        {"[menu]\nQ = Goodbye | goodbye\nAB = X | scan\n", 7, "'AB' is no menu key"},
        {"[menu]\nQ = Goodbye | goodbye\nL = Lister\n", 7, "menu key L: a menu entry is"},
        {"[menu]\nQ = Goodbye | goodbye\nL = | plugin pellix\n", 7, "1 to 60 characters"},
        {"[menu]\nQ = Goodbye | goodbye\nL = Lister | run pellix\n", 7,
         "index, plugin, search, post, comment, scan, screen or goodbye"},
        {"[menu]\nQ = Goodbye | goodbye\nL = Lister | plugin\n", 7, "'plugin' takes one name"},
        {"[menu]\nG = Bye | goodbye\nQ = Goodbye | goodbye now\n", 7,
         "'goodbye' takes nothing after it"},
        {"[menu]\nQ = Goodbye | goodbye\nN = News | screen NEWS MORE\n", 7,
         "'screen' takes one name"},
        {"[menu]\nQ = Goodbye | goodbye\nL = Lister | plugin ../x/pellix\n", 7, "not a path"},
        {"[menu]\nQ = Goodbye | goodbye\nq = Quit | goodbye\n", 7, "already given at line 6"},
        {"[menu]\nL = Lister | plugin pellix\n", 5, "no entry to leave the board"},
        {"[menu]\nQ = Goodbye | goodbye\nS = Search | search\n", 7,
         "'search' takes one name (and the plug-in's arguments)"},
        {"[menu]\nQ = Goodbye | goodbye\nW = Write | post 1\n", 7, "'post' takes nothing after it"},
        {"[menu]\nQ = Goodbye | goodbye\nM = Sysop | comment general\n", 7,
         "'comment' takes an area number, or nothing"},
        {"[menu]\nQ = Goodbye | goodbye\nM = Sysop | comment 10001\n", 7,
         "'comment' takes an area number, or nothing"},
    };
    // The same checks as in EachFaultNamesItsLine without the whole-text cases: one fault, at this
    // line, with these words.
    for (const FaultCase &c : cases) {
        const std::string text = kBase + c.text;
        SCOPED_TRACE(text);
        const LoadResult r = ParseSystem("/bbs", text);
        ASSERT_EQ(r.errors.size(), 1u) << (r.errors.empty() ? "" : r.errors.back());
        const std::string prefix = "system.ini:" + std::to_string(c.line) + ": ";
        EXPECT_EQ(r.errors[0].substr(0, prefix.size()), prefix) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.what), std::string::npos) << r.errors[0];
    }
}

TEST(Description, ServeLoginAndMenuSettings) {
    // The neighbouring literals are one string before the plus is applied, so this is a single
    // text after kBase. Its login keys come first, while [system] is still the open section.
    const LoadResult r = ParseSystem(
        "/bbs", kBase +
                    "login_seconds = 90\nlogin_lock_failures = 0\nlogin_lock_minutes = 30\n"
                    "registration = YES\nnew_user_level = 20\nnew_user_flags = BA\n"
                    "[serve]\nlisten = [::1]:0\nnodes = 12\nper_address = 1\ncharset = UTF-8\n"
                    "key_7f = Delete\n"
                    "[menu]\ntitle = Harbour menu\n"
                    "a = Areas | index pellix /N\n"
                    "2 = Search | plugin __search\n"
                    "N = News | screen NEWS\n"
                    "M = Mail | scan\n"
                    "G = Goodbye | goodbye\n"
                    "S = Search | search pellix\n"
                    "W = Write | post\n"
                    "C = Comment | COMMENT 2\n"
                    "Y = To the sysop | comment\n");
    ASSERT_TRUE(r.system) << r.errors[0];
    const System &s = *r.system;
    EXPECT_EQ(s.login_seconds, 90);
    EXPECT_EQ(s.login_lock_failures, 0);
    EXPECT_EQ(s.login_lock_minutes, 30);
    EXPECT_TRUE(s.registration);
    EXPECT_EQ(s.new_user_level, 20);
    // Only the bits are wanted here, so no place for the success mark is given. "BA" in the text
    // and "AB" here are the same flags.
    EXPECT_EQ(s.new_user_flags, ParseFlags("AB", nullptr));
    // Kept as written, with the brackets; port 0 is accepted.
    EXPECT_EQ(s.serve.listen, "[::1]:0");
    EXPECT_EQ(s.serve.nodes, 12);
    EXPECT_EQ(s.serve.per_address, 1);
    // The words of a choice are read without regard to case: UTF-8, Delete and YES all stand here
    // in another form than in the fault messages.
    EXPECT_EQ(s.serve.charset, Charset::Utf8);
    EXPECT_EQ(s.serve.key_7f, Key7f::Delete);
    EXPECT_EQ(s.menu_title, "Harbour menu");
    // Ten lines stand under [menu], but the title is a setting and no entry. The nine entries keep
    // the order of the file, which the indexes below depend on.
    ASSERT_EQ(s.menu.size(), 9u);
    EXPECT_EQ(s.menu[0].key, 'A') << "keys are upper case";
    EXPECT_EQ(s.menu[0].action, MenuEntry::Action::Index);
    // The words after the bar are the action, then the name, then the arguments: "index pellix /N"
    // gives Index, pellix and the single argument /N.
    EXPECT_EQ(s.menu[0].name, "pellix");
    EXPECT_EQ(s.menu[0].arguments, std::vector<std::string>{"/N"});
    EXPECT_EQ(s.menu[1].key, '2');
    EXPECT_EQ(s.menu[2].action, MenuEntry::Action::Screen);
    EXPECT_EQ(s.menu[3].action, MenuEntry::Action::Scan);
    EXPECT_EQ(s.menu[4].text, "Goodbye");
    EXPECT_EQ(s.menu[5].action, MenuEntry::Action::Search);
    EXPECT_EQ(s.menu[5].name, "pellix");
    EXPECT_EQ(s.menu[6].action, MenuEntry::Action::Post);
    EXPECT_EQ(s.menu[7].action, MenuEntry::Action::Comment);
    // The number after comment goes into the area and not into the arguments, which stay empty.
    EXPECT_EQ(s.menu[7].area, 2);
    EXPECT_TRUE(s.menu[7].arguments.empty());
    // No number was given for this entry. Area numbers start at 1, so 0 is free to mark that.
    EXPECT_EQ(s.menu[8].area, 0) << "the first area the caller may write";
}

// The opposite case to the menu above: with no [menu] section the entries are the host's, and they
// too must end with a way out.
TEST(Description, WithoutAMenuTheCallerGetsTheBuiltInOne) {
    const LoadResult r = ParseSystem("/bbs", kBase);
    ASSERT_TRUE(r.system) << r.errors[0];
    const System &s = *r.system;
    EXPECT_FALSE(s.registration);
    EXPECT_EQ(s.serve.listen, "0.0.0.0:2323");
    EXPECT_EQ(s.serve.charset, Charset::ByTerminal);
    EXPECT_EQ(s.serve.key_7f, Key7f::ByTerminal);
    // The keys joined into one string test the number of entries and their order in one
    // comparison. Adding an entry to the built-in menu changes this string and the one in
    // OfflineMailKeys.
    std::string keys;
    for (const MenuEntry &entry : s.menu) keys += entry.key;
    EXPECT_EQ(keys, "ALCGSWMQ");  // the shipped plug-ins' lines, then the host's own
    EXPECT_EQ(s.menu.back().action, MenuEntry::Action::Goodbye);
    EXPECT_EQ(s.menu[0].action, MenuEntry::Action::Index);
}

}  // namespace
}  // namespace config

namespace config {
namespace {

TEST(Description, TheWebDoorsKeys) {
    // An origin is http or https, a host and perhaps a port; a page or a user name makes it none.
    // In the list of two the first is good, and the message must name the second.
    const FaultCase cases[] = {
        {"[serve]\nweb = 8080\n", 6, "'web' = '8080' is not HOST:PORT"},
        {"[serve]\nweb_page =\n", 6, "'web_page' must not be empty"},
        {"[serve]\nweb_origins = bbs.example.org\n", 6, "'bbs.example.org' is no origin"},
        {"[serve]\nweb_origins = https://a.example, ftp://b.example\n", 6,
         "'ftp://b.example' is no origin"},
        {"[serve]\nweb_origins = https://a.example/page\n", 6, "is no origin"},
        {"[serve]\nweb_origins = https://user@a.example\n", 6, "is no origin"},
    };
    ExpectOneFaultEach(cases);
    const LoadResult plain = ParseSystem("/bbs", kBase);
    ASSERT_TRUE(plain.system);
    // Unlike listen, this address has no default, so it is empty when the key is not given.
    EXPECT_EQ(plain.system->serve.web, "");
    // The default page folder lies under the root; an absolute one, as set below, is taken as
    // written.
    EXPECT_EQ(plain.system->serve.web_page, "/bbs/web");
    const LoadResult set = ParseSystem(
        "/bbs", kBase + std::string("[serve]\nweb = 127.0.0.1:8080\nweb_page = /srv/page\n"
                                    "web_origins = https://bbs.example.org , "
                                    "http://bbs.example.org:8080\n"));
    ASSERT_TRUE(set.system) << (set.errors.empty() ? "" : set.errors[0]);
    EXPECT_EQ(set.system->serve.web, "127.0.0.1:8080");
    EXPECT_EQ(set.system->serve.web_page, "/srv/page");
    // Blanks around the comma are dropped, the order is kept and the port stays part of the
    // origin.
    EXPECT_EQ(set.system->serve.web_origins,
              (std::vector<std::string>{"https://bbs.example.org", "http://bbs.example.org:8080"}));
}

// Offline mail: the board's id (kept in upper case; none: no offline mail, and no menu entry
// for it), the bounds of a packet, the largest upload.
TEST(Description, OfflineMailKeys) {
    const FaultCase cases[] = {
        {"[qwk]\nbbs_id = SALTMARSH\n", 6, "'bbs_id' = 'SALTMARSH' is no board id (1 to 8"},
        {"[qwk]\nbbs_id = SALT-1\n", 6, "is no board id"},
        {"[qwk]\nbbs_id =\n", 6, "is no board id"},
        {"[qwk]\nmost_per_area = 0\n", 6, "'most_per_area'"},
        {"[qwk]\nmost_messages = 2000000\n", 6, "'most_messages'"},
        {"[qwk]\npacket = big\n", 6, "unknown key 'packet' in [qwk]"},
        {"[qwk]\n[qwk]\n", 6, "[qwk]"},
    };
    ExpectOneFaultEach(cases);
    const LoadResult plain = ParseSystem("/bbs", kBase);
    ASSERT_TRUE(plain.system);
    EXPECT_EQ(plain.system->qwk.bbs_id, "");
    EXPECT_EQ(plain.system->qwk.most_per_area, 500);
    EXPECT_EQ(plain.system->qwk.most_messages, 5000);
    // 4 << 20 is 4194304 bytes, 4 MiB. The limit is a [system] key, so it has its value without a
    // [qwk] section.
    EXPECT_EQ(plain.system->upload_limit, 4 << 20);
    const LoadResult set = ParseSystem(
        "/bbs", kBase + std::string("[qwk]\nbbs_id = SaltMr2\nmost_per_area = 7\n"
                                    "most_messages = 70\n"));
    ASSERT_TRUE(set.system) << (set.errors.empty() ? "" : set.errors[0]);
    EXPECT_EQ(set.system->qwk.bbs_id, "SALTMR2");
    EXPECT_EQ(set.system->qwk.most_per_area, 7);
    EXPECT_EQ(set.system->qwk.most_messages, 70);
    std::string keys;
    for (const MenuEntry &entry : set.system->menu) keys += entry.key;
    // The built-in keys are ALCGSWMQ without an id; with one, O is put in before Q, so that
    // goodbye stays last.
    EXPECT_EQ(keys, "ALCGSWMOQ");
    // Index 7 is the O in that string. The entry is an ordinary plug-in entry, told from the
    // others by its name.
    const MenuEntry &offline = set.system->menu[7];
    EXPECT_EQ(offline.action, MenuEntry::Action::Plugin);
    EXPECT_EQ(offline.name, "__RUNQWK");
}

}  // namespace
}  // namespace config
