// news_board.h - a board for the news door's tests: five areas (a chat, netmail, a staff room,
// an echo, a lobby open to guests on request) with a thread and private messages, four callers
// with passwords, and `pexhost serve --nntp` on a free loopback port.
#pragma once

#include <memory>
#include <string>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/message_system.h"
#include "tests/harness/serve.h"
#include "tests/pexhost/nntp/news_client.h"

namespace nntp_test {

inline constexpr const char *kSysop = harness::kSysop;  // level 255
inline constexpr const char *kAnn = "Ann Able";         // level 20
inline constexpr const char *kBob = "Bob Baker";        // level 20, alias "Bobby"
inline constexpr const char *kCora = "Cora Cole";       // level 20
inline constexpr const char *kPassword = "tide-table 7";  // everyone's

// Areas and their groups.
inline constexpr int kChat = 1;     // harbour.chat: 1 Ann to All, 2 Bob to Ann (a reply to 1),
                                    // 3 Ann to Bob (a reply to 2), 4 Ann to Bob private,
                                    // 5 Cora to All, 6 Cora to the sysop private
inline constexpr int kNetmail = 2;  // netmail: 1 Bob to Ann
inline constexpr int kStaff = 3;    // staff.room (read level 100): 1 sysop to All
inline constexpr int kEcho = 4;     // ham.echo: 1 written elsewhere (MSGID, kludges, UTF-8)
inline constexpr int kLobby = 5;    // board.lobby: 1 sysop to All

class NewsBoard {
public:
    NewsBoard();

    message_test::MessageSystem &messages() { return messages_; }
    const std::filesystem::path &root() const { return root_; }
    // Sets `key = value` in a section of the description without a number ("news"), which
    // is added when it is not there.
    void Set(const std::string &section, const std::string &key, const std::string &value);
    // Starts the server (with the telnet door as well, on another free port).
    bool Start(const std::vector<std::string> &options = {});
    harness::Server &server() { return server_; }
    int port() const { return server_.news_port(); }

    // A connection, logged in as the caller when a name is given (the test fails when it is
    // not let in).
    std::unique_ptr<NewsClient> Connect(const std::string &name = "");

    std::string Log() const;
    // Waits until the system log holds `text`; false after 30 seconds.
    bool WaitForLog(const std::string &text) const;

    // A message of an area as its base holds it, and its text (NotFound: an empty message).
    msgbase::Message Message(int area, uint32_t number);
    std::string Text(int area, uint32_t number);

private:
    message_test::MessageSystem messages_;
    std::filesystem::path root_;
    harness::Server server_;
};

}  // namespace nntp_test
