// peer_test.cpp - the board's tosser and scanner beside Debian's crashmail (its arm64 build,
// set up by the message base's peer.sh): packets that crashwrite makes are tossed and read back
// field by field; what the board's scan sends is tossed by crashmail into JAM bases that read
// back the same. Skipped where the other tosser cannot be had. Label "slow".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "pexhost/archive/archive.h"
#include "tests/pexhost/ftn/board.h"

namespace ftn_test {
namespace {

// Exchanges real packets between pexhost and another FidoNet tosser, in both directions. The other
// side is driven through a script whose path and cache folder are set by the build; Peer runs it
// and PEER_OR_SKIP turns its exit code into a skip, a failure or nothing. The first test has the
// script write packets into a board's inbound and tosses them; the second posts and scans on the
// board, gathers the packets and has the script toss them into bases that Read opens. "setup"
// comes before any other script command.
const std::string kPeer = PEX_INTEROP_SCRIPT;
const std::string kCache = PEX_INTEROP_CACHE;

// The arguments go to the shell as they are, without quoting, so the paths in them must not hold
// spaces. A script that did not exit normally gives -1.
int Peer(const std::string &arguments) {
    const int status = std::system((kPeer + " " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// This is a macro because GTEST_SKIP and ASSERT_EQ return from the function they stand in, so it
// has to expand in the test body itself. Exit code 77 means the other tosser cannot be had; any
// other code but 0 fails the test.
#define PEER_OR_SKIP(arguments)                                                          \
    do {                                                                                 \
        const std::string words_ = (arguments);                                          \
        const int rc_ = Peer(words_);                                                    \
        if (rc_ == 77) GTEST_SKIP() << "the other FidoNet tosser is not available here"; \
        ASSERT_EQ(rc_, 0) << "peer.sh " << words_;                                       \
    } while (0)

// Does the work of Board::Messages for a base at any path, as the other tosser's bases lie outside
// the board's own msgbase folder. A base that does not open gives an empty list, which the size
// checks then report.
std::vector<Stored> Read(const fs::path &base) {
    std::vector<Stored> out;
    msgbase::Base b;
    if (msgbase::Open(base.string(), msgbase::Mode::Read, &b) != msgbase::Status::Ok) return out;
    msgbase::Message m;
    for (msgbase::Status s = msgbase::First(b, 1, 1, &m); s == msgbase::Status::Ok;
         s = msgbase::Next(b, m.number, 1, &m)) {
        Stored stored{m, {}, {}};
        msgbase::ReadSubfields(b, m, &stored.subfields);
        msgbase::ReadText(b, m, &stored.text);
        out.push_back(std::move(stored));
    }
    return out;
}

TEST(Peer, PacketsTheOtherTossersWriterMakesAreTossedFieldByField) {
    Board board;
    PEER_OR_SKIP("setup " + kCache);
    PEER_OR_SKIP("write " + kCache + " " + board.Inbound().string());
    const harness::CommandResult toss = board.Pexhost({"ftn", "toss"});
    ASSERT_EQ(toss.exit_code, 0) << toss.output;
    const std::vector<Stored> echo = board.Messages(kTestEcho);
    ASSERT_EQ(echo.size(), 1u) << toss.output;
    EXPECT_EQ(echo[0].header.from, "Alice Carter");
    EXPECT_EQ(echo[0].header.to, "All");
    EXPECT_EQ(echo[0].header.subject, "Nodelist update");
    EXPECT_EQ(msgbase::FormatAddress(echo[0].header.orig), "2:250/2");
    // Only the address part is compared, because the serial after it is chosen by the program that
    // wrote the packet.
    EXPECT_TRUE(echo[0].header.msgid.starts_with("2:250/2")) << echo[0].header.msgid;
    // 34 bytes cover the first line, the empty line and the next line: 7 + 1 + 1 + 24 + 1.
    EXPECT_EQ(echo[0].text.substr(0, 34), "Hi all,\r\rthe new node list is up.\r");
    EXPECT_NE(echo[0].text.find(" * Origin: Carter's Corner (2:250/2.0)\r"), std::string::npos)
        << echo[0].text;
    // The AREA line only steers the message to its area and must not be stored with the text.
    EXPECT_EQ(echo[0].text.find("AREA:"), std::string::npos);
    const std::vector<Stored> netmail = board.Messages(kNetmail);
    ASSERT_EQ(netmail.size(), 1u) << toss.output;
    EXPECT_EQ(netmail[0].header.to, "Sam Sysop");
    // The fixed message header has room for net and node but none for a point, so the .7 has to
    // come from elsewhere in the packet.
    EXPECT_EQ(msgbase::FormatAddress(netmail[0].header.orig), "2:250/2.7");
    EXPECT_EQ(msgbase::FormatAddress(netmail[0].header.dest), "2:250/1");
    EXPECT_EQ(netmail[0].text.substr(0, 23), "Dear sysop,\r\rplease rai");
    EXPECT_TRUE(fs::is_empty(board.Inbound()));
}

TEST(Peer, WhatTheBoardScansOutIsTossedByTheOtherTosser) {
    // The addresses are swapped against the defaults: the board now plays 2:250/2, and its uplink
    // 2:250/1 is the other tosser.
    Board board("2:250/2", "2:250/1");
    PEER_OR_SKIP("setup " + kCache);
    ASSERT_EQ(board.Pexhost({"post", "--area", "1", "--from", "Sam Sysop", "--to", "All",
                             "--subject", "From the board"},
                            "Hello from the board.\nSecond line.\n")
                  .exit_code,
              0);
    // Netmail goes to one system, so unlike the echomail above it needs an address.
    ASSERT_EQ(board.Pexhost({"post", "--area", "3", "--from", "Sam Sysop", "--to", "Lab Sysop",
                             "--subject", "A netmail", "--to-address", "2:250/1"},
                            "To the other board.\n")
                  .exit_code,
              0);
    const harness::CommandResult scan = board.Pexhost({"ftn", "scan"});
    ASSERT_EQ(scan.exit_code, 0) << scan.output;
    // The packets the flow file names, bundles unpacked, into one folder for the other tosser.
    const fs::path packets = board.root() / "for-peer";
    fs::create_directories(packets);
    int n = 0;
    // Packets may lie in the outbound loose or inside zip bundles, so both are gathered. A file
    // that is neither is passed over.
    for (const auto &entry : fs::directory_iterator(board.Outbound())) {
        const fs::path file = entry.path();
        if (file.extension() == ".pkt") fs::copy_file(file, packets / file.filename());
        if (archive::KindOfFile(file) != archive::Kind::Zip) continue;
        // The counter gives each bundle its own folder, so members of the same name in two bundles
        // cannot meet here.
        const fs::path dir = board.root() / ("unzipped" + std::to_string(++n));
        fs::create_directories(dir);
        std::vector<std::string> names;
        std::string error;
        ASSERT_TRUE(archive::UnpackZip(file, dir, {}, &names, &error)) << error;
        // copy_file throws when the target exists, so two packets of one name stop the test
        // instead of one replacing the other.
        for (const std::string &name : names) fs::copy_file(dir / name, packets / name);
    }
    // One echomail and one netmail were posted, and each is expected in a packet of its own.
    ASSERT_EQ(FilesEndingIn(packets, ".pkt").size(), 2u);
    const fs::path work = board.root() / "peer";
    PEER_OR_SKIP("tossdir " + kCache + " " + work.string() + " " + packets.string());
    const std::vector<Stored> echo = Read(work / "msgbase" / "test_echo");
    ASSERT_EQ(echo.size(), 1u) << harness::ReadWhole(work / "log" / "toss.out");
    EXPECT_EQ(echo[0].header.from, "Sam Sysop");
    EXPECT_EQ(echo[0].header.subject, "From the board");
    // The MSGID must be the one in the board's own copy, so the scan may not send out a different
    // one.
    EXPECT_EQ(echo[0].header.msgid, board.Messages(kTestEcho)[0].header.msgid);
    // The text was posted with LF line ends and arrives with CR: 22 bytes for the first line and
    // 13 for the second.
    EXPECT_EQ(echo[0].text.substr(0, 35), "Hello from the board.\rSecond line.\r");
    EXPECT_NE(echo[0].text.find(" * Origin: The Test Board (2:250/2)"), std::string::npos);
    const std::vector<Stored> netmail = Read(work / "msgbase" / "netmail");
    ASSERT_EQ(netmail.size(), 1u);
    EXPECT_EQ(netmail[0].header.to, "Lab Sysop");
    EXPECT_EQ(msgbase::FormatAddress(netmail[0].header.dest), "2:250/1");
    EXPECT_EQ(msgbase::FormatAddress(netmail[0].header.orig), "2:250/2");
}

} // namespace
} // namespace ftn_test
