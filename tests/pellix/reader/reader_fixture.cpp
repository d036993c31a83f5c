// reader_fixture.cpp - the reader's fixture systems (see reader_fixture.h).
#include "tests/pellix/reader/reader_fixture.h"
#include "tests/harness/users.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace reader_test {

namespace {

// The jam paths have to agree with BasePath(), and each area here needs its number in the
// constructor's list, since that is where the message bases are created.
const char *kSystemIni =
    "[system]\n"
    "name = Reader Test BBS\n"
    "sysop = Sam Sysop\n"
    "address = 2:280/1\n"
    "origin = The Reader Test BBS\n"
    "[area 1]\n"
    "name = General\n"
    "jam = msgbase/area1\n"
    "[area 2]\n"
    "name = The area with the long name where callers talk about everything under the sun\n"
    "jam = msgbase/area2\n"
    "[area 3]\n"
    "name = Sysops\n"
    "jam = msgbase/area3\n"
    "read_level = 100\n"
    "[area 12]\n"
    "name = Netmail\n"
    "kind = netmail\n"
    "jam = msgbase/area12\n"
    "[group 2]\n"
    "name = Market\n"
    "[area 13]\n"
    "name = Trading Post\n"
    "jam = msgbase/area13\n"
    "groups = 2\n"
    "write_level = 20\n";

// Callers besides the sysop, level 10; Carol's alias is Dove.
const char *kUsersIni =
    "[user 2]\nname = \"Alice\"\nlevel = 10\n"
    "[user 3]\nname = \"Bob\"\nlevel = 10\n"
    "[user 4]\nname = \"Carol\"\nalias = \"Dove\"\nlevel = 10\n"
    "[user 5]\nname = \"Dave\"\nlevel = 10\n"
    "[user 6]\nname = \"Eve\"\nlevel = 10\n";

// DATE.INI: the 13 short month lines the reader reads, then the 13 long ones.
const char *kDateIni =
    "---\r\nJan\r\nFeb\r\nMar\r\nApr\r\nMay\r\nJun\r\nJul\r\nAug\r\nSep\r\nOct\r\nNov\r\nDec\r\n"
    "---\r\nJanuary\r\nFebruary\r\nMarch\r\nApril\r\nMay\r\nJune\r\nJuly\r\nAugust\r\n"
    "September\r\nOctober\r\nNovember\r\nDecember\r\n";

// Yields the same relative path as the area's jam entry in the system file, for example
// msgbase/area12, so tests and host open the same base.
std::string BasePath(int area) { return "msgbase/area" + std::to_string(area); }

// struct tm counts years from 1900 and months from 0, so 14 November 2023 is stored as 123, 10 and
// 14. timegm reads the fields as UTC, which makes the result, 1699963200, independent of the time
// zone of the machine. Noon keeps the calendar day the same for zones less than twelve hours away.
uint32_t JamDate(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    return static_cast<uint32_t>(timegm(&tm));
}

}  // namespace

std::vector<std::string> DefaultReaderIni() {
    std::vector<std::string> lines;
    // The position in the file gives each value its meaning, so the order here must not change.
    // The 14 attributes come first, written in decimal (0x0E becomes "14"), and the 13 texts after
    // them bring the file to 27 lines.
    for (int attr : {kHeaderLabel, kSender, kAddressee, kSubject, kAddress, kHeaderValue,
                     kTitleLabel, kAreaName, kSeparator, kText, kQuote, kFooter, kFooterF8,
                     kFooterTilde}) {
        lines.push_back(std::to_string(attr));
    }
    // The literal is split after \xF8 because a hex escape takes in every hex digit that follows,
    // and the "a" of "arrows" is one.
    for (const char *text : {"~Q^uit  ~R^eply", "Keys: \xF8" "arrows^ page", "From:", "To:",
                             "Subj:", "Area:", "Date:", "Msg:", "Pvt", "Crash", "File", "Rcvd",
                             "1"}) {
        lines.push_back(text);
    }
    return lines;
}

// Two-digit numbers keep the rows equally wide up to 99, and a count of zero or less gives an
// empty string. Even a ten-digit number needs only 17 bytes with newline and terminator, so the
// 24-byte buffer is enough.
std::string NumberedLines(int count) {
    std::string text;
    char line[24];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "Line %02d\n", i);
        text += line;
    }
    return text;
}

// Sets up everything a run needs, so a test only adds messages before calling Read(). The reader
// settings written here are defaults that a test can replace through SetReaderIni().
ReaderSystem::ReaderSystem() : fixture(kSystemIni) {
    fixture.InstallPlugin("RDRTEST.PEX");
    harness::WriteUsersText(fixture, kUsersIni);
    fixture.WriteFile("D:\\PB\\PEX\\PELLIX\\DATE.INI", kDateIni);
    SetReaderIni(DefaultReaderIni());
    // The directory has to exist before the loop creates the bases in it.
    std::filesystem::create_directories(fixture.root() / "msgbase");
    for (int area : {1, 2, 3, 12, 13}) {
        msgbase::Base base;
        if (msgbase::Create((fixture.root() / BasePath(area)).string(), &base) !=
            msgbase::Status::Ok) {
            // A constructor cannot use GoogleTest's ASSERT macros, which return from the function,
            // so a failed setup is reported by an exception and the test does not go on with a
            // missing base.
            throw std::runtime_error("cannot create a base: " + base.error);
        }
    }
}

// Opens the area's existing base, appends one message and returns the number the base assigned.
// Numbers in a fresh base run 1, 2, 3 in the order of the calls, and the tests rely on that.
uint32_t ReaderSystem::Add(const TestMessage &message, int area) {
    msgbase::Base base;
    if (msgbase::Open((fixture.root() / BasePath(area)).string(), msgbase::Mode::Write, &base) !=
        msgbase::Status::Ok) {
        throw std::runtime_error("cannot open a base: " + base.error);
    }
    msgbase::NewMessage out;
    out.from = message.from;
    out.to = message.to;
    out.subject = message.subject;
    out.text = message.text;
    out.attributes = message.jam_attributes;
    out.date_written = JamDate(message.year, message.month, message.day);
    out.orig = message.orig;
    out.dest = message.dest;
    out.reply_to = message.reply_to;
    uint32_t number = 0;
    if (msgbase::Append(base, out, &number) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot append: " + base.error);
    }
    return number;
}

// Writes the whole file anew, each line ended by CR LF, so the caller must pass the complete list
// and not just the lines it wants changed.
void ReaderSystem::SetReaderIni(const std::vector<std::string> &lines) const {
    std::string text;
    for (const std::string &line : lines) text += line + "\r\n";
    fixture.WriteFile("D:\\PB\\PEX\\PELLIX\\READER.INI", text);
}

harness::RunResult ReaderSystem::Read(uint32_t key, const std::string &keys,
                                      const ReadOptions &options) const {
    harness::RunOptions run;
    // This assignment replaces the whole option list, so it has to come before --remote is
    // appended. With an empty user no --user option is passed and the host runs as the sysop.
    if (!options.user.empty()) run.host_options = {"--user", options.user};
    if (options.remote) run.host_options.push_back("--remote");
    // Area and mode are passed even at their defaults, so RDRTEST sets the current area on each
    // run. Read(2, keys, {.mode = 1}) becomes "rdrtest 2 1 1".
    run.command = {"rdrtest", std::to_string(key), std::to_string(options.area),
                   std::to_string(options.mode)};
    run.keys = keys;
    return fixture.Run(run);
}

std::string Columns(const std::string &row, int column, int count) {
    // Splitting into cells first makes the columns count characters and not bytes, which matters
    // for rows with line-drawing characters.
    const std::vector<std::string> cells = harness::Cells(row, 0);
    std::string out;
    // Columns start at 1 and end is exclusive. Columns(row, 1, 8) stops at 9 and joins cells 0 to
    // 7; from column 56 with the default count of 80 the row's length is the limit. A column past
    // the end of a short row gives an empty string.
    const int end = std::min(column + count, static_cast<int>(cells.size()) + 1);
    for (int at = std::max(column, 1); at < end; ++at) out += cells[static_cast<size_t>(at - 1)];
    return out;
}

// Each separator character takes three bytes in UTF-8, so the row is 80 columns wide but 240 bytes
// long.
std::string SeparatorRow() {
    std::string row;
    for (int i = 0; i < 80; ++i) row += "\u2500";
    return row;
}

}  // namespace reader_test
