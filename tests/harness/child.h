// child.h - pexhost as a child process on a pseudo terminal (the local console) or on one end of
// a socket pair (a caller's line), for the tests of what only a real terminal or line shows.
//
// Output is read byte by byte until an awaited text has appeared, so a test waits for what the
// caller sees rather than for time to pass. The child is killed when the object goes.
//
//   harness::Child console;
//   console.StartOnTerminal({"run", "--system", root, "pellix"}, {});
//   ASSERT_TRUE(console.WaitFor("Press Enter")) << console.seen();
//   console.Type("\r");
//   EXPECT_EQ(console.Finish(), 0);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace harness {

class Child {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    Child() = default;
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // pexhost ARGS on a pseudo terminal of 80 x 24, with more environment (TZ is UTC).
    void StartOnTerminal(const std::vector<std::string> &arguments,
                         const Environment &environment);
    // pexhost ARGS with stdin and stdout on one end of a socket pair; the other end is ours.
    void StartOnLine(const std::vector<std::string> &arguments, const Environment &environment);

    // Writes the bytes to the child's terminal or line; false when they could not all go.
    bool Type(const std::string &bytes);
    // Reads until text has appeared in what the child wrote; false at the limit or its end.
    bool WaitFor(const std::string &text,
                 std::chrono::seconds limit = std::chrono::seconds(30));
    // The same until text has appeared `times` times in all (a screen drawn again).
    bool WaitForTimes(const std::string &text, int times,
                      std::chrono::seconds limit = std::chrono::seconds(30));
    // Closes our end: a caller's line hangs up, a terminal goes away.
    void Hangup();
    // The exit status (128 + signal when killed); -1 when it did not end in time. Output is
    // drained meanwhile.
    int Finish(std::chrono::seconds limit = std::chrono::seconds(60));

    int fd() const { return fd_; }
    // Everything read so far.
    const std::string &seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string seen_;
};

}  // namespace harness
