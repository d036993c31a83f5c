// commands.h - the arguments of the test plug-ins: commands separated by "+", run in order.
#pragma once

#include <cstring>

namespace test_plugin {

// Runs run(words, count) for each command among argv[1..argc-1]; empty commands are skipped.
template <typename Run>
void RunCommands(int argc, char **argv, Run run) {
    int start = 1;
    for (int i = 1; i <= argc; ++i) {
        if (i == argc || std::strcmp(argv[i], "+") == 0) {
            if (i > start) run(argv + start, i - start);
            start = i + 1;
        }
    }
}

}  // namespace test_plugin
