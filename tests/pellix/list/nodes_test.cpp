// nodes_test.cpp - two callers on two nodes export their tagged messages at the same time, each
// at a console of his own (a pseudo terminal): neither sees the other's tag list, export file or
// download, although the export file has the same name on every node (each node has a drive C:
// of its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/child.h"
#include "tests/harness/lister_system.h"

namespace lister_test {
namespace {

namespace fs = std::filesystem;

constexpr const char *kTagText = "** Tagged **";
constexpr const char *kDownloadTold = "The file is now ";

// The host path the download named ("The file is now PATH" and a line end).
std::string DownloadedTo(const std::string &seen) {
    const size_t at = seen.rfind(kDownloadTold);
    if (at == std::string::npos) return "";
    const size_t start = at + std::string(kDownloadTold).size();
    return seen.substr(start, seen.find_first_of("\r\n", start) - start);
}

struct Node {
    int number;
    const char *caller;
    const char *subject;  // the subject of the private message he tags
};

TEST(ListerNodes, TwoNodesExportingAtOnceNeverSeeEachOthersFiles) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.Resource("TAG.INI", std::string(kTagText) + "\n47\n");
    system.AddCaller({.name = "Ann Able"});
    system.AddCaller({.name = "Bob Bee"});
    const Node nodes[2] = {{1, "Ann Able", "For Ann only"}, {2, "Bob Bee", "For Bob only"}};
    for (const Node &node : nodes) {
        system.Post(1, {.from = kSysop, .to = node.caller, .subject = node.subject,
                        .is_private = true, .text = std::string(node.subject) + "\n"});
    }
    harness::Child consoles[2];
    for (int i = 0; i < 2; ++i) {
        consoles[i].StartOnTerminal({"run", "--system", system.fixture().root().string(),
                                     "--node", std::to_string(nodes[i].number), "--user",
                                     nodes[i].caller, "pellix", "1"},
                                    {});
        ASSERT_TRUE(consoles[i].WaitFor("Ascending")) << consoles[i].seen();
        consoles[i].Type("\r");
        ASSERT_TRUE(consoles[i].WaitFor(nodes[i].subject)) << consoles[i].seen();
    }
    // Both tag their own message, then both export; node 1 is still in its download (waiting
    // for Enter, its file written) while node 2 writes and offers its own.
    for (harness::Child &console : consoles) {
        console.Type(" ");
        ASSERT_TRUE(console.WaitFor(kTagText)) << console.seen();
    }
    std::string downloads[2];
    for (int i = 0; i < 2; ++i) {
        consoles[i].Type("l");
        ASSERT_TRUE(consoles[i].WaitFor("Press Enter")) << consoles[i].seen();
        downloads[i] = DownloadedTo(consoles[i].seen());
    }
    EXPECT_NE(downloads[0], downloads[1]);
    for (int i = 0; i < 2; ++i) {
        const std::string own = std::string(nodes[i].subject) + "\r\n";
        const std::string other = nodes[1 - i].subject;
        const std::string exported =
            system.fixture().ReadFile("C:\\TAGMAILS.TXT", nodes[i].number);
        const std::string received = harness::ReadWhole(downloads[i]);
        EXPECT_NE(exported.find(own), std::string::npos) << exported;
        EXPECT_EQ(exported.find(other), std::string::npos) << exported;
        EXPECT_EQ(received, exported) << downloads[i];
        EXPECT_EQ(system.fixture().ReadFile("D:\\PB\\PEX\\PELLIX\\TAG" +
                                            std::to_string(nodes[i].number) + ".LST"),
                  "1\r\n" + std::to_string(i + 1) + "\r\n");
    }
    for (harness::Child &console : consoles) {
        console.Type("\rq");
        EXPECT_EQ(console.Finish(), 0) << console.seen();
    }
}

}  // namespace
}  // namespace lister_test
