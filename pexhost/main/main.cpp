// main.cpp - the pexhost command: its subcommands and their help.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pexhost/cli/commands.h"
#include "pexhost/cli/run_command.h"
#include "pexhost/serve/serve_command.h"

namespace {

constexpr const char *kUsage =
    "usage: pexhost COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  run       run a plug-in for a caller at this terminal, or headless from a key script\n"
    "  serve     serve the system to telnet callers\n"
    "  init      create a new system from the demo system\n"
    "  areas     list, add, change and remove the message areas\n"
    "  groups    list, add, change and remove the message groups\n"
    "  messages  list the messages of an area\n"
    "  post      write a message into an area\n"
    "  user      add, list, change and delete callers, set their passwords\n"
    "  jam       check a JAM message base\n"
    "  who       list the nodes in use: caller, plug-in, since when, from where\n"
    "  ftn       toss and scan the network's mail, edit the uplinks, write a binkd.conf\n"
    "  qwk       a caller's new mail into an offline mail packet, his reply packet posted\n"
    "\n"
    "pexhost COMMAND --help tells more about a command.\n";

struct Command {
    const char *name;
    int (*run)(const std::vector<std::string> &words);
};

constexpr Command kCommands[] = {
    {"run", cli::RunCommand},         {"serve", serve::ServeCommand},
    {"init", cli::InitCommand},       {"areas", cli::AreasCommand},
    {"groups", cli::GroupsCommand},   {"messages", cli::MessagesCommand},
    {"post", cli::PostCommand},       {"user", cli::UserCommand},
    {"jam", cli::JamCommand},         {"who", cli::WhoCommand},
    {"ftn", cli::FtnCommand},         {"qwk", cli::QwkCommand},
};

}  // namespace

int main(int argc, char **argv) {
    // Whatever the host creates (bases, work files, traces, a new system) holds callers'
    // names and texts: never world access, whatever umask the shell left. The group keeps
    // what the umask gives it, for a tosser running as another user of the group.
    const mode_t shell_mask = umask(0);
    umask(shell_mask | 007);
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::fputs(kUsage, words.empty() ? stderr : stdout);
        return words.empty() ? 2 : 0;
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    for (const Command &command : kCommands) {
        if (words[0] == command.name) return command.run(rest);
    }
    std::fprintf(stderr, "pexhost: unknown command '%s'\n\n%s", words[0].c_str(), kUsage);
    return 2;
}
