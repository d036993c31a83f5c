// run_options.h - the options of `pexhost run` (docs/running.md).
//
// Options come before the plug-in's name; every word after the name is an argument of the
// plug-in, whatever it looks like. "--name value" and "--name=value" are both accepted. A run on
// a remote line (--remote without --keys) may name no plug-in: the caller gets the menu.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct RunOptions {
    std::filesystem::path system;  // --system, else $PEXHOST_SYSTEM, else the current directory
    std::string user;              // --user, empty = the sysop
    int node = 1;
    bool node_given = false;  // --node: else a remote line takes the lowest free node
    bool remote = false;
    bool cp437 = false;
    bool area_index = false;  // --area-index: the area index before PLUGIN, again after it
    bool no_screen_changes = false;   // --no-screen-changes: every drawing step to the caller
    std::optional<int> line_speed;    // --line-speed BPS: paced output (0: not paced)
    std::filesystem::path keys, screen, attrs, trace;
    std::filesystem::path record;     // --record FILE: every byte sent to the caller's terminal
    std::optional<int64_t> epoch;
    std::string plugin;  // empty on a remote line: the caller's menu
    std::vector<std::string> arguments;
    bool help = false;
};

extern const char *const kRunUsage;

// Parses the words after "run"; false and one message when they are not right.
bool ParseRunOptions(const std::vector<std::string> &words, RunOptions *options,
                     std::string *error);

}  // namespace cli
