// news_board.cpp - the news door tests' board (see news_board.h).
#include "tests/pexhost/nntp/news_board.h"

#include <gtest/gtest.h>

#include <thread>

#include "pexhost/config/ini_edit.h"
#include "tests/harness/users.h"

namespace nntp_test {
namespace {

// Lays out a whole board on disk and runs the server on it. The constructor adds the areas,
// callers, passwords and messages; Set can then change the description, Start launches the server,
// and Connect opens newsreader connections to it. Log, Message and Text go past the server and
// read the board's files themselves, so tests can check what the door left there. The order of the
// posts in the constructor matters, because it gives the messages the numbers that the tests
// expect.
msgbase::NewMessage Local(const std::string &from, const std::string &to,
                          const std::string &subject, const std::string &text,
                          bool is_private = false, uint32_t reply_to = 0) {
    msgbase::NewMessage message;
    message.from = from;
    message.to = to;
    message.subject = subject;
    message.text = text;
    // One fixed time for every message, 14 November 2023 22:13:20 UTC, so that tests can compare
    // whole date headers.
    message.date_written = 1700000000;
    message.attributes = jam::kLocal | (is_private ? uint32_t{jam::kPrivate} : 0u);
    message.orig = {2, 280, 1, 0};
    message.reply_to = reply_to;
    return message;
}

// A message tossed in from another board: its own MSGID, kludges, SEEN-BY and PATH, a UTF-8
// text with a kludge line inside.
msgbase::NewMessage Tossed() {
    // The subject's literal is split before its last letter because e is a hex digit, and the
    // escape before it would otherwise take it in.
    msgbase::NewMessage message = Local("J\xC3\xB6rg Ode", "All", "Gr\xC3\xBC\xC3\x9F" "e",
                                        "\x01INTL 2:280/1 2:280/5\r"
                                        "Schn\xC3\xA9" "e \xE2\x98\x83 on the mast.\r"
                                        "--- \r * Origin: Far Shore (2:280/5)\r");
    // This replaces what Local set, so the message no longer counts as written here.
    message.attributes = jam::kTypeEcho;
    message.orig = {2, 280, 5, 0};
    message.foreign = true;
    message.msgid = "2:280/5 0000abcd";
    // These three are stored as fields of their own, while INTL stays a line within the text; the
    // door has to find both kinds.
    message.subfields = {{jam::kFtsKludge, "CHRS: UTF-8 4"},
                         {jam::kSeenBy, "280/1 5"},
                         {jam::kPath, "280/5"}};
    return message;
}

}  // namespace

// root_ is taken from messages_, which works because messages_ is declared before it and so is
// built first.
NewsBoard::NewsBoard() : root_(messages_.fixture().root()) {
    messages_.AddArea(kChat, "Harbour Chat");
    messages_.AddArea(kNetmail, "Netmail", "kind = netmail\n");
    messages_.AddArea(kStaff, "Staff Room", "read_level = 100\nwrite_level = 100\n");
    // The group's name ham.echo comes from the tag, while the lobby below names its group
    // outright.
    messages_.AddArea(kEcho, "Ham Echo", "kind = echomail\ntag = HAM.ECHO\n");
    messages_.AddArea(kLobby, "Lobby", "newsgroup = board.lobby\n");
    messages_.AddCaller(kAnn, 20);
    messages_.AddCaller(kBob, 20, "Bobby");
    messages_.AddCaller(kCora, 20);
    // The ids 1 to 4 are the sysop and the three callers just added; a further caller needs a
    // higher limit here to be able to log in.
    for (int id = 1; id <= 4; ++id) harness::SetPassword(messages_.fixture(), id, kPassword);

    // The posts become numbers 1, 2, 3 and so on in this order, and the last argument of a reply
    // is such a number. A message put in between would shift both the replies and the tests.
    messages_.Post(kChat, Local(kAnn, "All", "Tide tables", "Who has this week's?\n"));
    messages_.Post(kChat,
                   Local(kBob, kAnn, "Re: Tide tables", "Pinned at the office.\n", false, 1));
    messages_.Post(kChat, Local(kAnn, kBob, "Re: Tide tables", "Thank you.\n", false, 2));
    messages_.Post(kChat, Local(kAnn, kBob, "Private matter", "Between us.\n", true));
    messages_.Post(kChat, Local(kCora, "All", "Boat for sale", "Ask me.\n"));
    // Posted last, so that Ann, who may not see it, has 5 as her high mark and no gap before it.
    messages_.Post(kChat, Local(kCora, kSysop, "My account", "Please look.\n", true));
    msgbase::NewMessage netmail = Local(kBob, kAnn, "Netmail", "Direct.\n", true);
    netmail.attributes |= jam::kTypeNet;
    messages_.Post(kNetmail, netmail);
    messages_.Post(kStaff, Local(kSysop, "All", "Staff only", "Rota.\n"));
    messages_.Post(kEcho, Tossed());
    messages_.Post(kLobby, Local(kSysop, "All", "Welcome", "Hello, guests.\n"));
}

void NewsBoard::Set(const std::string &section, const std::string &key,
                    const std::string &value) {
    // The file is read again on each call, so several calls add up instead of undoing one another.
    config::IniDocument description(harness::ReadWhole(root() / "system.ini"));
    // Setting the key fails when the section is not there; the section is then added with this key
    // as its first entry.
    if (!description.Set({section, 0}, key, value)) {
        description.AddSection({section, 0}, {{key, value}});
    }
    messages_.fixture().WriteHostFile("system.ini", description.Text());
}

bool NewsBoard::Start(const std::vector<std::string> &options) {
    // Port 0 lets the system pick a free port, so boards can run side by side; port() gives the
    // one chosen.
    std::vector<std::string> all = {"--nntp", "127.0.0.1:0"};
    all.insert(all.end(), options.begin(), options.end());
    return server_.Start(root(), all);
}

std::unique_ptr<NewsClient> NewsBoard::Connect(const std::string &name) {
    auto client = std::make_unique<NewsClient>();
    // The failure is recorded but does not stop the test: the client is returned in any case and
    // is never null.
    if (!client->Connect(port())) ADD_FAILURE() << "no connection to the news door";
    if (!name.empty() && !client->LogIn(name, kPassword)) ADD_FAILURE() << name << " not let in";
    return client;
}

std::string NewsBoard::Log() const { return harness::ReadWhole(root_ / "pexhost.log"); }

bool NewsBoard::WaitForLog(const std::string &text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The whole log is searched each time, so an entry from before the call counts as well. A test
    // that waits for a second entry needs a text that tells it from the first.
    while (Log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

msgbase::Message NewsBoard::Message(int area, uint32_t number) {
    msgbase::Base base;
    msgbase::Message message;
    // The second step runs only when the base has opened, and any failure gives an empty message
    // instead of failing the test.
    if (msgbase::Open(messages_.BasePath(area), msgbase::Mode::Read, &base) !=
            msgbase::Status::Ok ||
        msgbase::Read(base, number, &message) != msgbase::Status::Ok) {
        return {};
    }
    return message;
}

std::string NewsBoard::Text(int area, uint32_t number) {
    msgbase::Base base;
    msgbase::Message message;
    std::string text;
    if (msgbase::Open(messages_.BasePath(area), msgbase::Mode::Read, &base) !=
            msgbase::Status::Ok ||
        msgbase::Read(base, number, &message) != msgbase::Status::Ok ||
        msgbase::ReadText(base, message, &text) != msgbase::Status::Ok) {
        return {};
    }
    return text;
}

}  // namespace nntp_test
