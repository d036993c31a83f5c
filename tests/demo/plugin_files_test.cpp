// plugin_files_test.cpp - the demo's drive D holds the files of the shipped plug-ins
// (shipped_plugins.txt) and nothing else, so that a board of one's own (`init --empty`), which
// copies only those, misses none of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "demo_files.h"
#include "pexhost/config/shipped_plugins.h"

namespace demo {
namespace {

namespace fs = std::filesystem;

// Every file the list names, folders taken whole, relative to the demo folder.
std::set<std::string> NamedFiles() {
    std::vector<std::string> paths = config::SharedPluginFiles();
    for (const config::ShippedPlugin &plugin : config::ShippedPlugins())
        paths.insert(paths.end(), plugin.demo_files.begin(), plugin.demo_files.end());
    std::set<std::string> files;
    for (const std::string &path : paths) {
        EXPECT_TRUE(fs::exists(DemoPath(path))) << path << " is named but not in demo/";
        if (!fs::is_directory(DemoPath(path))) {
            files.insert(path);
            continue;
        }
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(DemoPath(path)))
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), DemoPath("")).string());
    }
    return files;
}

TEST(PluginFiles, EveryFileOfTheDemosDriveBelongsToAShippedPlugin) {
    const std::set<std::string> named = NamedFiles();
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(DemoPath("D"))) {
        if (!entry.is_regular_file()) continue;
        const std::string file = fs::relative(entry.path(), DemoPath("")).string();
        EXPECT_EQ(named.count(file), 1u) << file << " is no shipped plug-in's file";
    }
}

TEST(PluginFiles, EveryShippedPluginHasAFileNameAndAMenuLine) {
    std::set<char> keys;
    for (const config::ShippedPlugin &plugin : config::ShippedPlugins()) {
        EXPECT_FALSE(plugin.file.empty()) << plugin.target;
        EXPECT_FALSE(plugin.menu.empty()) << plugin.target;
        for (const config::ShippedMenuLine &line : plugin.menu)
            EXPECT_TRUE(keys.insert(line.key).second) << plugin.target << " key " << line.key;
    }
}

}  // namespace
}  // namespace demo
