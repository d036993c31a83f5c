// commands.h - the maintenance commands of pexhost, one file each; `run` is run_command.h.
//
// Each takes the words after its name and returns the exit status (command_line.h: 0 done,
// 1 failed, 2 a fault of the command line or the system), with one message per problem on
// standard error. Texts the sysop types or reads (names, subjects, message texts) are UTF-8 on
// the command line and CP437 in the system.
#pragma once

#include <string>
#include <vector>

namespace cli {

int InitCommand(const std::vector<std::string> &words);      // pexhost init DIR
int AreasCommand(const std::vector<std::string> &words);     // pexhost areas [add|set|remove]
int GroupsCommand(const std::vector<std::string> &words);    // pexhost groups [add|set|remove]
int MessagesCommand(const std::vector<std::string> &words);  // pexhost messages AREA
int PostCommand(const std::vector<std::string> &words);      // pexhost post --area N ...
int UserCommand(const std::vector<std::string> &words);  // pexhost user add|list|passwd|set|delete
int JamCommand(const std::vector<std::string> &words);       // pexhost jam check BASE
int WhoCommand(const std::vector<std::string> &words);       // pexhost who
int FtnCommand(const std::vector<std::string> &words);       // pexhost ftn toss|scan|uplink|config
int QwkCommand(const std::vector<std::string> &words);       // pexhost qwk export|import

}  // namespace cli
