// full_disk_test.cpp - a disk that takes no more writes, full or read-only, as init, the sysop's
// commands, a caller and the server meet it: each says so in one line and leaves nothing half
// made. The disks are made in a mount namespace of the test's own (a small tmpfs filled up, a
// read-only bind mount); without one (no root) the tests skip.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder of the test's own, removed at its end.
class Scratch {
public:
    Scratch() {
        std::string name = (fs::temp_directory_path() / "full-disk-XXXXXX").string();
        path_ = mkdtemp(name.data()) != nullptr ? name : std::string();
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// A path in single quotes, for the shell.
std::string Quoted(const fs::path &path) {
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// Shell commands that mount a tmpfs of `size` on `where`.
std::string SmallDisk(const fs::path &where, const std::string &size) {
    return "mount -t tmpfs -o size=" + size + " tmpfs " + Quoted(where);
}

// Shell commands that fill the disk of `where` to its last byte.
std::string FillUp(const fs::path &where) {
    return "{ dd if=/dev/zero of=" + Quoted(where / "filler") + " bs=4k 2>/dev/null; true; }";
}

std::string Pexhost() { return Quoted(harness::PexhostBinary()); }

// A demo system in `root` (on the test's ordinary disk).
void MakeDemo(const fs::path &root) {
    const harness::CommandResult made = harness::RunPexhost({"init", root.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
}

TEST(FullDisk, InitSaysTheDiskIsFull) {
    Scratch scratch;
    bool available = false;
    const harness::CommandResult init = harness::RunPexhostOnMounts(
        SmallDisk(scratch.path(), "600k"), {"init", (scratch.path() / "system").string()},
        &available);
    if (!available) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(init.exit_code, 1) << init.output;
    EXPECT_NE(init.output.find("No space left on device"), std::string::npos) << init.output;
    EXPECT_EQ(init.output.find("Input/output error"), std::string::npos) << init.output;
}

// An area added on a full disk makes no base (not even half of one), so that the same add works
// once there is room again.
TEST(FullDisk, AnAreaAddedOnAFullDiskMakesNoHalfBase) {
    Scratch scratch;
    const fs::path disk = scratch.path(), root = disk / "system";
    const std::string add = " areas add --system " + Quoted(root) + " --name Boats";
    bool available = false;
    const harness::CommandResult second = harness::RunPexhostOnMounts(
        SmallDisk(disk, "8m") + " && " + Pexhost() + " init " + Quoted(root) +
            " --empty --sysop 'Mara Quill' --password-stdin >/dev/null && " + FillUp(disk) +
            " && { " + Pexhost() + add + "; echo \"first: $?\"; echo left:; ls " +
            Quoted(root / "msgbase") + "; rm " + Quoted(disk / "filler") + "; }",
        {"areas", "add", "--system", root.string(), "--name", "Boats"}, &available);
    if (!available) GTEST_SKIP() << "no mount namespace here";
    EXPECT_NE(second.output.find("No space left on device"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("first: 1"), std::string::npos) << second.output;
    const size_t left = second.output.find("left:");
    ASSERT_NE(left, std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("area3.", left), std::string::npos)
        << "nothing of the base is left\n" << second.output;
    EXPECT_EQ(second.exit_code, 0) << second.output;
    EXPECT_NE(second.output.find("area 3 added: Boats"), std::string::npos) << second.output;
}

// A caller whose node's work files cannot be written is told so, in the reader and at a reply,
// rather than shown an empty text or sent back to the list without a word.
TEST(FullDisk, ACallerIsToldThatTheBoardCannotWriteNow) {
    Scratch scratch;
    const fs::path root = scratch.path() / "system";
    MakeDemo(root);
    const fs::path work = root / "nodes" / "1" / "C";
    fs::create_directories(work);
    const fs::path keys = scratch.path() / "keys", screen = scratch.path() / "screen";
    // The order, message 1 read; then a reply (the subject kept) from the reader.
    std::ofstream(keys) << "enter enter snap enter \" \" enter snap enter \"q\"\n";
    bool available = false;
    const harness::CommandResult run = harness::RunPexhostOnMounts(
        SmallDisk(work, "16k") + " && " + FillUp(work),
        {"run", "--system", root.string(), "--keys", keys.string(), "--screen", screen.string(),
         "pellix", "1"},
        &available);
    if (!available) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string shown = harness::ReadWhole(screen);
    const std::string told =
        "The board cannot write now: No space left on device. Please tell the sysop.";
    const size_t reading = shown.find(told), reply = shown.find(told, reading + 1);
    EXPECT_NE(reading, std::string::npos) << shown;
    EXPECT_NE(reply, std::string::npos) << "the reply's draft\n" << shown;
    const std::string log = harness::ReadWhole(root / "pexhost.log");
    EXPECT_NE(log.find("MSGTMP cannot be written: No space left on device"), std::string::npos)
        << log;
    EXPECT_NE(log.find("MSGTEMP cannot be written: No space left on device"), std::string::npos)
        << log;
}

TEST(FullDisk, TheServerOnADiskThatTakesNoWritesDoesNotStart) {
    const struct {
        const char *what;
        bool read_only;  // else full
        const char *reason;
    } rows[] = {
        {"read-only", true, "Read-only file system"},
        {"full", false, "No space left on device"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Scratch scratch;
        const fs::path disk = scratch.path(), root = disk / "system";
        std::string mounts;
        if (row.read_only) {
            MakeDemo(root);
            mounts = "mount --bind " + Quoted(root) + " " + Quoted(root) +
                     " && mount -o remount,bind,ro " + Quoted(root);
        } else {
            mounts = SmallDisk(disk, "8m") + " && " + Pexhost() + " init " + Quoted(root) +
                     " >/dev/null && " + FillUp(disk);
        }
        bool available = false;
        const harness::CommandResult serve = harness::RunPexhostOnMounts(
            mounts, {"serve", "--system", root.string(), "--listen", "127.0.0.1:0"}, &available,
            30);
        if (!available) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(serve.exit_code, 1) << serve.output;
        EXPECT_NE(serve.output.find("pexhost serve: no call could be taken, so the server does "
                                    "not start: "),
                  std::string::npos)
            << serve.output;
        EXPECT_NE(serve.output.find(row.reason), std::string::npos) << serve.output;
        EXPECT_EQ(serve.output.find("listening on"), std::string::npos) << serve.output;
    }
}

// The statuses the server ends with when restarting cannot help (its port taken) are those the
// sample unit does not restart on.
TEST(FullDisk, ATakenPortEndsTheServerWithAStatusTheSampleUnitDoesNotRestart) {
    Scratch scratch;
    const fs::path root = scratch.path() / "system";
    MakeDemo(root);
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const harness::CommandResult serve = harness::RunPexhost(
        {"serve", "--system", root.string(), "--listen", "127.0.0.1:" + port});
    close(taken);
    EXPECT_NE(serve.exit_code, 0) << serve.output;
    const std::string unit =
        harness::ReadWhole(fs::path(PEX_DEMO_DIR).parent_path() / "docs/pexhost-serve.service");
    const size_t at = unit.find("\nRestartPreventExitStatus=");
    ASSERT_NE(at, std::string::npos) << unit;
    std::string statuses = unit.substr(at, unit.find('\n', at + 1) - at) + " ";
    statuses[statuses.find('=')] = ' ';
    const std::string status = std::to_string(serve.exit_code);
    EXPECT_NE(statuses.find(' ' + status + ' '), std::string::npos) << statuses;
    EXPECT_NE(unit.find("\nCapabilityBoundingSet=\n"), std::string::npos)
        << "the callers' processes get no capabilities";
}

}  // namespace
