// message_system.cpp - the message services' fixture systems (see message_system.h).
#include "tests/harness/message_system.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "pexhost/mail/posting.h"

namespace message_test {

// The sysop goes in first and AddCaller only appends, which keeps him as [user 1]. Areas are left
// to the test.
MessageSystem::MessageSystem() {
    fixture_.InstallPlugin("MSGTEST.PEX");
    users_ = {{.name = kSysop, .level = 255}};
    WriteUsers();
}

void MessageSystem::WriteUsers() {
    harness::WriteUsers(fixture_, users_);
}

// Throws std::out_of_range for an area that AddArea never made, and so do Post, Delete and
// SetFirstNumber, which find their base through it.
std::string MessageSystem::BasePath(int area) const { return bases_.at(area); }

void MessageSystem::AddArea(int number, const std::string &name, const std::string &extra,
                            bool on_drive_d) {
    // One relative path serves both the jam line and the file made below, so the host and the test
    // open the same base. With on_drive_d, area 3 lies in D/msgbase/a3, inside the directory of
    // the default D: drive.
    const std::string jam =
        std::string(on_drive_d ? "D/" : "") + "msgbase/a" + std::to_string(number);
    areas_ += "\n[area " + std::to_string(number) + "]\nname = " + name + "\njam = " + jam + "\n" +
              extra;
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() + areas_);
    const std::filesystem::path path = fixture_.root() / jam;
    bases_[number] = path.string();
    std::filesystem::create_directories(path.parent_path());
    msgbase::Base base;
    if (msgbase::Create(path.string(), &base) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot create " + path.string() + ": " + base.error);
    }
}

// Shares areas_ with AddArea, so the section survives later rewrites of system.ini. `text` brings
// its own header line; areas added afterwards follow it in the file.
void MessageSystem::AddSection(const std::string &text) {
    areas_ += "\n" + text;
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() + areas_);
}

void MessageSystem::AddCaller(const std::string &name, int level, const std::string &alias) {
    users_.push_back({.name = name, .alias = alias, .level = level});
    WriteUsers();
}

// Takes the message by value because a serial may be filled in. The counter is advanced only for a
// message that has an origin address and a serial of 0; a serial chosen by the test is kept, and a
// message without an origin gets none.
uint32_t MessageSystem::Post(int area, msgbase::NewMessage message) {
    msgbase::Base base;
    uint32_t number = 0;
    std::string error;
    // A MSGID from the system's own counter, as the host's posts get theirs.
    if (!message.orig.Empty() && message.msgid_serial == 0 &&
        msgbase::NextMsgidSerial((fixture_.root() / mail::kMsgidCounterFile).string(),
                                 &message.msgid_serial, &error) != msgbase::Status::Ok) {
        throw std::runtime_error(error);
    }
    // Append runs only when Open succeeded, and either failure leaves its reason in base.error.
    if (msgbase::Open(BasePath(area), msgbase::Mode::Write, &base) != msgbase::Status::Ok ||
        msgbase::Append(base, message, &number) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot post to area " + std::to_string(area) + ": " +
                                 base.error);
    }
    return number;
}

uint32_t MessageSystem::Post(int area, const std::string &from, const std::string &to,
                             const std::string &subject) {
    msgbase::NewMessage message;
    message.from = from;
    message.to = to;
    message.subject = subject;
    // The same moment as the default epoch of RunOptions, so by the run's clock these messages
    // were written just as it starts.
    message.date_written = 1700000000;
    message.attributes = jam::kLocal;
    message.orig = {2, 280, 1, 0};
    message.text = "Text of " + subject + "\n";
    return Post(area, message);
}

void MessageSystem::Delete(int area, uint32_t number) {
    msgbase::Base base;
    if (msgbase::Open(BasePath(area), msgbase::Mode::Write, &base) != msgbase::Status::Ok ||
        msgbase::Delete(base, number) != msgbase::Status::Ok) {
        throw std::runtime_error("cannot delete in area " + std::to_string(area) + ": " +
                                 base.error);
    }
}

// Must come before the first Post: a message's place in the index is its number less BaseMsgNum,
// so a change on a filled base would renumber the messages already there.
void MessageSystem::SetFirstNumber(int area, uint32_t first) {
    // The header info block's BaseMsgNum (offset 20).
    std::fstream jhr(BasePath(area) + ".jhr", std::ios::in | std::ios::out | std::ios::binary);
    jhr.seekp(20);
    // Lowest byte first, independent of the host's byte order: 0x1234 becomes 34 12 00 00.
    const char bytes[4] = {static_cast<char>(first), static_cast<char>(first >> 8),
                           static_cast<char>(first >> 16), static_cast<char>(first >> 24)};
    jhr.write(bytes, 4);
}

harness::RunResult MessageSystem::Run(const std::vector<std::string> &words,
                                      const std::string &user, const std::string &keys) {
    std::vector<std::string> command = {"msgtest"};
    command.insert(command.end(), words.begin(), words.end());
    return RunPlugin(command, user, keys);
}

// Unlike Run, which puts "msgtest" in front of its words, this takes the plug-in's name as the
// first element of `command`. Another plug-in has to be installed through fixture() first, as the
// constructor installs just MSGTEST.PEX.
harness::RunResult MessageSystem::RunPlugin(const std::vector<std::string> &command,
                                            const std::string &user, const std::string &keys) {
    harness::RunOptions options;
    options.command = command;
    options.keys = keys;
    if (!user.empty()) options.host_options = {"--user", user};
    return fixture_.Run(options);
}

}  // namespace message_test
