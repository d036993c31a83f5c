// external.cpp - archives of other kinds unpacked by the sysop's command (archive.h): run
// without a shell on a link under a fixed name, in the folder it fills, for a bounded time;
// what it left is then held to the same rules as a zip file's members.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pexhost/archive/internal.h"

extern char **environ;

namespace archive {

namespace {

namespace fs = std::filesystem;

constexpr const char *kArchiveWord = "%a";

// The archive under the fixed name: a hard link, else a copy (another file system).
bool LinkArchive(const fs::path &archive, const fs::path &link, std::string *error) {
    std::error_code failure;
    fs::remove(link, failure);
    if (::link(archive.c_str(), link.c_str()) == 0) return true;
    if (fs::copy_file(archive, link, failure)) return true;
    *error = "cannot place the archive for unpacking: " + failure.message();
    return false;
}

// Waits for the child at most `seconds`; kills it after that. Its wait status, or -1.
int WaitBounded(pid_t pid, int seconds) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd one{pidfd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&one, 1, seconds * 1000);
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        if (ready == 0) ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Runs the words in `dir` with standard input from /dev/null and its output into `output`.
bool Run(const std::vector<std::string> &words, const fs::path &dir, const fs::path &output,
         int seconds, std::string *error) {
    std::vector<char *> argv;
    for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        *error = "the unpacker '" + words[0] + "' cannot be run: " + std::strerror(failed);
        return false;
    }
    const int status = WaitBounded(pid, seconds);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (status >= 0 && WIFEXITED(status))
        *error = "the unpacker '" + words[0] + "' ended with status " +
                 std::to_string(WEXITSTATUS(status));
    else
        *error = "the unpacker '" + words[0] + "' did not finish (stopped after " +
                 std::to_string(seconds) + " s or by a signal)";
    return false;
}

// What the unpacker left in dir, held to the members' rules.
bool CheckUnpacked(const fs::path &dir, const Limits &limits, std::vector<std::string> *names,
                   std::string *error) {
    std::vector<std::string> found;
    std::error_code failure;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir, failure)) {
        found.push_back(entry.path().filename().string());
        if (found.size() > limits.members) {
            *error = "it holds more than " + std::to_string(limits.members) + " members";
            return false;
        }
    }
    if (failure) {
        *error = "what it unpacked cannot be read: " + failure.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    NameSet seen;
    uint64_t total = 0;
    for (const std::string &name : found) {
        if (!TakeName(name, &seen, error)) return false;
        const fs::file_status status = fs::symlink_status(dir / name, failure);
        if (failure || !fs::is_regular_file(status)) {
            *error = "member '" + name + "' is no plain file";
            return false;
        }
        const uint64_t bytes = fs::file_size(dir / name, failure);
        if (failure || bytes > limits.member_bytes || total + bytes > limits.total_bytes) {
            *error = BoundText(name, bytes, total, limits);
            return false;
        }
        total += bytes;
    }
    *names = std::move(found);
    return true;
}

} // namespace

bool UnpackWith(const std::vector<std::string> &command, const fs::path &archive,
                const fs::path &link, const fs::path &dir, const Limits &limits,
                int timeout_seconds, std::vector<std::string> *names, std::string *error) {
    names->clear();
    if (command.empty()) {
        *error = "no unpacker is named for it";
        return false;
    }
    if (!LinkArchive(archive, link, error)) return false;
    const fs::path absolute = fs::absolute(link);
    std::vector<std::string> words;
    for (const std::string &word : command)
        words.push_back(word == kArchiveWord ? absolute.string() : word);
    fs::path output = link;
    output += ".out";
    const bool ran = Run(words, dir, output, timeout_seconds, error);
    std::error_code failure;
    fs::remove(link, failure);
    fs::remove(output, failure);
    return ran && CheckUnpacked(dir, limits, names, error);
}

} // namespace archive
