// serve_system.h - the demo system (`pexhost init`) served to telnet callers over loopback:
// callers with passwords, settings of its description changed (registration off unless a test
// turns it on), the server, logging in.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/users.h"
#include "tests/harness/harness.h"
#include "tests/harness/serve.h"

namespace serve_test {

// Demo callers with the passwords the fixture gives them.
inline constexpr const char *kRupert = "Rupert Blakemore";
inline constexpr const char *kRupertPassword = "harbour1";
inline constexpr const char *kPriya = "Priya Lindqvist";
inline constexpr const char *kPriyaPassword = "lantern";

// A key the caller types and what his screen shows then.
struct Step {
    const char *keys;
    const char *answer;  // waited for on the caller's screen
};
// Types each step's keys and waits for its answer; a test failure names the step that failed.
void Play(harness::TelnetCaller &caller, const std::vector<Step> &steps);

// Runs argv (argv[0] its path) at the caller's end of his connection, in `dir`, its standard
// input and output relayed through his client as his terminal program's would be (rz, sz): it
// talks to the line only through the relay, so it never takes the host's text as its own. Its
// exit status, 128 + the signal that ended it.
int AtCallersEnd(harness::TelnetCaller &caller, const std::vector<std::string> &argv,
                 const std::filesystem::path &dir);

class ServeSystem {
public:
    ServeSystem();

    const harness::Fixture &fixture() const { return fixture_; }
    const std::filesystem::path &root() const { return fixture_.root(); }
    // Sets `key = value` in the description's `section` (the demo's line replaced, else the
    // line added at the section's start).
    void Set(const std::string &section, const std::string &key, const std::string &value) const;

    // Starts the server on a free loopback port.
    bool Start(const std::vector<std::string> &options = {});
    harness::Server &server() { return server_; }

    std::string Log() const;
    // Waits until the system log holds `text` `times` times in all; false after `limit`.
    bool WaitForLog(const std::string &text, int times = 1,
                    std::chrono::seconds limit = std::chrono::seconds(30)) const;

    // A user of the system's store as the host left him; none when there is no such user.
    std::optional<config::User> StoredUser(const std::string &name) const;

    // Connects (from a loopback address), logs in and waits for the caller's menu; false (with
    // the test told why) when any step does not come.
    bool LogIn(harness::TelnetCaller &caller, const std::string &name,
               const std::string &password, const std::string &from = "127.0.0.1");
    // Waits for the caller's menu after a login, answering the Enter prompt of a mail scan
    // that found new mail. A text shown before the menu without a prompt (no new mail, the
    // welcome of a new caller) is not waited for: it goes in the same moment as the menu
    // and may never reach the caller.
    bool ReachMenu(harness::TelnetCaller &caller);

private:
    harness::Fixture fixture_;
    harness::Server server_;
};

}  // namespace serve_test
