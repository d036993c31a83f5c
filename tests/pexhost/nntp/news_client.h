// news_client.h - the tests' own newsreader end: one connection that speaks the reader
// protocol as its standard writes it, with nothing of the server's code.
//
// A response is a status line ("NNN text"); the codes that begin a data block (100, 101, 215,
// 220, 221, 222, 224, 225, 230, 231, and 211 after LISTGROUP) are followed by lines up to a
// line of a single dot, each dot-stuffed line given back without its extra dot.
//
//   NewsClient client;
//   ASSERT_TRUE(client.Connect(port));
//   EXPECT_EQ(client.greeting().code, 200);
//   const NewsReply list = client.Send("LIST");
//   EXPECT_EQ(list.code, 215);
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace nntp_test {

struct NewsReply {
    int code = 0;            // 0: no answer came (the connection ended or the time was up)
    std::string line;        // the status line without its CR LF
    std::vector<std::string> data;  // the data block's lines, when the code has one
    bool ended = false;      // the block ended with its dot
};

class NewsClient {
public:
    NewsClient() = default;
    ~NewsClient();
    NewsClient(const NewsClient &) = delete;
    NewsClient &operator=(const NewsClient &) = delete;

    // Connects to 127.0.0.1:port and reads the greeting; false when either fails.
    bool Connect(int port);
    const NewsReply &greeting() const { return greeting_; }

    // Sends a command line (CR LF added) and reads its answer.
    NewsReply Send(const std::string &command);
    // Sends bytes as they are.
    void SendRaw(const std::string &bytes);
    // Reads one answer to what was sent; `command` decides whether a 211 opens a block.
    NewsReply Read(const std::string &command = "");
    // AUTHINFO USER and PASS; true when the server accepted them (281).
    bool LogIn(const std::string &name, const std::string &password);
    // POST with an article of these lines (dot-stuffed here): the answer to the article.
    NewsReply Post(const std::vector<std::string> &lines);
    // Reads until the server closes the connection; false when the time is up first. What
    // came meanwhile is in last_seen().
    bool WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(30));
    const std::string &last_seen() const { return seen_; }
    void Close();

private:
    // One line (without CR LF); false when the connection ended or the time is up first.
    bool ReadLine(std::string *line, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string buffer_;
    std::string seen_;  // what WaitForClose read
    NewsReply greeting_;
};

// The code at the start of a status line.
int Code(const std::string &line);

}  // namespace nntp_test
