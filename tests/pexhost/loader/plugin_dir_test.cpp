// Finding plug-ins by name in the plug-in directory.
#include <gtest/gtest.h>

#include <fstream>

#include "pexhost/loader/plugin_dir.h"

namespace loader {
namespace {

namespace fs = std::filesystem;

// Builds a small directory tree that stands for drive D, then asks FindPlugin for names and
// compares the file chosen or the reason for refusal. The files hold one byte each, as the lookup
// goes by names and leaves the content to another check.
class PluginDir : public ::testing::Test {
protected:
    PluginDir() : root_(fs::temp_directory_path() / ("pexhost-plugindir-" + std::to_string(getpid()))) {
        // SUB.PEX is a directory, so a lookup of SUB meets a matching name that is no file.
        // Creating it also creates the plug-in directory above it.
        fs::create_directories(root_ / "D" / "PB" / "PEX" / "SUB.PEX");
        for (const char *file : {"PELLIX.PEX", "dovepick.pex", "Mixed.Pex", "TWIN.PEX", "twin.pex",
                                 "README.TXT", "__SEARCH.PEX"}) {
            std::ofstream(root_ / "D" / "PB" / "PEX" / file) << "x";
        }
        drives_.drives['D'] = root_ / "D";
        drives_.current_dir = "D:\\";
    }
    ~PluginDir() override { fs::remove_all(root_); }

    PluginLookup Find(std::string_view name) { return FindPlugin(drives_, "D:\\PB\\PEX\\", name); }

    fs::path root_;
    dosfs::DriveMap drives_;
};

TEST_F(PluginDir, Lookups) {
    // A file spelled exactly like the name wins: "twin" gives twin.pex and "TWIN" gives TWIN.PEX.
    // "Twin" fits neither spelling, and TWIN.PEX is expected whatever order the directory lists
    // them in. The pair needs a file system that tells case apart.
    const struct {
        const char *name;
        const char *file;     // found, or "" when refused
        const char *refusal;
    } rows[] = {
        {"PELLIX", "PELLIX.PEX", ""},           {"pellix", "PELLIX.PEX", ""},
        {"Pellix.pex", "PELLIX.PEX", ""},        {"DOVEPICK.PEX", "dovepick.pex", ""},
        {"mixed", "Mixed.Pex", ""},              {"__SEARCH", "__SEARCH.PEX", ""},
        {"twin", "twin.pex", ""},                {"TWIN", "TWIN.PEX", ""},
        {"Twin", "TWIN.PEX", ""},                {"NOSUCH", "", "not installed"},
        {"README", "", "not installed"},         {"README.TXT", "", "not installed"},
        {"SUB", "", "not installed"},            {".PEX", "", "not installed"},
        {"", "", "not installed"},               {"..\\PELLIX", "", "name with a path separator"},
        {"../PELLIX", "", "name with a path separator"},
        {"C:PELLIX", "", "name with a path separator"},
        {"PEX\\PELLIX", "", "name with a path separator"},
    };
    for (const auto &row : rows) {
        const PluginLookup lookup = Find(row.name);
        // The file column also says whether anything is to be found: an empty one means a refusal.
        EXPECT_EQ(lookup.found, row.file[0] != '\0') << row.name;
        EXPECT_EQ(lookup.file, row.file) << row.name;
        EXPECT_EQ(lookup.refusal, row.refusal) << row.name;
    }
}

}  // namespace
}  // namespace loader
