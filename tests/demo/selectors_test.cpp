// The selectors' INI files and the plug-ins' shared files in the demo: every key is there once,
// colours are plain numbers that fit a value buffer of three bytes, texts fit their buffers and
// the places the selector prints them at.
#include <gtest/gtest.h>

#include <map>

#include "demo_files.h"
#include "pexhost/config/ini.h"

namespace demo {
namespace {

struct Key {
    const char *name;
    int buffer; // the value buffer the selector reads it with; 0 for a colour
};

const Key kKeys[] = {
    {"HEADERC", 0}, {"SEPLINE", 0}, {"NUMBER", 0}, {"NAME", 0}, {"NUMBERB", 0},
    {"NAMEBAR", 0}, {"BOTKEYS", 0}, {"KEYDESC", 0}, {"HEADER", 80}, {"SPACE", 10},
    {"SELGROUP", 40}, {"CURSORS", 50}, {"SCROLLIT", 50}, {"ENTER", 10}, {"CHOOSEIT", 30},
    {"ABORT", 10},
};

// Every entry of the file by key (upper case), with how often it appears.
struct IniKeys {
    std::map<std::string, std::string> value;
    std::map<std::string, int> count;
};

IniKeys ReadKeys(const std::string &relative) {
    IniKeys out;
    const std::optional<std::string> text = ReadBytes(relative);
    if (!text) {
        ADD_FAILURE() << relative << " cannot be read";
        return out;
    }
    const config::IniText ini = config::ParseIni(*text);
    for (const config::IniProblem &p : ini.problems) ADD_FAILURE() << relative << ":" << p.line << ": " << p.what;
    for (const config::IniSection &s : ini.sections) {
        for (const config::IniEntry &e : s.entries) {
            std::string key = e.key;
            for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.value.emplace(key, e.value);
            ++out.count[key];
        }
    }
    return out;
}

void CheckSelector(const std::string &file, bool group_selector) {
    SCOPED_TRACE(file);
    IniKeys ini = ReadKeys("D/PB/PEX/" + file);
    std::vector<Key> keys(std::begin(kKeys), std::end(kKeys));
    if (group_selector) keys.push_back({"ALLGROUP", 20});
    for (const Key &key : keys) {
        SCOPED_TRACE(key.name);
        ASSERT_EQ(ini.count[key.name], 1);
        const std::string &v = ini.value[key.name];
        if (key.buffer == 0) {
            // Two digits at most: a three-byte value buffer holds two and the terminator.
            const std::optional<int> colour = PlainNumber(v);
            ASSERT_TRUE(colour.has_value()) << "'" << v << "' is not a plain number";
            EXPECT_LE(*colour, 99);
        } else {
            EXPECT_LE(v.size(), static_cast<size_t>(key.buffer - 1)) << v;
            EXPECT_EQ(v.find('\x1b'), std::string::npos);
        }
    }
    EXPECT_EQ(ini.count.size(), keys.size()) << "a key the selector does not read";
    auto len = [&](const char *key) { return static_cast<int>(ini.value[key].size()); };
    // Row 1: HEADER from column 15. Row 23: corner, blank, SPACE, ": ", SELGROUP, blank, corner,
    // centred. Row 24: " CURSORS: SCROLLIT" from column 1 up to ENTER at column 43, "ENTER:
    // CHOOSEIT" up to "[-] ABORT" at column 69; nothing in column 80.
    EXPECT_LE(15 + len("HEADER") - 1, 79);
    const int label_start = 40 - (len("SPACE") + len("SELGROUP") + 4) / 2;
    EXPECT_GE(label_start, 1);
    EXPECT_LE(label_start + len("SPACE") + len("SELGROUP") + 6 - 1, 79);
    EXPECT_LE(1 + len("CURSORS") + 2 + len("SCROLLIT"), 42);
    EXPECT_LE(43 + len("ENTER") + 2 + len("CHOOSEIT") - 1, 67);
    EXPECT_LE(69 + 4 + len("ABORT") - 1, 79);
    // The number prompt " SELGROUP: " and five digits on row 24.
    EXPECT_LE(1 + len("SELGROUP") + 2 + 5, 79);
}

TEST(DemoSelectors, AreaSelector) { CheckSelector("DOVEPICK.INI", false); }

TEST(DemoSelectors, GroupSelector) { CheckSelector("WRENPICK.INI", true); }

TEST(DemoSharedFiles, IdleSettingsAreTheQuietOnes) {
    IniKeys ini = ReadKeys("D/PB/PEX/BRAMLOCK.INI");
    // 0 and 4: one wait of 450 ms a pass, ended at once by a key; no busy polling, and a
    // waiting plug-in wakes only twice a second.
    EXPECT_EQ(ini.count["MULTITSK"], 1);
    EXPECT_EQ(ini.count["STRENGTH"], 1);
    EXPECT_EQ(ini.value["MULTITSK"], "0");
    EXPECT_EQ(ini.value["STRENGTH"], "4");
}

TEST(DemoSharedFiles, CursorModeFile) {
    // Written by the plug-ins as exactly "1\n" or "2\n".
    EXPECT_EQ(ReadBytes("D/PB/PEX/BRAMLOCK.CRS"), std::optional<std::string>("1\n"));
}

}  // namespace
}  // namespace demo
