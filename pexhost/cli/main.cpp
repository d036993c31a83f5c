// main.cpp - the pexhost command: its subcommands and their help.
#include <cstdio>
#include <string>
#include <vector>

#include "pexhost/cli/run_command.h"

namespace {

constexpr const char *kUsage =
    "usage: pexhost COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  run     run a plug-in for a caller at this terminal, or headless from a key script\n"
    "\n"
    "pexhost COMMAND --help tells more about a command.\n";

}  // namespace

int main(int argc, char **argv) {
    // The program's own name is dropped, so words[0] is the subcommand.
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        // Help that was asked for is a result, on standard output with status 0. A call without
        // any word is a mistake and gets the same text on standard error with status 2, as an
        // unknown command does.
        std::fputs(kUsage, words.empty() ? stderr : stdout);
        return words.empty() ? 2 : 0;
    }
    // The empty case has returned above, so begin() + 1 is valid here.
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words[0] == "run") return cli::RunCommand(rest);
    std::fprintf(stderr, "pexhost: unknown command '%s'\n\n%s", words[0].c_str(), kUsage);
    return 2;
}
