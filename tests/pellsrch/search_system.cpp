// search_system.cpp - the search's fixture systems (see search_system.h).
#include "tests/pellsrch/search_system.h"

#include <filesystem>
#include <stdexcept>

#include "pexhost/msgbase/msgbase.h"

namespace search_test {

namespace {

// Builds the files a search run needs and starts the program on them. Settings are kept in memory,
// the area sections in areas_ini_ and the users in callers_, and each change writes the whole ini
// file again, so areas and callers can be added at any time before a run. Messages go straight
// into the message bases on disk, so an area must be added before anything is posted to it. Set-up
// errors in the message bases throw, which stops the test before it checks anything.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto &line : lines) text += line + "\n";
    return text;
}

// Must name the same place as the jam line AddArea writes: area 5 is msgbase/a5 under the root in
// both. If they differed, messages would go to a base the program does not read.
std::string BasePath(const harness::Fixture &fixture, int area) {
    return (fixture.root() / ("msgbase/a" + std::to_string(area))).string();
}

}  // namespace

// The order of the lines is the format: two labels, the normal and highlight colours, column and
// row of each label, and the starting choice as line nine.
std::string SearchIni(const std::string &first_choice) {
    return Lines({"Header only", "Text and header", std::to_string(kLabelNormal),
                  std::to_string(kLabelHighlight), std::to_string(kLabelColumn),
                  std::to_string(kLabelRow[0]), std::to_string(kLabelColumn),
                  std::to_string(kLabelRow[1]), first_choice});
}

// Area 1 with keys 4 and 7 gives "1\r\n4\r\n1\r\n7\r\n", the area repeated before each key; no
// keys give an empty text.
std::string Entries(int area, const std::vector<uint32_t> &keys) {
    std::string text;
    for (uint32_t key : keys) {
        text += std::to_string(area) + "\r\n" + std::to_string(key) + "\r\n";
    }
    return text;
}

SearchSystem::SearchSystem() {
    fixture_.InstallPlugin("PELLSRCH.PEX");
    // The same program under a second name, because the lister starts the search as __SEARCH.
    fixture_.InstallPlugin("PELLSRCH.PEX", "__SEARCH.PEX");
    Resource("SEARCH.INI", SearchIni());
    Resource("FIND.INI", Lines({"15", "30", "31"}));
    Resource("FOUND.INI", Lines({kFoundText, kNothingText}));
    // The escape sequence clears the screen first, so the text can be checked on row 1.
    fixture_.WriteFile("D:\\PB\\TXTFILES\\__SEARCH.ASC", "\x1b[2JSearch screen\r\n");
    fixture_.WriteFile("D:\\PB\\TXTFILES\\__FIND.ASC", "\x1b[2JFind screen\r\n");
    AddArea(1, "General");
    WriteUsersIni();
}

// The colour lines follow the [terminal] header directly and the areas come last, each under its
// own header, so no setting slips into the wrong section.
void SearchSystem::WriteSystemIni() {
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() + "\n[terminal]\ncolor3 = " +
                                             std::to_string(kColor3) + "\ncolor6 = " +
                                             std::to_string(kColor6) + "\ncolor7 = " +
                                             std::to_string(kColor7) + "\n" + areas_ini_);
}

void SearchSystem::WriteUsersIni() {
    std::vector<harness::UserEntry> users = {{.name = kSysop, .level = 255, .flag_word = 2}};
    users.insert(users.end(), callers_.begin(), callers_.end());
    harness::WriteUsers(fixture_, users);
}

// The extra lines end up inside this area's section, so "read_level = 100\n" limits this area
// alone.
void SearchSystem::AddArea(int number, const std::string &name, const std::string &extra) {
    areas_ini_ += "\n[area " + std::to_string(number) + "]\nname = " + name + "\njam = msgbase/a" +
                  std::to_string(number) + "\n" + extra;
    WriteSystemIni();
    const std::string path = BasePath(fixture_, number);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    msgbase::Base created;
    if (msgbase::Create(path, &created) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot create " + path + ": " + created.error);
    }
}

// Returns the number the base gave the message, which tests pass to Entries as the key they expect
// in the tag list.
uint32_t SearchSystem::Post(int area, const Msg &msg) {
    const std::string path = BasePath(fixture_, area);
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot open " + path + ": " + base.error);
    }
    msgbase::NewMessage m;
    m.from = msg.from;
    m.to = msg.to;
    m.subject = msg.subject;
    m.date_written = 1700000000;
    m.attributes = msg.is_private ? jam::kLocal | jam::kPrivate : uint32_t{jam::kLocal};
    m.orig = {2, 280, 1, 0};
    m.text = msg.text;
    uint32_t number = 0;
    if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot append to " + path + ": " + base.error);
    }
    return number;
}

// Opens the base once for the whole batch, unlike Post. The word goes into messages 0, every, 2 *
// every and so on: 50 messages with every at 20 give hits at 0, 20 and 40. The value of every must
// not be 0, as it is a divisor.
void SearchSystem::PostMany(int area, int count, const std::string &word, int every) {
    const std::string path = BasePath(fixture_, area);
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot open " + path + ": " + base.error);
    }
    for (int i = 0; i < count; ++i) {
        msgbase::NewMessage m;
        m.from = "Ann Able";
        m.to = "All";
        m.subject = "Number " + std::to_string(i);
        m.date_written = 1700000000;
        m.attributes = jam::kLocal;
        m.text = i % every == 0 ? "Here is " + word + " again\n" : "Nothing to see\n";
        uint32_t number = 0;
        if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) {
            throw std::runtime_error("cannot append to " + path + ": " + base.error);
        }
    }
}

void SearchSystem::AddCaller(const Caller &caller) {
    callers_.push_back(caller);
    WriteUsersIni();
}

void SearchSystem::Resource(const std::string &name, const std::string &text) {
    fixture_.WriteFile(std::string(kPellixDir) + name, text);
}

// A name that does not exist raises no error, since std::filesystem::remove then just returns
// false.
void SearchSystem::RemoveResource(const std::string &name) {
    std::filesystem::remove(fixture_.HostPath(std::string(kPellixDir) + name));
}

harness::RunResult SearchSystem::Run(const RunRequest &request) {
    harness::RunOptions options;
    options.command = {request.program};
    options.command.insert(options.command.end(), request.args.begin(), request.args.end());
    options.keys = request.keys;
    // With an empty user the option is left out and the host uses its own default caller.
    if (!request.user.empty()) options.host_options = {"--user", request.user};
    return fixture_.Run(options);
}

// The snap stands between the Enter that starts the search and the one that leaves the result, so
// Snap(1) is the result screen.
harness::RunResult SearchSystem::Search(const std::string &word, bool text_too,
                                        const std::string &user,
                                        const std::vector<std::string> &args) {
    const std::string choice = text_too ? "down enter " : "enter ";
    return Run({.keys = choice + "\"" + word + "\" enter snap enter", .args = args, .user = user});
}

std::string SearchSystem::TagList() const { return fixture_.ReadFile(kTagList); }

}  // namespace search_test
