// The system log written by many processes at once: every line whole, none torn or mixed with
// another, the long ones cut to the bound.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pexhost/config/system.h"
#include "pexhost/services/host.h"
#include "pexhost/session/trace.h"

namespace {

namespace fs = std::filesystem;

// Forks a set of processes that write numbered lines to one log file at the same time, then reads
// the file back and accounts for each line. LineText is the link between the two halves: a child
// writes its result, and the parent rebuilds the same text from the writer and line numbers it
// parses, so nothing has to be passed between processes. The parent reads the log after it has
// waited for all the children.
constexpr int kWriters = 12;
constexpr int kLinesEach = 400;

// The text of writer w's line i: its name, then a body whose length varies from a few bytes to
// twice the bound, so that short, long and cut lines meet.
std::string LineText(int w, int i) {
    const size_t body = (static_cast<size_t>(i) * 997 + static_cast<size_t>(w) * 131) %
                        (2 * services::kLongestLogLine);
    return "line " + std::to_string(w) + "." + std::to_string(i) + " " +
           std::string(body, static_cast<char>('a' + w));
}

TEST(SystemLog, ManyProcessesWriteWholeLines) {
    // mkdtemp writes the chosen name into this buffer, so it has to be a writable array.
    char pattern[] = "/tmp/pex-log-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    config::System system;
    system.log_file = root / "pexhost.log";
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = fork();
        if (child == 0) {
            std::string who = "w";
            who += std::to_string(w);
            for (int i = 0; i < kLinesEach; ++i) {
                services::WriteLogLine(system, who, LineText(w, i), 0);
            }
            // _exit skips the exit handlers and stdio buffers inherited from the test process,
            // which would otherwise run or be flushed once per child.
            _exit(0);
        }
        writers.push_back(child);
    }
    for (pid_t child : writers) waitpid(child, nullptr, 0);

    std::ifstream in(system.log_file, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const std::regex whole(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[w(\d+)\] line (\d+)\.(\d+) ([a-z]*)( \[cut\])?)");
    std::set<std::pair<int, int>> seen;
    size_t start = 0, cut = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        // The bound includes the line end, which substr left out.
        EXPECT_LE(line.size() + 1, services::kLongestLogLine);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, whole)) << "a torn or mixed line: " << line;
        const int w = std::stoi(parts[1]);
        const int i = std::stoi(parts[3]);
        EXPECT_EQ(std::stoi(parts[2]), w) << line;
        const std::string expected = LineText(w, i);
        const std::string body = parts[4];
        EXPECT_EQ(body.find_first_not_of(static_cast<char>('a' + w)), std::string::npos)
            << "another writer's bytes inside: " << line;
        // The first "] " closes the writer's name, as the time before it has no bracket.
        std::string text = line.substr(line.find("] ") + 2);
        if (parts[5].matched) {
            ++cut;
            // With the cut mark taken off, what remains must be a true prefix of the full text,
            // and shorter than it.
            text.resize(text.size() - session::kLogTextCut.size());
            EXPECT_LT(text.size(), expected.size()) << line;
            EXPECT_EQ(expected.compare(0, text.size(), text), 0) << line;
        } else {
            EXPECT_EQ(text, expected);
        }
        EXPECT_TRUE(seen.insert({w, i}).second) << "twice: " << line;
    }
    // After the loop, start is just past the last line end, so an unfinished tail would leave it
    // short of the size.
    EXPECT_EQ(start, log.size()) << "the log ends in a line end";
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLinesEach)) << "lines lost";
    EXPECT_GT(cut, 0u);
    fs::remove_all(root);
}

}  // namespace
