// list_commands.cpp - LIST (ACTIVE, NEWSGROUPS, OVERVIEW.FMT, HEADERS), NEWGROUPS and NEWNEWS.
//
// Times of NEWGROUPS and NEWNEWS are UTC with "GMT", else the board's local time; a group is new
// from its base's creation, an article from when it came to the board (JAM's date processed).
#include <algorithm>
#include <ctime>

#include "pexhost/codepage/cp437.h"
#include "pexhost/common/text.h"
#include "pexhost/nntp/commands.h"
#include "pexhost/nntp/groups.h"
#include "pexhost/nntp/message_id.h"
#include "pexhost/nntp/wildmat.h"
#include "pexhost/terminal/safe_text.h"

namespace nntp {
namespace {

// The order is part of the protocol: a newsreader finds these overview fields by position, so an
// entry moved here must move in the overview lines too.
constexpr const char *kOverviewFormat[] = {"Subject:", "From:",  "Date:", "Message-ID:",
                                           "References:", ":bytes", ":lines"};

// Signs, blanks and the empty text are refused, which lets Value convert without checks of its
// own.
bool Digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// There is no overflow check: the callers pass at most four digits, so the value stays within
// 9999.
int Value(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// "[yy]yymmdd hhmmss [GMT]" as JAM seconds (the board's local time counted as seconds since
// 1970); false when it is no such time.
bool ParseSince(std::string_view date, std::string_view time, std::string_view zone,
                uint32_t *since) {
    // The lengths must be settled first, since the fields below are cut out by position, those of
    // the date counted from its end.
    if (!Digits(date) || (date.size() != 6 && date.size() != 8) || !Digits(time) ||
        time.size() != 6 || (!zone.empty() && !common::EqualNoCase(zone, "GMT"))) {
        return false;
    }
    std::tm tm{};
    // Whatever precedes the last four digits is the year: "20240315" gives 2024, "240315" gives
    // 24.
    int year = Value(date.substr(0, date.size() - 4));
    if (date.size() == 6) {
        // The nearest century: this one, unless that puts the year in the future.
        const time_t now = std::time(nullptr);
        std::tm today{};
        gmtime_r(&now, &today);
        const int this_year = today.tm_year + 1900;
        // The integer division drops the years of the century: in 2024 it yields 2000, so 24
        // becomes 2024, while 25 becomes 2025, lies ahead and is put back to 1925.
        year += this_year / 100 * 100;
        if (year > this_year) year -= 100;
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = Value(date.substr(date.size() - 4, 2)) - 1;
    tm.tm_mday = Value(date.substr(date.size() - 2));
    tm.tm_hour = Value(time.substr(0, 2));
    tm.tm_min = Value(time.substr(2, 2));
    tm.tm_sec = Value(time.substr(4, 2));
    // timegm would carry an out-of-range field over into the next one instead of failing, so the
    // ranges are checked before it. Month "00" has become -1 by now, hence the test below zero;
    // the other fields come from digits alone and cannot be negative. Second 60 is let through for
    // a leap second.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60) {
        return false;
    }
    // timegm reads the fields as UTC. With "GMT" that is the real time, which JamTime turns into
    // JAM's local count; without a zone the digits are local time already, and counting them as if
    // they were UTC is just how JAM counts. The clamp that follows turns a date before 1970 into
    // 0, which every stored date reaches.
    const int64_t seconds = static_cast<int64_t>(timegm(&tm));
    const int64_t local = zone.empty() ? seconds : static_cast<int64_t>(msgbase::JamTime(seconds));
    *since = static_cast<uint32_t>(std::clamp<int64_t>(local, 0, UINT32_MAX));
    return true;
}

// "group high low status" of a group, as LIST ACTIVE and NEWGROUPS give it; false (logged)
// when its base cannot be read.
bool ActiveLine(NewsState &state, const config::Area &area, std::string *line) {
    msgbase::Base base;
    GroupMarks marks;
    // Marks runs only after a successful open. A group without a base passes both calls and is
    // listed with the marks of an empty group.
    if (OpenGroup(area, &base) != msgbase::Status::Ok ||
        Marks(state, base, &marks) != msgbase::Status::Ok) {
        NewsLog(state, "Area " + std::to_string(area.number) + " is left out of a list: " +
                           base.error);
        return false;
    }
    *line = area.newsgroup + " " + std::to_string(marks.high) + " " + std::to_string(marks.low) +
            (MayPostGroup(state, area) ? " y" : " n");
    return true;
}

void ListActive(NewsState &state, std::string_view wildmat) {
    // The status goes out before any base is opened, so an area that fails later can no longer
    // change the answer; it is logged and left out, and the list goes on.
    state.out.Status(kListFollows);
    for (const config::Area &area : state.system.areas) {
        std::string line;
        // The tests on rights and name come first because ActiveLine opens the base and walks it
        // for the marks.
        if (MayReadGroup(state, area) && WildmatMatches(wildmat, area.newsgroup) &&
            ActiveLine(state, area, &line)) {
            state.out.DataLine(line);
        }
    }
    state.out.EndData();
}

void ListNewsgroups(NewsState &state, std::string_view wildmat) {
    state.out.Status(kListFollows);
    for (const config::Area &area : state.system.areas) {
        if (MayReadGroup(state, area) && WildmatMatches(wildmat, area.newsgroup)) {
            // SafeHeader gets the name in the board's own charset, before the conversion to UTF-8.
            // The tab separates the group from its description, as the protocol asks.
            state.out.DataLine(area.newsgroup + "\t" +
                               codepage::Cp437ToUtf8(terminal::SafeHeader(area.name)));
        }
    }
    state.out.EndData();
}

void ListLines(NewsState &state, std::initializer_list<const char *> lines) {
    state.out.Status(kListFollows);
    for (const char *line : lines) state.out.DataLine(line);
    state.out.EndData();
}

}  // namespace

void List(NewsState &state, const Arguments &arguments) {
    // A bare LIST is LIST ACTIVE, and a missing wildmat is "*", which takes in each group the peer
    // may read.
    const std::string_view keyword = arguments.empty() ? "ACTIVE" : arguments[0];
    const std::string_view argument = arguments.size() > 1 ? arguments[1] : "*";
    if (common::EqualNoCase(keyword, "ACTIVE")) {
        ListActive(state, argument);
    } else if (common::EqualNoCase(keyword, "NEWSGROUPS")) {
        ListNewsgroups(state, argument);
    } else if (common::EqualNoCase(keyword, "OVERVIEW.FMT") && arguments.size() == 1) {
        // An argument after OVERVIEW.FMT fails the test above and ends as a syntax error. The
        // fields come from an array, which ListLines cannot take as its initializer list.
        state.out.Status(kListFollows);
        for (const char *field : kOverviewFormat) state.out.DataLine(field);
        state.out.EndData();
    } else if (common::EqualNoCase(keyword, "HEADERS") &&
               (arguments.size() == 1 || common::EqualNoCase(argument, "MSGID") ||
                common::EqualNoCase(argument, "RANGE"))) {
        ListLines(state, {":", ":bytes", ":lines"});  // HDR takes any header
    } else {
        state.out.Status(kSyntaxError);
    }
}

// The date and the time are read without a look at the number of arguments, so the caller must
// have made sure of at least two.
void NewGroups(NewsState &state, const Arguments &arguments) {
    uint32_t since = 0;
    if (!ParseSince(arguments[0], arguments[1], arguments.size() > 2 ? arguments[2] : "",
                    &since)) {
        state.out.Status(kSyntaxError);
        return;
    }
    state.out.Status(kNewGroupsFollow);
    for (const config::Area &area : state.system.areas) {
        if (!MayReadGroup(state, area)) continue;
        msgbase::Base base;
        std::string line;
        // A group without a base opens with Ok but has no creation date, so the jhr test leaves it
        // out. date_created is compared directly because ParseSince has brought `since` to JAM's
        // count. ActiveLine then opens the base a second time for itself.
        if (OpenGroup(area, &base) == msgbase::Status::Ok && base.jhr >= 0 &&
            base.info.date_created >= since && ActiveLine(state, area, &line)) {
            state.out.DataLine(line);
        }
    }
    state.out.EndData();
}

// The arguments are the wildmat, the date, the time and perhaps the zone; the first three are read
// unchecked, so the caller must have made sure of them.
void NewNews(NewsState &state, const Arguments &arguments) {
    uint32_t since = 0;
    if (!ParseSince(arguments[1], arguments[2], arguments.size() > 3 ? arguments[3] : "",
                    &since)) {
        state.out.Status(kSyntaxError);
        return;
    }
    state.out.Status(kNewNewsFollows);
    for (const config::Area &area : state.system.areas) {
        if (!MayReadGroup(state, area) || !WildmatMatches(arguments[0], area.newsgroup)) continue;
        msgbase::Base base;
        if (OpenGroup(area, &base) != msgbase::Status::Ok) continue;
        msgbase::Message message;
        // Each visible article is tested, without stopping at the first old or new one, so nothing
        // here depends on dates rising with the numbers. out.ok() ends a long walk once the output
        // has failed. In a group without a base FirstArticle gives NotFound and the loop does not
        // start.
        for (msgbase::Status status = FirstArticle(state, base, 0, 1, &message);
             status == msgbase::Status::Ok && state.out.ok();
             status = NextArticle(state, base, message.number, 1, &message)) {
            if (message.date_processed >= since) {
                state.out.DataLine(MessageId(state.system, area, message));
            }
        }
    }
    state.out.EndData();
}

}  // namespace nntp
