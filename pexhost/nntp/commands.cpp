// commands.cpp - the command table and the answer to a command line (see commands.h).
#include "pexhost/nntp/commands.h"

#include "pexhost/common/text.h"
#include "pexhost/nntp/groups.h"

namespace nntp {
namespace {

// Turns one line from the newsreader into at most one handler call. RunCommandLine splits the line
// into words, looks the first one up in the table from Commands(), checks the argument count, then
// the peer's right to the command, and only then runs the handler. An unknown command, a wrong
// count or a missing right is answered here instead. The arguments are views into the caller's
// line, so that line must stay unchanged until the handler returns.
const Command *Find(std::string_view name) {
    for (const Command &command : Commands()) {
        if (common::EqualNoCase(name, command.name)) return &command;
    }
    return nullptr;
}

// LIST OVERVIEW.FMT and LIST HEADERS describe the server, not its groups: anyone may ask.
bool DescribesServer(const Command &command, const Arguments &arguments) {
    // The table's name is compared exactly, the argument as the peer typed it without regard to
    // case. A bare LIST gets false here and falls under the reader's rule.
    return std::string_view(command.name) == "LIST" && !arguments.empty() &&
           (common::EqualNoCase(arguments[0], "OVERVIEW.FMT") ||
            common::EqualNoCase(arguments[0], "HEADERS"));
}

bool MayGive(const NewsState &state, const Command &command, const Arguments &arguments) {
    switch (command.who) {
        case Who::Anyone: return true;
        case Who::Reader:
            return state.logged_in || ReadsAnyGroup(state) || DescribesServer(command, arguments);
        case Who::Caller: return state.logged_in;
    }
    return false;
}

}  // namespace

const std::vector<Command> &Commands() {
    // Built on the first call and kept, so the pointers Find returns stay valid. The two numbers
    // count arguments without the command word, and a handler may index up to the first of them
    // unchecked, as GROUP does with arguments[0].
    static const std::vector<Command> table = {
        {"ARTICLE", 0, 1, false, Who::Reader, ArticleCommand, "ARTICLE [message-id|number]"},
        {"AUTHINFO", 2, 2, true, Who::Anyone, AuthInfo, "AUTHINFO USER name|PASS password"},
        {"BODY", 0, 1, false, Who::Reader, BodyCommand, "BODY [message-id|number]"},
        {"CAPABILITIES", 0, 1, false, Who::Anyone, Capabilities, "CAPABILITIES"},
        {"DATE", 0, 0, false, Who::Anyone, Date, "DATE"},
        {"GROUP", 1, 1, false, Who::Reader, GroupCommand, "GROUP newsgroup"},
        {"HDR", 1, 2, false, Who::Reader, Hdr, "HDR header [message-id|range]"},
        {"HEAD", 0, 1, false, Who::Reader, HeadCommand, "HEAD [message-id|number]"},
        {"HELP", 0, 0, false, Who::Anyone, Help, "HELP"},
        {"LAST", 0, 0, false, Who::Reader, LastCommand, "LAST"},
        {"LIST", 0, 2, false, Who::Reader, List,
         "LIST [ACTIVE [wildmat]|NEWSGROUPS [wildmat]|OVERVIEW.FMT|HEADERS [MSGID|RANGE]]"},
        {"LISTGROUP", 0, 2, false, Who::Reader, ListGroup, "LISTGROUP [newsgroup [range]]"},
        {"MODE", 1, 1, false, Who::Anyone, ModeReader, "MODE READER"},
        {"NEWGROUPS", 2, 3, false, Who::Reader, NewGroups, "NEWGROUPS [yy]yymmdd hhmmss [GMT]"},
        {"NEWNEWS", 3, 4, false, Who::Reader, NewNews, "NEWNEWS wildmat [yy]yymmdd hhmmss [GMT]"},
        {"NEXT", 0, 0, false, Who::Reader, NextCommand, "NEXT"},
        {"OVER", 0, 1, false, Who::Reader, Over, "OVER [message-id|range]"},
        {"POST", 0, 0, false, Who::Caller, Post, "POST"},
        {"QUIT", 0, 0, false, Who::Anyone, Quit, "QUIT"},
        {"STAT", 0, 1, false, Who::Reader, StatCommand, "STAT [message-id|number]"},
        {"XHDR", 1, 2, false, Who::Reader, XHdr, "XHDR header [message-id|range]"},
        {"XOVER", 0, 1, false, Who::Reader, XOver, "XOVER [range]"},
    };
    return table;
}

void RunCommandLine(NewsState &state, std::string_view line) {
    // Arguments are separated by blanks and tabs; the first word is the command.
    std::vector<std::string_view> words = common::Words(line);
    const Command *command = words.empty() ? nullptr : Find(words[0]);
    if (command == nullptr) {
        state.out.Status(kUnknownCommand);
        return;
    }
    // The command is words[0], so words[most] is the last argument allowed. In "AUTHINFO PASS my
    // pass word" most is 2 and there are five words: words[2] is widened from "my" at offset 14 to
    // "my pass word", and the resize leaves three words, thus two arguments.
    if (command->rest && words.size() > command->most + 1) {
        const std::string_view &last = words[command->most];
        words[command->most] = line.substr(static_cast<size_t>(last.data() - line.data()));
        words.resize(command->most + 1);
    }
    const Arguments arguments(words.begin() + 1, words.end());
    if (arguments.size() < command->least || arguments.size() > command->most) {
        state.out.Status(kSyntaxError);
        return;
    }
    if (!MayGive(state, *command, arguments)) {
        state.out.Status(kAuthRequired);
        return;
    }
    command->run(state, arguments);
}

}  // namespace nntp
