// The plug-in file check: what it accepts, what it refuses, and that no file makes it read
// outside the file.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "pexhost/loader/elf_check.h"
#include "tests/harness/harness.h"

namespace loader {
namespace {

namespace fs = std::filesystem;
using Verdict = ElfCheck::Verdict;

class ElfFiles : public ::testing::Test {
protected:
    ElfFiles() : dir_(fs::temp_directory_path() / ("pexhost-elf-" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~ElfFiles() override { fs::remove_all(dir_); }

    fs::path Write(const std::string &name, const std::string &bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path dir_;
};

TEST_F(ElfFiles, Verdicts) {
    const struct {
        const char *file;
        Verdict verdict;
        const char *detail;
    } rows[] = {
        {"PEXTEST.PEX", Verdict::Plugin, ""},
        {"OLDPEX.PEX", Verdict::WrongVersion, ""},
        {"BADMAGIC.PEX", Verdict::NotPlugin, "wrong plug-in magic"},
        {"NORUN.PEX", Verdict::NotPlugin, "lacks pex_plugin_info or pex_run"},
        {"NOTPEX.PEX", Verdict::NotPlugin, "lacks pex_plugin_info or pex_run"},
    };
    for (const auto &row : rows) {
        const ElfCheck check = CheckPluginFile(harness::BuiltPlugin(row.file));
        EXPECT_EQ(check.verdict, row.verdict) << row.file << ": " << check.detail;
        EXPECT_EQ(check.detail, row.detail) << row.file;
    }
    EXPECT_EQ(CheckPluginFile(harness::BuiltPlugin("OLDPEX.PEX")).table_version, 99u);
}

TEST_F(ElfFiles, FilesThatAreNoSharedObjects) {
    EXPECT_EQ(CheckPluginFile(Write("TEXT.PEX", "just text\n")).detail, "not an ELF file");
    EXPECT_EQ(CheckPluginFile(Write("EMPTY.PEX", "")).detail, "not an ELF file");
    EXPECT_EQ(CheckPluginFile(dir_ / "MISSING.PEX").detail, "cannot be read");
    // pexhost itself is a position-independent executable: an ELF shared object, but no plug-in.
    EXPECT_EQ(CheckPluginFile(harness::PexhostBinary()).verdict, Verdict::NotPlugin);
}

TEST_F(ElfFiles, CutOrDamagedPluginsAreRefusedSafely) {
    const std::string whole = harness::ReadWhole(harness::BuiltPlugin("PEXTEST.PEX"));
    ASSERT_GT(whole.size(), 4096u);
    for (size_t size : {size_t{4}, size_t{63}, size_t{64}, size_t{1000}, size_t{4096}, whole.size() / 2}) {
        EXPECT_NE(CheckPluginFile(Write("CUT.PEX", whole.substr(0, size))).verdict, Verdict::Plugin)
            << "cut to " << size;
    }
    // Random damage in the headers and tables must never make the check read outside the file
    // (the sanitizer build sees any such read).
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = whole;
        for (int flips = 0; flips < 8; ++flips) {
            const size_t at = round % 2 == 0 ? random() % 64 : random() % damaged.size();
            damaged[at] = static_cast<char>(random());
        }
        CheckPluginFile(Write("DAMAGED.PEX", damaged));
    }
}

// A symbol table whose size claims far more than the file holds is read only as far as the file
// goes: the check ends, and the symbols that are in the file still count.
TEST_F(ElfFiles, ASymbolTableSizeBeyondTheFileIsReadOnlyToTheFileEnd) {
    std::string plugin = harness::ReadWhole(harness::BuiltPlugin("PEXTEST.PEX"));
    Elf64_Ehdr header;
    ASSERT_GE(plugin.size(), sizeof header);
    std::memcpy(&header, plugin.data(), sizeof header);
    int tables = 0;
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        const size_t at = header.e_shoff + size_t{i} * sizeof(Elf64_Shdr);
        ASSERT_LE(at + sizeof(Elf64_Shdr), plugin.size());
        Elf64_Shdr section;
        std::memcpy(&section, plugin.data() + at, sizeof section);
        if (section.sh_type != SHT_DYNSYM) continue;
        section.sh_size = uint64_t{1} << 62;
        std::memcpy(plugin.data() + at, &section, sizeof section);
        ++tables;
    }
    ASSERT_EQ(tables, 1);
    EXPECT_EQ(CheckPluginFile(Write("HUGE.PEX", plugin)).verdict, Verdict::Plugin);
}

}  // namespace
}  // namespace loader
