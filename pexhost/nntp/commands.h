// commands.h - the reader protocol's commands as a table, and the answer to one command line.
//
// Each command has its name, how many arguments it takes, who may give it and its handler.
// Who: anyone (CAPABILITIES, MODE READER, DATE, HELP, QUIT, AUTHINFO, LIST OVERVIEW.FMT and
// HEADERS); a reader (a logged-in caller, or a guest while [news] opens areas to guests: the
// group and article commands, LIST, NEWGROUPS, NEWNEWS); a caller (POST). A command the peer
// may not give yet is answered 480, so that a newsreader logs in and asks again.
#pragma once

#include <string_view>
#include <vector>

#include "pexhost/nntp/news_state.h"

namespace nntp {

using Arguments = std::vector<std::string_view>;

enum class Who { Anyone, Reader, Caller };

struct Command {
    const char *name;    // upper case
    size_t least, most;  // arguments
    bool rest;           // the last argument is the rest of the line as it stands (a password)
    Who who;
    void (*run)(NewsState &state, const Arguments &arguments);
    const char *help;  // its line in HELP
};

// The table, in the order HELP lists it.
const std::vector<Command> &Commands();

// Answers one command line (without its line end).
void RunCommandLine(NewsState &state, std::string_view line);

// The handlers, by the files that hold them.
// session_commands.cpp
void Capabilities(NewsState &state, const Arguments &arguments);
void ModeReader(NewsState &state, const Arguments &arguments);
void Date(NewsState &state, const Arguments &arguments);
void Help(NewsState &state, const Arguments &arguments);
void Quit(NewsState &state, const Arguments &arguments);
void AuthInfo(NewsState &state, const Arguments &arguments);
// group_commands.cpp
void GroupCommand(NewsState &state, const Arguments &arguments);
void ListGroup(NewsState &state, const Arguments &arguments);
void NextCommand(NewsState &state, const Arguments &arguments);
void LastCommand(NewsState &state, const Arguments &arguments);
// article_commands.cpp
void ArticleCommand(NewsState &state, const Arguments &arguments);
void HeadCommand(NewsState &state, const Arguments &arguments);
void BodyCommand(NewsState &state, const Arguments &arguments);
void StatCommand(NewsState &state, const Arguments &arguments);
// overview_commands.cpp
void Over(NewsState &state, const Arguments &arguments);
void XOver(NewsState &state, const Arguments &arguments);
void Hdr(NewsState &state, const Arguments &arguments);
void XHdr(NewsState &state, const Arguments &arguments);
// list_commands.cpp
void List(NewsState &state, const Arguments &arguments);
void NewGroups(NewsState &state, const Arguments &arguments);
void NewNews(NewsState &state, const Arguments &arguments);
// post.cpp
void Post(NewsState &state, const Arguments &arguments);

}  // namespace nntp
