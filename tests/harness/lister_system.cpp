// lister_system.cpp - the lister's fixture systems (see lister_system.h).
#include "tests/harness/lister_system.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/users.h"

namespace lister_test {

namespace {

// Ends each entry with a line feed, the last one too, so the nth argument becomes line n of the
// resource file. The builders below depend on that position: an entry added or dropped in the
// middle moves every later value to another line.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto &line : lines) text += line + "\n";
    return text;
}

std::string ListerIni() {
    return Lines({"Mail list", "^Q~uit", "^?~ Help", "1", "15", "11", "14"});
}

std::string Lister2Ini() {
    return Lines({"Nr", "From", "To", "Subject", "Date", "Area:", "196", "9", "10", "11", "12",
                  "13", "14", "15", "11"});
}

std::string Lister3Ini() {
    std::string text;
    for (int line = 1; line <= 14; ++line) text += std::to_string(kListAttr[line]) + "\n";
    return text;
}

std::string DateIni() {
    return Lines({"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                  "Nov", "Dec", "January", "February", "March", "April", "May", "June", "July",
                  "August", "September", "October", "November", "December"});
}

std::string ReaderIni() {
    return Lines({"7", "15", "15", "15", "7", "7", "7", "15", "9", "7", "11", "7", "15", "14",
                  "Reader footer", "Reader keys", "From:", "To:", "Subj:", "Area:", "Date:",
                  "Msg:", "Private", "Crash", "Attach", "Received", "0"});
}

// The time is fixed at noon and converted with timegm, which reads the fields as UTC, so the time
// zone of the machine running the tests has no effect. std::tm counts months from 0 and years from
// 1900: 5 November 1995 is stored as 5, 10 and 95.
uint32_t JamSeconds(int day, int month, int year) {
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_hour = 12;
    return static_cast<uint32_t>(timegm(&tm));
}

// Cuts first and pads afterwards, so a `cut` smaller than `width` keeps at least one blank after
// the longest text. Pad(from, 19, 18) shows 18 characters of a long name and then a blank. Both
// lengths count bytes, so columns line up only for single-byte text.
std::string Pad(const std::string &text, size_t width, size_t cut) {
    std::string shown = text.substr(0, cut);
    if (shown.size() < width) shown.append(width - shown.size(), ' ');
    return shown;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string ChoiceFile(const std::string &first, const std::string &second,
                       const std::string &third, const std::string &first_choice) {
    return Lines({first, second, third, std::to_string(kChoiceNormal),
                  std::to_string(kChoiceHighlight), std::to_string(kChoiceColumn),
                  std::to_string(kChoiceRow[0]), std::to_string(kChoiceColumn),
                  std::to_string(kChoiceRow[1]), std::to_string(kChoiceColumn),
                  std::to_string(kChoiceRow[2]), first_choice});
}

std::string RowText(long number, const std::string &from, const std::string &to,
                    const std::string &subject, int day, const std::string &month) {
    // The pieces put the number in columns 1 to 5, the sender from 7, the recipient from 26, the
    // subject from 47 and the date from 74. A number under five digits is padded on its right; one
    // over five digits is not cut and would push the rest of the row along.
    std::string number_text = std::to_string(number);
    if (number_text.size() < 5) number_text.append(5 - number_text.size(), ' ');
    char date[16];
    std::snprintf(date, sizeof date, "%02d %s", day, month.c_str());
    return TrimRight(number_text + " " + Pad(from, 19, 18) + Pad(to, 20, 19) + " " +
                     Pad(subject, 27, 26) + date);
}

std::vector<long> ListedNumbers(const harness::Screen &screen) {
    return harness::NumbersDown(screen, 1, 5, 21);
}

int BarRow(const harness::Screen &screen) {
    // The light bar is recognised by kListAttr[8] (0x1F) in the number column, which works because
    // no other list attribute has that value. Screen rows 5 to 21 become list rows 1 to 17 by
    // subtracting 4; the 0 for "not found" has to be kept apart, or it would come out as -4.
    const int row = harness::RowWithAttribute(screen, 1, kListAttr[8], 5, 21);
    return row == 0 ? 0 : row - 4;
}

// Leaves a system with the sysop and no areas yet, so a test calls AddArea before it posts or
// lists anything. The resources written here are defaults that a test can replace with Resource or
// take away with RemoveResource.
ListerSystem::ListerSystem() {
    fixture_.InstallPlugin("PELLIX.PEX");
    Resource("ORDER.INI", ChoiceFile("Ascending", "Descending", "Leave"));
    Resource("NOMSG.INI", ChoiceFile("Change group", "Change area", "Leave"));
    Resource("LISTER.INI", ListerIni());
    Resource("LISTER2.INI", Lister2Ini());
    Resource("LISTER3.INI", Lister3Ini());
    Resource("DATE.INI", DateIni());
    Resource("READER.INI", ReaderIni());
    WriteSystemIni();
    WriteUsersIni();
}

// Builds the whole file anew from the default description and every section gathered in
// areas_ini_. Anything a test writes into system.ini by itself is therefore lost at the next
// AddArea or AddGroup.
void ListerSystem::WriteSystemIni() {
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() + areas_ini_);
}

void ListerSystem::WriteUsersIni() {
    std::vector<harness::UserEntry> users = {{.name = kSysop, .level = 255, .flag_word = 2}};
    for (const Caller &caller : callers_) {
        users.push_back({.name = caller.name,
                         .alias = caller.alias,
                         .level = caller.level,
                         .flag_word = caller.flag_word,
                         .area = caller.area});
    }
    harness::WriteUsers(fixture_, users);
}

void ListerSystem::AddArea(int number, const std::string &name, const std::string &extra,
                           uint32_t first_number) {
    const std::string base = "msgbase/a" + std::to_string(number);
    // The line feed before the section header also ends the previous section's `extra` if that
    // came without one. The jam path is relative to the system root, and Post builds the same path
    // from the number.
    areas_ini_ += "\n[area " + std::to_string(number) + "]\nname = " + name + "\njam = " + base +
                  "\n" + extra;
    WriteSystemIni();
    const std::filesystem::path path = fixture_.root() / base;
    std::filesystem::create_directories(path.parent_path());
    {
        // The inner scope ends the life of this Base before the header is patched below through a
        // stream of its own.
        msgbase::Base created;
        if (msgbase::Create(path.string(), &created) != msgbase::Status::Ok) {
            throw std::runtime_error("cannot create " + path.string() + ": " + created.error);
        }
    }
    if (first_number != 1) {
        // The header info block's BaseMsgNum (offset 20): the number of the first message.
        std::fstream jhr(path.string() + ".jhr", std::ios::in | std::ios::out | std::ios::binary);
        // Opening for both reading and writing keeps the file's content, so just these four bytes
        // change. They go out lowest byte first whatever the host's byte order: 1000 (0x3E8) is
        // written as E8 03 00 00. This happens while the base is still empty, so the first Post
        // gets this number.
        jhr.seekp(20);
        const uint8_t bytes[4] = {static_cast<uint8_t>(first_number),
                                  static_cast<uint8_t>(first_number >> 8),
                                  static_cast<uint8_t>(first_number >> 16),
                                  static_cast<uint8_t>(first_number >> 24)};
        jhr.write(reinterpret_cast<const char *>(bytes), 4);
    }
}

void ListerSystem::AddGroup(int number, const std::string &name, const std::string &extra) {
    areas_ini_ += "\n[group " + std::to_string(number) + "]\nname = " + name + "\n" + extra;
    WriteSystemIni();
}

// Opens the base afresh for each message, so the area must have been added before; otherwise the
// open fails and the call throws. The Base lives only until the return, so none is left over when
// the lister runs.
uint32_t ListerSystem::Post(int area, const Msg &msg) {
    const std::string path = (fixture_.root() / ("msgbase/a" + std::to_string(area))).string();
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot open " + path + ": " + base.error);
    }
    msgbase::NewMessage m;
    m.from = msg.from;
    m.to = msg.to;
    m.subject = msg.subject;
    m.date_written = JamSeconds(msg.day, msg.month, msg.year);
    m.attributes = msg.is_private ? jam::kLocal | jam::kPrivate : uint32_t{jam::kLocal};
    m.orig = {2, 280, 1, 0};
    m.text = msg.text.empty() ? "Text of " + msg.subject + "\n" : msg.text;
    uint32_t number = 0;
    if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot append to " + path + ": " + base.error);
    }
    return number;
}

// Subjects count from 1 whatever the message numbers are: in an area whose first number is 100,
// "Subject 1" is message 100. A count of 0 posts nothing and returns 0.
uint32_t ListerSystem::PostMany(int area, int count) {
    uint32_t first = 0;
    for (int i = 1; i <= count; ++i) {
        Msg msg;
        msg.subject = "Subject " + std::to_string(i);
        const uint32_t number = Post(area, msg);
        if (i == 1) first = number;
    }
    return first;
}

void ListerSystem::AddCaller(const Caller &caller) {
    callers_.push_back(caller);
    WriteUsersIni();
}

void ListerSystem::Resource(const std::string &name, const std::string &text) {
    fixture_.WriteFile(std::string(kPellixDir) + name, text);
}

void ListerSystem::RemoveResource(const std::string &name) {
    // A resource that is already absent is no error here, since std::filesystem::remove just
    // returns false for it.
    std::filesystem::remove(fixture_.HostPath(std::string(kPellixDir) + name));
}

void ListerSystem::TextScreen(const std::string &name, const std::string &text) {
    fixture_.WriteFile("D:\\PB\\TXTFILES\\" + name + ".ASC", text);
}

harness::RunResult ListerSystem::Run(const RunRequest &request) {
    harness::RunOptions options;
    options.command = {"pellix"};
    options.command.insert(options.command.end(), request.args.begin(), request.args.end());
    options.keys = request.keys;
    options.node = request.node;
    options.host_options = request.host_options;
    // Without a name no --user option is passed, and the run is the sysop's. The option goes after
    // the request's own host options.
    if (!request.user.empty()) {
        options.host_options.push_back("--user");
        options.host_options.push_back(request.user);
    }
    return fixture_.Run(options);
}

harness::RunResult ListerSystem::RunList(const std::string &keys, const std::string &user,
                                         std::vector<std::string> host_options) {
    // The leading "enter" accepts the first choice of the order screen, so `keys` starts in the
    // list itself: "snap" is sent as "enter snap". A test that changes ORDER.INI's first choice
    // gets that order instead. The initializers must stay in the order of RunRequest's members.
    return Run({.keys = "enter " + keys, .args = {"1"}, .user = user,
                .host_options = std::move(host_options)});
}

}  // namespace lister_test
