// The login on a line that sends only at its flush points, as a network door does (a telnet
// connection here, on a socket pair in this process): each refusal is on the caller's screen
// before the pause that follows it, not held back until the next prompt.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "pexhost/call/caller.h"
#include "pexhost/call/host_setup.h"
#include "pexhost/config/description.h"
#include "pexhost/session/screen_model.h"
#include "pexhost/session/telnet_backend.h"
#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace {

// A telnet line whose pauses note what the caller's end had on its screen when each began.
class NotingLine : public session::TelnetBackend {
public:
    NotingLine(int fd, int caller_fd) : TelnetBackend(fd), caller_fd_(caller_fd) {}

    void Pause(session::Session &session, int64_t ms) override {
        for (pollfd in{caller_fd_, POLLIN, 0}; poll(&in, 1, 0) > 0;) {
            char bytes[4096];
            const ssize_t got = read(caller_fd_, bytes, sizeof bytes);
            if (got <= 0) break;
            screen_.Feed(std::string_view(bytes, static_cast<size_t>(got)));
        }
        at_pauses.push_back(screen_.Text());
        TelnetBackend::Pause(session, ms);
    }

    std::vector<std::string> at_pauses;  // the caller's screen as each pause began

private:
    int caller_fd_;
    session::ScreenModel screen_;
};

TEST(LoginLine, EachRefusalIsOnTheCallersScreenBeforeItsPause) {
    harness::Fixture fixture;
    fixture.WriteHostFile("users.ini",
                          harness::UsersIni({{.name = harness::kSysop, .level = 255},
                                             {.name = "Ann Able", .level = 20}}));
    harness::SetPassword(fixture, 2, "tide-table 7");
    const config::LoadResult loaded = config::LoadSystem(fixture.root());
    ASSERT_TRUE(loaded.system);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    NotingLine line(ends[0], ends[1]);
    session::Session caller;
    auto host = std::make_unique<services::Host>();
    std::string error;
    ASSERT_TRUE(call::SetUpHost(*loaded.system, {.node = 1, .remote = true}, &caller, host.get(),
                               &error))
        << error;
    caller.backend = &line;
    caller.line.Configure(call::LineFor(*loaded.system, true, true, std::nullopt));
    call::StartHost(*host);
    // The three tries of a call, typed ahead: a wrong password, an unknown name, a wrong one.
    const std::string typed = "Ann Able\rnot-it\rNobody\rnot-it\rann able\rtide\r";
    ASSERT_EQ(write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_FALSE(call::LoginRemoteCaller(*host, &error));
    ASSERT_EQ(line.at_pauses.size(), 3u);
    for (size_t pause = 0; pause < line.at_pauses.size(); ++pause) {
        const std::string &screen = line.at_pauses[pause];
        size_t refusals = 0;
        for (size_t at = screen.find("Wrong name or password."); at != std::string::npos;
             at = screen.find("Wrong name or password.", at + 1)) {
            ++refusals;
        }
        EXPECT_EQ(refusals, pause + 1) << "at pause " << pause + 1 << ":\n" << screen;
    }
    close(ends[1]);
}

}  // namespace
