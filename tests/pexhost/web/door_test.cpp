// door_test.cpp - the server's web door through raw sockets: the page's files and headers,
// bounded requests, the WebSocket's handshake and Origin, oversize frames, a flood, nodes for
// web callers, and a download through its one-time link.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/harness/users.h"
#include "tests/pexhost/web/web_server.h"

namespace webtest {
namespace {

// Runs the host's server on a small board made for each test and calls it as a browser would, by
// HTTP and by WebSocket. Tests judge it by status codes, the text shown, the log and the node a
// call holds. In WebDoor tests Start comes first, as it makes the board and the server; LogIn then
// brings a caller to the menu, where transfers begin. A transfer uses both ways in: a WebSocket
// text message names a path, and an HTTP request from the caller's address uses it. Different
// loopback addresses play different callers.
constexpr const char *kCaller = "Ann Able";
constexpr const char *kPassword = "tide-table 7";
constexpr const char *kFileText = "Low water at 14:05, high water at 20:17.\r\n";

// serve is put inside the [serve] section, so a test can add settings there. The menu's D and U
// are the keys the transfer tests press, and the limit of 2048 bytes is the one the upload test
// expects to be told.
std::string SystemIni(const std::string &serve) {
    return harness::DefaultSystemIni() + "upload_limit = 2048\n\n[serve]\n" + serve +
           "\n[menu]\n"
           "D = Download the tide table | plugin PEXTEST menu 32 /F=C:\\TIDES.TXT\n"
           "U = A message from a file | plugin __uplmsg\n"
           "Q = Goodbye | goodbye\n"
           "\n[area 1]\nname = General\njam = msgbase/general\n";
}

// A POST of `body` to an upload path, from `from`.
HttpResponse Post(int port, const std::string &path, const std::string &body,
                  const std::string &from = "127.0.0.1") {
    // The length is taken from the body, so the request is complete whatever its size. path is the
    // ticket's own path, and a file name is added to it here.
    return RawHttp(port,
                   "POST " + path + "/note.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                   from);
}

harness::Fixture MakeFixture(const std::string &serve = "") {
    harness::Fixture fixture(SystemIni("per_address = 8\n" + serve));
    // The order of this list decides the users' numbers: the caller is second, and the password
    // below is set for user 2.
    harness::WriteUsers(fixture, {{.name = harness::kSysop, .level = 255},
                                             {.name = kCaller, .level = 20}});
    harness::SetPassword(fixture, 2, kPassword);
    fixture.InstallPlugin("PEXTEST.PEX");
    fixture.WriteHostFile("web/index.html", "<!DOCTYPE html><title>board</title>\n");
    fixture.WriteHostFile("web/page.js", "\"use strict\";\n");
    // Each of the nodes 1 to 4 gets the file, so a download finds it whichever of them the call
    // was given.
    for (int node = 1; node <= 4; ++node) fixture.WriteFile("C:\\TIDES.TXT", kFileText, node);
    return fixture;
}

// Logs the caller in through the WebSocket up to the caller's menu.
void LogIn(WebSocketClient &caller) {
    // Every answer waits for its prompt, so no key is sent ahead of its question. A failed ASSERT
    // leaves this function but not the test that called it, so later checks there may fail as a
    // result.
    ASSERT_TRUE(caller.WaitForText("Your name: ")) << caller.shown();
    caller.SendText(std::string(kCaller) + "\r");
    ASSERT_TRUE(caller.WaitForText("Password: ")) << caller.shown();
    caller.SendText(std::string(kPassword) + "\r");
    ASSERT_TRUE(caller.WaitForText("Press Enter to continue")) << caller.shown();  // his mail scan
    caller.SendText("\r");
    ASSERT_TRUE(caller.WaitForText("Your choice: ")) << caller.shown();
}

// Holds the board and its server for one test. The board is optional because its settings are
// known only when Start is called.
class WebDoor : public ::testing::Test {
protected:
    // options go to the server's command line, serve into the board's system.ini. Both have to be
    // chosen before the server starts.
    void Start(const std::vector<std::string> &options = {}, const std::string &serve = "") {
        fixture_.emplace(MakeFixture(serve));
        ASSERT_TRUE(server_.Start(fixture_->root(), options));
    }

    std::optional<harness::Fixture> fixture_;
    // Declared after the fixture and so destroyed before it: the server goes while its board's
    // files still exist.
    WebServer server_;
};

TEST_F(WebDoor, ThePageComesWithItsSecurityHeaders) {
    Start();
    const HttpResponse page = Get(server_.port(), "/");
    ASSERT_EQ(page.status, 200) << page.head;
    EXPECT_EQ(page.body, "<!DOCTYPE html><title>board</title>\n");
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    const std::string policy = page.Header("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    // The semicolon is part of the check: it shows that 'self' is the last source the directive
    // lists.
    EXPECT_NE(policy.find("script-src 'self';"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << policy;
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    EXPECT_EQ(page.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(Get(server_.port(), "/page.js").Header("Content-Type"),
              "text/javascript; charset=utf-8");
    // The path climbs from the page's directory to the board's settings. The refusal must carry
    // the policy header too, as the next check shows.
    const HttpResponse missing = Get(server_.port(), "/../system.ini");
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.Header("Content-Security-Policy").empty());
    EXPECT_EQ(Get(server_.port(), "/users.ini").status, 404);
}

TEST_F(WebDoor, NoLinkOutOfThePageIsFollowed) {
    Start();
    const std::filesystem::path web = fixture_->root() / "web";
    // The first two links lead out of the page's directory, one to the board's own users and one
    // to the machine's files. The third stays inside, so links are judged by where they lead and
    // not refused as such.
    std::filesystem::create_symlink(fixture_->root() / "users.ini", web / "users.txt");
    std::filesystem::create_symlink("/etc/passwd", web / "passwd.txt");
    std::filesystem::create_symlink("page.js", web / "again.js");
    EXPECT_EQ(Get(server_.port(), "/users.txt").status, 404);
    EXPECT_EQ(Get(server_.port(), "/passwd.txt").status, 404);
    EXPECT_EQ(Get(server_.port(), "/again.js").status, 200) << "a link inside the page is fine";
}

// This needs no running server, since the command has to give up at once. "." is the system
// directory, ".." holds it, and "web/.." is the system directory again by a longer way, which a
// comparison of the written paths would not notice.
TEST(WebDoorStart, APageDirectoryThatIsTheSystemsOrHoldsItIsRefused) {
    for (const char *page : {".", "..", "web/.."}) {
        SCOPED_TRACE(page);
        harness::Fixture fixture(SystemIni(std::string("web_page = ") + page + "\n"));
        const harness::CommandResult serve = harness::RunPexhost(
            {"serve", "--system", fixture.root().string(), "--web", "127.0.0.1:0"});
        EXPECT_EQ(serve.exit_code, 1) << serve.output;
        EXPECT_NE(serve.output.find("(users.ini, the log, the bases) would be served"),
                  std::string::npos)
            << serve.output;
    }
}

TEST_F(WebDoor, RequestsAreBounded) {
    Start();
    const int port = server_.port();
    const std::string host = "Host: 127.0.0.1\r\n";
    struct Row {
        std::string request;
        int status;
    };
    // The first row's one header is 16384 bytes long, so its whole head is larger still. The POST
    // is well formed, but "/" is no upload path, and /ws is refused without the upgrade headers.
    const Row rows[] = {
        {"GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(16 * 1024, 'a') + "\r\n\r\n",
         431},
        {"POST / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 400},
        {"DELETE / HTTP/1.1\r\n" + host + "\r\n", 405},
        {"GARBAGE\r\n\r\n", 400},
        {"GET /ws HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 400},  // no upgrade
    };
    for (const Row &row : rows) {
        // The message shows 40 characters of the request, because the first one would fill the
        // screen.
        EXPECT_EQ(RawHttp(port, row.request).status, row.status) << row.request.substr(0, 40);
    }
    // A request that never ends its head is dropped after the door's time, not held for ever.
    const HttpResponse slow = RawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n");
    // Status 0 stands for a connection that ended without an answer.
    EXPECT_EQ(slow.status, 0);
    // Two requests on one kept-alive connection.
    const HttpResponse two = RawHttp(port, "GET /page.js HTTP/1.1\r\n" + host + "\r\n" +
                                               "GET / HTTP/1.1\r\n" + host +
                                               "Connection: close\r\n\r\n");
    // The status is that of the first answer. The second answer follows in the body, where the
    // title can come only from "/", as page.js has none.
    EXPECT_EQ(two.status, 200);
    EXPECT_NE(two.body.find("<title>board</title>"), std::string::npos) << two.body;
}

TEST_F(WebDoor, TheHandshakeAnswersAsTheWebSocketProtocolSays) {
    Start();
    WebSocketClient caller;
    ASSERT_EQ(caller.Open(server_.port(), server_.origin()), 101) << caller.answer();
    // The protocol's own example key and its answer.
    EXPECT_NE(caller.answer().find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="),
              std::string::npos)
        << caller.answer();
    EXPECT_TRUE(caller.WaitForText("Your name: ")) << caller.shown();
    const std::string pid = server_.WaitForCall();
    // Opcode 9 is a ping; the protocol wants a pong, opcode 10, with the same payload.
    ASSERT_TRUE(caller.Send(9, "are you there"));
    Frame pong;
    // Screen output comes in binary frames, opcode 2, and may arrive ahead of the pong, so those
    // are passed over.
    do {
        pong = caller.Next();
    } while (pong.opcode == 2);
    EXPECT_EQ(pong.opcode, 10);
    EXPECT_EQ(pong.payload, "are you there");
    // Waiting at the name prompt takes no node; the login does, as the last check of this test
    // shows.
    EXPECT_EQ(NodeOfCall(fixture_->root(), pid), 0) << "no node before the login";
    caller.SendText(std::string(kCaller) + "\r");
    ASSERT_TRUE(caller.WaitForText("Password: ")) << caller.shown();
    caller.SendText(std::string(kPassword) + "\r");
    ASSERT_TRUE(caller.WaitForText("Press Enter to continue")) << caller.shown();  // his mail scan
    EXPECT_EQ(NodeOfCall(fixture_->root(), pid), 1);
}

TEST_F(WebDoor, OnlyTheBoardsOwnPagesAndListedOnesMayCall) {
    // The listed origin is another site's, which would be refused without this setting.
    Start({}, "nodes = 8\nweb_origins = https://bbs.example.org\n");
    const std::string port = std::to_string(server_.port());
    struct Row {
        std::string origin;
        int status;
    };
    // An origin counts with its port: the same host one port higher is another origin and gets
    // 403. "null" is what browsers send for pages without an origin of their own.
    const Row rows[] = {
        {server_.origin(), 101},
        {"http://localhost:" + port, 101},
        {"https://bbs.example.org", 101},
        {"http://evil.example", 403},
        {"http://127.0.0.1:" + std::to_string(server_.port() + 1), 403},
        {"null", 403},
        {"", 403},
    };
    for (const Row &row : rows) {
        WebSocketClient caller;
        EXPECT_EQ(caller.Open(server_.port(), row.origin), row.status) << row.origin;
        // An accepted caller must also reach the name prompt, since a 101 alone does not show that
        // a call began behind it.
        if (row.status == 101) {
            EXPECT_TRUE(caller.WaitForText("Your name: ")) << row.origin;
        }
    }
    // A refusal is logged with the origin, so the sysop can see which page tried to call.
    EXPECT_NE(harness::ReadWhole(fixture_->root() / "pexhost.log")
                  .find("its page's origin 'http://evil.example' is not this board's"),
              std::string::npos);
}

TEST_F(WebDoor, AnOversizeFrameClosesTheWebSocketUnread) {
    Start();
    WebSocketClient caller;
    ASSERT_EQ(caller.Open(server_.port(), server_.origin()), 101);
    ASSERT_TRUE(caller.WaitForText("Your name: "));
    const std::string pid = server_.WaitForCall();
    // A message of the largest size is taken.
    ASSERT_TRUE(caller.Send(2, std::string(4096, 'a')));
    // The pong shows that the message before it was read and the connection kept, so 4096 bytes
    // are within the limit.
    ASSERT_TRUE(caller.Send(9, "still"));
    Frame pong;
    do {
        pong = caller.Next();
    } while (pong.opcode == 2);
    ASSERT_EQ(pong.opcode, 10);
    // A head that claims a gigabyte: the board does not wait for it.
    ASSERT_TRUE(caller.Send(2, "abc", uint64_t{1} << 30));
    // Three bytes follow a head that claims 1 << 30. A door that first gathered the whole message
    // would wait here for the rest.
    EXPECT_TRUE(caller.WaitForClose());
    // 1009 is the protocol's close code for a message that is too big.
    EXPECT_EQ(caller.close_code(), 1009);
    EXPECT_TRUE(server_.WaitForEnd(pid));
}

TEST_F(WebDoor, AFloodEndsTheCall) {
    Start();
    WebSocketClient caller;
    ASSERT_EQ(caller.Open(server_.port(), server_.origin()), 101);
    ASSERT_TRUE(caller.WaitForText("Your name: "));
    const std::string pid = server_.WaitForCall();
    // Pieces of 4000 bytes stay under the largest message size, so what ends the call is their
    // amount and not the size of one.
    const std::string piece(4000, 'x');
    // Send fails once the door has closed the connection, which ends the loop early. The bound of
    // 1000 pieces, four million bytes, keeps the test finite if it never does.
    for (int sent = 0; sent < 1000 && caller.Send(2, piece); ++sent) {
    }
    EXPECT_TRUE(caller.WaitForClose());
    EXPECT_TRUE(server_.WaitForEnd(pid));
    EXPECT_NE(harness::ReadWhole(fixture_->root() / "pexhost.log").find("flooded the line"),
              std::string::npos);
}

TEST_F(WebDoor, FramesWithoutPayloadCostTheAllowanceToo) {
    // A message begun and continued by empty frames for ever: each frame's head and mask are
    // what the caller sends, and they flood the line as any bytes do.
    Start();
    WebSocketClient caller;
    ASSERT_EQ(caller.Open(server_.port(), server_.origin()), 101);
    ASSERT_TRUE(caller.WaitForText("Your name: "));
    const std::string pid = server_.WaitForCall();
    // The last argument leaves the message unfinished, and the frames of opcode 0 in the loop
    // continue it without ever ending it.
    ASSERT_TRUE(caller.Send(2, "", 0, false));
    // An empty frame from a client is still six bytes, two of head and four of mask, so 100000 of
    // them come to 600000 bytes on the line.
    for (int sent = 0; sent < 100000 && caller.Send(0, "", 0, false); ++sent) {
    }
    EXPECT_TRUE(caller.WaitForClose());
    EXPECT_TRUE(server_.WaitForEnd(pid));
    EXPECT_NE(harness::ReadWhole(fixture_->root() / "pexhost.log").find("flooded the line"),
              std::string::npos);
}

TEST_F(WebDoor, PageConnectionsKeptOpenNeverKeepAWebSocketOut) {
    // Sixteen addresses hold every web connection the door takes, each kept alive after its
    // page: a caller from a seventeenth still opens his WebSocket, and one of theirs gives way.
    Start();
    std::vector<int> kept;
    // Sixteen addresses with sixteen connections each make 256. They are kept in a list because
    // the connections have to stay open while the WebSocket calls.
    for (int address = 10; address < 26; ++address) {
        for (int i = 0; i < 16; ++i) {
            const int fd = KeptAlive(server_.port(), "/", "127.0.0." + std::to_string(address));
            ASSERT_GE(fd, 0) << address << " " << i;
            kept.push_back(fd);
        }
    }
    WebSocketClient caller;
    // The caller's address is none of the sixteen, so it holds no connection of its own that could
    // give way.
    ASSERT_EQ(caller.Open(server_.port(), server_.origin(), "127.0.0.30"), 101);
    EXPECT_TRUE(caller.WaitForText("Your name: ")) << caller.shown();
    // A page connection of an address holding its sixteen gives way to its own seventeenth.
    const int more = KeptAlive(server_.port(), "/", "127.0.0.10");
    EXPECT_GE(more, 0);
    if (more >= 0) close(more);
    // Connections the door has closed still hold a descriptor on this side, so every one in the
    // list is closed here.
    for (const int fd : kept) close(fd);
}

TEST_F(WebDoor, APageConnectionThatSendsNothingIsClosed) {
    Start();
    const int fd = KeptAlive(server_.port(), "/page.js", "127.0.0.1");
    ASSERT_GE(fd, 0);
    // A read that runs out of time gives -1, while the door's closing gives 0. The limit of 30
    // seconds thus turns a connection left open into a failure instead of a hang.
    const timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte = 0;
    EXPECT_EQ(read(fd, &byte, 1), 0) << "the door closes an idle connection";
    close(fd);
}

TEST_F(WebDoor, EachWebCallerGetsANodeAndABusyBoardSaysSo) {
    Start({"--nodes", "2"});
    WebSocketClient first;
    WebSocketClient second;
    ASSERT_EQ(first.Open(server_.port(), server_.origin()), 101);
    LogIn(first);
    // Taken before the second caller opens, so this pid can only be the first one's.
    const std::string first_pid = server_.WaitForCall();
    ASSERT_EQ(second.Open(server_.port(), server_.origin()), 101);
    LogIn(second);
    const std::string second_pid = server_.WaitForCall();
    EXPECT_EQ(NodeOfCall(fixture_->root(), first_pid), 1);
    EXPECT_EQ(NodeOfCall(fixture_->root(), second_pid), 2);
    // The page's files need no node.
    EXPECT_EQ(Get(server_.port(), "/").status, 200);
    WebSocketClient third;
    ASSERT_EQ(third.Open(server_.port(), server_.origin()), 101);
    // The handshake succeeds even on a full board, because the refusal is text on the caller's
    // screen. It comes without a login, as nothing has been sent.
    EXPECT_TRUE(third.WaitForText("All nodes are busy. Please call again later."));
    EXPECT_TRUE(third.WaitForClose());
    // A caller who closes his page frees his node for the next.
    first.Send(8, std::string("\x03\xe8", 2));
    // The payload 0x03 0xE8 is close code 1000, a normal end. The door answers with a close of its
    // own.
    EXPECT_TRUE(first.WaitForClose());
    // The fourth caller must not open before this: until the first call has ended, node 1 may
    // still be taken.
    EXPECT_TRUE(server_.WaitForEnd(first_pid));
    WebSocketClient fourth;
    ASSERT_EQ(fourth.Open(server_.port(), server_.origin()), 101);
    LogIn(fourth);
    // WaitForCall gives the calls one by one in the order they came, so the third has to be taken
    // out before the next line can get the fourth.
    server_.WaitForCall();  // the third, refused
    // The second caller still holds node 2, so the freed node 1 is the one left.
    EXPECT_EQ(NodeOfCall(fixture_->root(), server_.WaitForCall()), 1);
}

TEST_F(WebDoor, ADownloadIsAOneTimeLinkForItsCaller) {
    Start();
    WebSocketClient caller;
    ASSERT_EQ(caller.Open(server_.port(), server_.origin()), 101);
    LogIn(caller);
    caller.SendText("d");
    ASSERT_TRUE(caller.WaitForText("Your browser fetches TIDES.TXT now")) << caller.shown();
    ASSERT_TRUE(caller.WaitForText("Press Enter")) << caller.shown();
    // texts() holds the text messages, which are meant for the page's script, apart from the
    // screen output in shown().
    ASSERT_EQ(caller.texts().size(), 1u);
    const std::string &word = caller.texts()[0];
    ASSERT_EQ(word.rfind("download /download/", 0), 0u) << word;
    // "download " is nine characters, so the path begins with its slash.
    const std::string path = word.substr(9);
    EXPECT_NE(caller.shown().find(server_.origin() + path), std::string::npos) << caller.shown();

    // A request from another address is refused and does not use the link up: the caller's own
    // fetch after it still works.
    EXPECT_EQ(Get(server_.port(), path, "127.0.0.2").status, 404) << "another address";
    const HttpResponse file = Get(server_.port(), path);
    ASSERT_EQ(file.status, 200) << file.head;
    EXPECT_EQ(file.body, kFileText);
    EXPECT_EQ(file.Header("Content-Disposition"), "attachment; filename=\"TIDES.TXT\"");
    EXPECT_EQ(file.Header("Cache-Control"), "no-store");
    EXPECT_EQ(Get(server_.port(), path).status, 404) << "a second fetch";
    std::string guessed = path;
    // Changes one bit in the first character after "/download/", which gives a path of the right
    // form with a wrong word in it.
    guessed[std::string("/download/").size()] ^= 1;
    EXPECT_EQ(Get(server_.port(), guessed).status, 404);
    EXPECT_NE(harness::ReadWhole(fixture_->root() / "pexhost.log")
                  .find("Download TIDES.TXT fetched by 127.0.0.1"),
              std::string::npos);
}

TEST_F(WebDoor, TheCallsEndLeavesNoLinkBehind) {
    Start();
    WebSocketClient caller;
    ASSERT_EQ(caller.Open(server_.port(), server_.origin()), 101);
    LogIn(caller);
    const std::string pid = server_.WaitForCall();
    caller.SendText("d");
    ASSERT_TRUE(caller.WaitForText("Press Enter"));
    ASSERT_EQ(caller.texts().size(), 1u);
    // The link is taken but not fetched, so the 404 below comes from the end of the call and not
    // from an earlier use.
    const std::string path = caller.texts()[0].substr(9);
    caller.Hangup();
    // Waits until the call is really over; asked sooner, the door might still know the link.
    EXPECT_TRUE(server_.WaitForEnd(pid));
    EXPECT_EQ(Get(server_.port(), path).status, 404);
}

// An upload: a one-time ticket for its caller's address, within the board's limit; what came
// becomes a message through the post's questions.
TEST_F(WebDoor, AnUploadIsAOneTimeTicketWithinTheLimit) {
    Start();
    WebSocketClient caller;
    ASSERT_EQ(caller.Open(server_.port(), server_.origin()), 101);
    LogIn(caller);
    caller.SendText("u");
    ASSERT_TRUE(caller.WaitForText("Any key here gives up.")) << caller.shown();
    ASSERT_EQ(caller.texts().size(), 1u);
    const std::string &word = caller.texts()[0];
    ASSERT_EQ(word.rfind("upload /upload/", 0), 0u) << word;
    // The last word of the message is the board's limit, so the page can know it before it sends a
    // file.
    ASSERT_EQ(word.substr(word.rfind(' ')), " 2048") << word;
    // Takes what lies between "upload ", seven characters, and the last blank: "upload /upload/T
    // 2048" would give "/upload/T".
    const std::string too_large = word.substr(7, word.rfind(' ') - 7);
    EXPECT_EQ(Post(server_.port(), too_large, "x", "127.0.0.2").status, 404) << "another address";
    // 3000 bytes are over the limit of 2048. The refusal also ends this ticket, so the caller has
    // to start again from the menu.
    EXPECT_EQ(Post(server_.port(), too_large, std::string(3000, 'x')).status, 413);
    ASSERT_TRUE(caller.WaitForText("the file is larger than the 2048 bytes this board takes"))
        << caller.shown();
    ASSERT_TRUE(caller.WaitForText("Press Enter")) << caller.shown();
    caller.SendText("\r");
    ASSERT_TRUE(caller.WaitForText("Your choice: ")) << caller.shown();

    caller.SendText("u");
    ASSERT_TRUE(caller.WaitForText("Any key here gives up.")) << caller.shown();
    // The list grows over the whole call: the first ticket, the word that it ended, and now the
    // second ticket.
    ASSERT_EQ(caller.texts().size(), 3u) << "upload-end, and the second ticket";
    EXPECT_EQ(caller.texts()[1], "upload-end");
    const std::string path = caller.texts()[2].substr(7, caller.texts()[2].rfind(' ') - 7);
    // Five bytes would be within the limit, so the 404 is about the ticket and not the size.
    EXPECT_EQ(Post(server_.port(), too_large, "Hello").status, 404) << "the first ticket is used";
    const HttpResponse sent = Post(server_.port(), path, "Hello from a file.\n");
    ASSERT_EQ(sent.status, 200) << sent.head;
    EXPECT_EQ(Post(server_.port(), path, "Again").status, 404) << "a second sending";
    // The file becomes the message's text, so the questions go straight to the receiver, the
    // subject and the saving.
    ASSERT_TRUE(caller.WaitForText("To (Enter for All): ")) << caller.shown();
    caller.SendText("\r");
    ASSERT_TRUE(caller.WaitForText("Subject: ")) << caller.shown();
    caller.SendText("From the web\r");
    ASSERT_TRUE(caller.WaitForText("Save the message?")) << caller.shown();
    caller.SendText("y");
    ASSERT_TRUE(caller.WaitForText("Your choice: ")) << caller.shown();  // the menu again
    EXPECT_NE(harness::ReadWhole(fixture_->root() / "pexhost.log")
                  .find("Posted message 1 in area 1 from Ann Able to All"),
              std::string::npos);
    // The log shows only that the host meant to post; listing area 1 with a second command reads
    // the message back from the base.
    const std::string listed = harness::RunPexhost({"messages", "--system",
                                                    fixture_->root().string(), "1"})
                                   .output;
    EXPECT_NE(listed.find("Ann Able              All                   From the web"),
              std::string::npos)
        << listed;
}

}  // namespace
}  // namespace webtest
