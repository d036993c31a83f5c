// group_commands.cpp - GROUP, LISTGROUP, NEXT and LAST: the group and article selected.
#include "pexhost/nntp/commands.h"
#include "pexhost/nntp/groups.h"
#include "pexhost/nntp/message_id.h"
#include "pexhost/nntp/ranges.h"

namespace nntp {
namespace {

// No readable group of that name: a guest is asked to log in when the board has one, since a
// caller may read it; everyone else is told there is none.
void NoGroup(NewsState &state, std::string_view name) {
    bool exists = false;
    for (const config::Area &area : state.system.areas) exists = exists || area.newsgroup == name;
    state.out.Status(!state.logged_in && exists ? kAuthRequired : kNoSuchGroup);
}

// Selects the group: 211 with its marks (and `text` after the name); false when it was not.
bool Select(NewsState &state, std::string_view name, msgbase::Base *base, GroupMarks *marks,
            std::string_view text = {}) {
    const config::Area *area = FindGroup(state, name);
    if (area == nullptr) {
        NoGroup(state, name);
        return false;
    }
    if (!OpenGroupAnswering(state, *area, base)) return false;
    if (Marks(state, *base, marks) != msgbase::Status::Ok) {
        NewsLog(state, "Area " + std::to_string(area->number) + " cannot be read: " + base->error);
        state.out.Status(kFault);
        return false;
    }
    state.group = area;
    state.article = marks->count > 0 ? marks->low : 0;
    std::string line = std::to_string(marks->count) + " " + std::to_string(marks->low) + " " +
                       std::to_string(marks->high) + " " + area->newsgroup;
    if (!text.empty()) {
        line += ' ';
        line += text;
    }
    state.out.Status(kGroupSelected, line);
    return true;
}

// NEXT and LAST: the article after or before the current one in `direction`.
void Step(NewsState &state, int direction, const Response &none) {
    msgbase::Base base;
    if (!OpenSelectedGroup(state, &base)) return;
    if (state.article == 0) {
        state.out.Status(kNoCurrentArticle);
        return;
    }
    msgbase::Message message;
    const msgbase::Status status = NextArticle(state, base, state.article, direction, &message);
    if (status == msgbase::Status::Error) {
        state.out.Status(kFault);
        return;
    }
    if (status == msgbase::Status::NotFound) {
        state.out.Status(none);
        return;
    }
    state.article = message.number;
    state.out.Status(kArticleExists, std::to_string(message.number) + " " +
                                         MessageId(state.system, *state.group, message));
}

}  // namespace

void GroupCommand(NewsState &state, const Arguments &arguments) {
    msgbase::Base base;
    GroupMarks marks;
    Select(state, arguments[0], &base, &marks);
}

void ListGroup(NewsState &state, const Arguments &arguments) {
    Range range{0, UINT32_MAX};
    if (arguments.size() == 2 && !ParseRange(arguments[1], &range)) {
        state.out.Status(kSyntaxError);
        return;
    }
    if (arguments.empty() && state.group == nullptr) {
        state.out.Status(kNoGroupSelected);
        return;
    }
    const std::string name = arguments.empty() ? state.group->newsgroup : std::string(arguments[0]);
    msgbase::Base base;
    GroupMarks marks;
    if (!Select(state, name, &base, &marks, "list follows")) return;
    msgbase::Message message;
    msgbase::Status status = FirstArticle(state, base, range.low, 1, &message);
    for (; status == msgbase::Status::Ok && message.number <= range.high;
         status = NextArticle(state, base, message.number, 1, &message)) {
        state.out.DataLine(std::to_string(message.number));
    }
    if (status == msgbase::Status::Error) {
        NewsLog(state, "The list of " + name + " broke off: " + base.error);
    }
    state.out.EndData();
}

void NextCommand(NewsState &state, const Arguments &) { Step(state, 1, kNoNextArticle); }

void LastCommand(NewsState &state, const Arguments &) { Step(state, -1, kNoPreviousArticle); }

}  // namespace nntp
