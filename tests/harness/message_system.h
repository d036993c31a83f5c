// message_system.h - fixture systems for the message services: areas with JAM bases the test
// fills through the message base library, callers in the user store, and headless runs of any
// installed plug-in, MSGTEST.PEX (tests/plugin/msgtest.cpp) first, whose log lines tell what
// the services answered.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace message_test {

using harness::kSysop;

class MessageSystem {
public:
    MessageSystem();

    harness::Fixture &fixture() { return fixture_; }
    // The host path of an area's base (msgbase/aN, or D/msgbase/aN with on_drive_d).
    std::string BasePath(int area) const;

    // An area with an empty base; `extra` holds more "key = value" lines of its section.
    void AddArea(int number, const std::string &name, const std::string &extra = "",
                 bool on_drive_d = false);
    // A section of the description after the areas ("[qwk]\nbbs_id = TEST\n").
    void AddSection(const std::string &text);
    // A caller of the user store with that level (the sysop is always there).
    void AddCaller(const std::string &name, int level = 10, const std::string &alias = "");

    // Appends a message; returns its number.
    uint32_t Post(int area, msgbase::NewMessage message);
    // A public local message "from" -> "to" with that subject and a one-line text.
    uint32_t Post(int area, const std::string &from, const std::string &to,
                  const std::string &subject);
    void Delete(int area, uint32_t number);
    // Sets BaseMsgNum of an empty base, so that its first message gets that number.
    void SetFirstNumber(int area, uint32_t first);

    // Runs MSGTEST.PEX with these words (commands separated by "+") as `user` (empty: sysop).
    harness::RunResult Run(const std::vector<std::string> &words, const std::string &user = "",
                           const std::string &keys = "");
    // Runs an installed plug-in: command = its name and arguments.
    harness::RunResult RunPlugin(const std::vector<std::string> &command,
                                 const std::string &user = "", const std::string &keys = "");

private:
    void WriteUsers();

    harness::Fixture fixture_;
    std::string areas_;
    std::vector<harness::UserEntry> users_;  // [user 1] first
    std::map<int, std::string> bases_;       // area -> host path of its base
};

}  // namespace message_test
