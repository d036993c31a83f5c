// serve_system.cpp - the demo system served over loopback (see serve_system.h).
#include "tests/pexhost/serve/serve_system.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "pexhost/config/description.h"
#include "pexhost/config/users.h"
#include "tests/harness/users.h"

namespace serve_test {
namespace {

namespace fs = std::filesystem;

// Counts overlapping hits too, as each search resumes one character after the last hit: "aa" is
// found twice in "aaa".
size_t Count(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

// A failed ASSERT_TRUE returns from Play alone, so a test that must not go on has to check
// HasFatalFailure() itself.
void Play(harness::TelnetCaller &caller, const std::vector<Step> &steps) {
    for (const Step &step : steps) {
        caller.Type(step.keys);
        ASSERT_TRUE(caller.WaitForScreen(step.answer))
            << "'" << step.keys << "' -> " << step.answer << "\n" << caller.screen();
    }
}

int AtCallersEnd(harness::TelnetCaller &caller, const std::vector<std::string> &argv,
                 const fs::path &dir) {
    // One two-way socket pair stands in for the program's line: ends[1] becomes its standard input
    // and output, ends[0] stays with the relay.
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], 0);
        dup2(ends[1], 1);
        // Were the child to keep its copy of ends[0], it would never read end of file once the
        // test closes its own.
        close(ends[0]);
        close(ends[1]);
        // _exit leaves without flushing stdio buffers or running exit handlers copied from the
        // test process by fork; 126 and 127 follow the shell's codes.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char *> words;
        for (const std::string &word : argv) words.push_back(const_cast<char *>(word.c_str()));
        words.push_back(nullptr);
        execv(words[0], words.data());
        _exit(127);
    }
    // With this copy closed, the program's exit closes the last one, and ends[0] then reads end of
    // file.
    close(ends[1]);
    EXPECT_TRUE(caller.RelayTo(ends[0]));
    // Closed before the wait, so a program still reading its input gets end of file and does not
    // hold up waitpid.
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // An exit code passes through as it is; a program killed by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ServeSystem::ServeSystem() {
    fs::remove_all(fixture_.root());
    const harness::CommandResult made = harness::RunPexhost({"init", fixture_.root().string()});
    // ASSERT_ macros return from their function and cannot be used in a constructor, so failures
    // are only recorded here.
    if (made.exit_code != 0) ADD_FAILURE() << made.output;
    const config::LoadResult loaded = config::LoadSystem(fixture_.root());
    if (!loaded.system) {
        ADD_FAILURE() << "the demo system does not load";
        return;
    }
    std::string error;
    std::optional<config::UserStore> store = config::UserStore::Open(*loaded.system, &error);
    const std::optional<config::User> rupert = store ? store->Find(kRupert) : std::nullopt;
    const std::optional<config::User> priya = store ? store->Find(kPriya) : std::nullopt;
    // Without a store both users are empty, so the first two tests end the condition before store
    // is dereferenced.
    if (!rupert || !priya || !store->SetPassword(rupert->id, kRupertPassword, &error) ||
        !store->SetPassword(priya->id, kPriyaPassword, &error)) {
        ADD_FAILURE() << error;
    }
    Set("system", "registration", "no");  // the tests of registration turn it on
}

std::optional<config::User> ServeSystem::StoredUser(const std::string &name) const {
    const std::optional<config::UserStore> store = harness::OpenUsers(fixture_);
    return store ? store->Find(name) : std::nullopt;
}

// Edits the file as text. The section must exist: without its heading the ASSERT returns before
// anything is written.
void ServeSystem::Set(const std::string &section, const std::string &key,
                      const std::string &value) const {
    const fs::path path = fixture_.root() / "system.ini";
    std::string text = harness::ReadWhole(path);
    const std::string heading = "[" + section + "]\n";
    const size_t start = text.find(heading);
    ASSERT_NE(start, std::string::npos) << heading;
    // For the last section find gives npos, the largest size_t, so min picks the end of the text.
    const size_t end = std::min(text.find("\n[", start + heading.size()), text.size());
    // The leading newline keeps "limit" from matching inside "upload_limit = "; searching from the
    // heading lets its own newline serve the section's first line. A hit at or past `end` belongs
    // to a later section.
    const size_t line = text.find("\n" + key + " = ", start);
    if (line != std::string::npos && line < end) {
        const size_t line_end = text.find('\n', line + 1);
        // Starts after the newline at `line` and stops before the one at line_end, so both stay.
        text.replace(line + 1, line_end - line - 1, key + " = " + value);
    } else {
        text.insert(start + heading.size(), key + " = " + value + "\n");
    }
    std::ofstream(path, std::ios::binary) << text;
}

bool ServeSystem::Start(const std::vector<std::string> &options) {
    return server_.Start(fixture_.root(), options);
}

std::string ServeSystem::Log() const { return harness::ReadWhole(fixture_.root() / "pexhost.log"); }

// Counts from the log's beginning, so an earlier entry satisfies it at once; waiting for a second
// one takes times = 2.
bool ServeSystem::WaitForLog(const std::string &text, int times,
                             std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Count(Log(), text) < static_cast<size_t>(times)) {
        // Checked only after a look at the log, so even a limit of zero reads it once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool ServeSystem::LogIn(harness::TelnetCaller &caller, const std::string &name,
                        const std::string &password, const std::string &from) {
    if (!caller.Connect(server_.port(), from)) {
        ADD_FAILURE() << "no connection to port " << server_.port();
        return false;
    }
    const struct {
        const char *wait;
        std::string type;
    } steps[] = {
        {"Your name", name + "\r"},
        {"Password: ", password + "\r"},
    };
    // Each answer is typed only after its prompt has been shown.
    for (const auto &step : steps) {
        if (!caller.WaitForShown(step.wait)) {
            ADD_FAILURE() << "no '" << step.wait << "'\n" << caller.shown();
            return false;
        }
        caller.Type(step.type);
    }
    return ReachMenu(caller);
}

bool ServeSystem::ReachMenu(harness::TelnetCaller &caller) {
    // Gives the index of the text that came: 0 the Enter prompt, 1 the menu itself. Any other
    // value, or a menu that does not follow Enter, falls through to the failure below.
    const int seen = caller.WaitForShownFirst({"Press Enter to continue", "Your choice: "});
    if (seen == 0) {
        caller.Type("\r");
        if (caller.WaitForShown("Your choice: ")) return true;
    } else if (seen == 1) {
        return true;
    }
    ADD_FAILURE() << "no menu\n" << caller.shown();
    return false;
}

}  // namespace serve_test
