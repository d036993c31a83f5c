// scan_test.cpp - `pexhost ftn scan`: what callers posted leaves in binkd's outbound, read back
// by the message base tests' own packet reader (not the board's): echomail with its SEEN-BY
// and PATH in a zip bundle named in a flow file, netmail routed, marks kept, busy nodes and
// areas without an uplink waiting; the scan after a post; a copy coming back taken for a
// duplicate; the uplink commands and binkd.conf.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "pexhost/archive/archive.h"
#include "tests/pexhost/ftn/board.h"
#include "tests/harness/fidonet_packet.h"

namespace ftn_test {
namespace {

// Runs the board's own post command and hands it the one-line body, which comes back as the first
// text line of the sent message. The ASSERT leaves only this helper: the calling test is marked as
// failed but goes on, so a later check may fail merely because its post never got in.
void Post(Board &board, int area, const std::string &subject,
          const std::vector<std::string> &more = {}) {
    std::vector<std::string> words = {"post", "--area", std::to_string(area), "--from",
                                      "Sam Sysop", "--to", "All", "--subject", subject};
    // Extra options go after the fixed ones, so the netmail test can add --to-address while --to
    // stays "All".
    words.insert(words.end(), more.begin(), more.end());
    const harness::CommandResult post = board.Pexhost(words, "Hello from the board.\n");
    ASSERT_EQ(post.exit_code, 0) << post.output;
}

// EXPECT is used since an ASSERT needs a void function, and this one must give back the output for
// the tests to search.
std::string Scan(Board &board) {
    const harness::CommandResult scan = board.Pexhost({"ftn", "scan"});
    EXPECT_EQ(scan.exit_code, 0) << scan.output;
    return scan.output;
}

// The lines of a flow file, and the packets of the files it names (bundles unpacked).
struct Sent {
    // Holds each line as read, also those that name no file for deletion, so its size shows
    // whether anything unexpected was written.
    std::vector<std::string> flow;
    std::vector<packet::Packet> packets;
};

// A flow file that isn't there opens as a failed stream and gives an empty Sent, so callers check
// the sizes before they index.
Sent ReadFlow(const fs::path &flow) {
    Sent sent;
    std::ifstream in(flow);
    for (std::string line; std::getline(in, line);) {
        sent.flow.push_back(line);
        // In a flow file a leading '^' tells the mailer to delete the file once it is sent. Lines
        // without it are recorded above, but the files they name are not opened.
        if (line.empty() || line[0] != '^') continue;
        const fs::path file = line.substr(1);
        std::vector<fs::path> packets = {file};
        // Whatever isn't a .pkt is taken to be a zip bundle, as a bundle's extension isn't one
        // fixed word that could be tested for.
        if (file.extension() != ".pkt") {
            // The directory carries the bundle's whole file name, so the contents of two bundles
            // named in one flow file can't overwrite each other.
            const fs::path dir = file.parent_path() / ("unzipped-" + file.filename().string());
            fs::create_directories(dir);
            std::vector<std::string> names;
            std::string error;
            EXPECT_TRUE(archive::UnpackZip(file, dir, {}, &names, &error)) << error;
            packets.clear();
            for (const std::string &name : names) packets.push_back(dir / name);
        }
        for (const fs::path &p : packets) {
            packet::Packet decoded;
            std::string error;
            // A packet that can't be decoded fails the test here but is still added below, so the
            // number of packets stays the number of files read.
            EXPECT_TRUE(packet::Decode(harness::ReadWhole(p), &decoded, &error)) << p << error;
            sent.packets.push_back(decoded);
        }
    }
    return sent;
}

// Compares whole lines, so a SEEN-BY line with one node too many doesn't count as found.
bool Has(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Scan, AnEchomailLeavesInABundleWithSeenByAndPath) {
    Board board;
    Post(board, kTestEcho, "From the board");
    const std::string out = Scan(board);
    // The name is net and node of the uplink, four hex digits each: net 250 is 00fa and node 2 is
    // 0002.
    const fs::path flow = board.Outbound() / "00fa0002.flo";
    ASSERT_TRUE(fs::exists(flow)) << out;
    const Sent sent = ReadFlow(flow);
    ASSERT_EQ(sent.flow.size(), 1u);
    // rfind with position 0 can only match at the start, so this is a "begins with" test. The
    // bundle's name fits own address less the uplink's in sixteen bits: 250 - 250 is 0000 and 1 -
    // 2 is ffff. The comparison ends at the dot, so any extension passes.
    EXPECT_EQ(sent.flow[0].rfind("^" + (board.Outbound() / "0000ffff.").string(), 0), 0u)
        << sent.flow[0] << ": a bundle, to be deleted once sent";
    ASSERT_EQ(sent.packets.size(), 1u);
    const packet::Packet &p = sent.packets[0];
    // The password field is 8 bytes and has no NUL when all are used, so strnlen stops at 8.
    EXPECT_EQ(std::string(p.header.password, strnlen(p.header.password, 8)), kPassword);
    EXPECT_EQ(p.header.orig_net, 250);
    EXPECT_EQ(p.header.orig_node, 1);
    EXPECT_EQ(p.header.dest_node, 2);
    EXPECT_EQ(p.header.qm_orig_zone, 2);
    ASSERT_EQ(p.messages.size(), 1u);
    const packet::Message &m = p.messages[0];
    EXPECT_EQ(m.area, "TEST.ECHO");
    EXPECT_EQ(m.from, "Sam Sysop");
    EXPECT_EQ(m.subject, "From the board");
    EXPECT_EQ(m.fixed.orig_node, 1);
    EXPECT_EQ(m.fixed.dest_node, 2);
    // The reader lists PATH among the kludges, while SEEN-BY, a plain line in the message, appears
    // among the text lines below. The indexes that follow fix the order as well as the contents.
    EXPECT_EQ(m.kludges.size(), 5u) << ::testing::PrintToString(m.kludges);
    EXPECT_TRUE(m.kludges[0].starts_with("MSGID: 2:250/1 ")) << m.kludges[0];
    EXPECT_EQ(m.kludges[1], "PID: pexhost");
    EXPECT_EQ(m.kludges[2], "CHRS: CP437 2");
    EXPECT_TRUE(m.kludges[3].starts_with("TZUTC: "));
    EXPECT_EQ(m.kludges[4], "PATH: 250/1");
    // In a SEEN-BY line a node without a net takes the net before it, so "250/1 2" stands for
    // 250/1 and 250/2: the board and its uplink.
    EXPECT_EQ(m.lines, (std::vector<std::string>{"Hello from the board.", "--- pexhost",
                                                 " * Origin: The Test Board (2:250/1)",
                                                 "SEEN-BY: 250/1 2"}));
    const std::vector<Stored> area = board.Messages(kTestEcho);
    EXPECT_NE(area[0].header.attributes & jam::kSent, 0u) << "marked sent";
    EXPECT_NE(out.find("scan: 1 echomail for 2:250/2 in 0000ffff."), std::string::npos) << out;
    // This second scan runs over the same base. The sent mark checked above is what has to keep
    // the message from going out again.
    EXPECT_NE(Scan(board).find("0 messages sent"), std::string::npos) << "sent once";
}

// Echomail that came from the network already has SEEN-BY and PATH: a reply the board writes
// is sent with its own; tossed mail itself is never sent back.
TEST(Scan, TossedMailStaysAndALocalMessageGetsTheBoardAndItsUplinksInSeenBy) {
    // The uplink lies in another net than the board, so the SEEN-BY line has to spell out two
    // nets.
    Board board("2:250/1", "2:251/5");
    TestPacket p{.orig_net = 251, .orig_node = 5, .messages = {Echo("00000001", "tossed")}};
    // The origin is set in the message as well as in the packet header: the header is what the
    // tosser matches with its uplinks, and the message has address fields of its own.
    p.messages[0].orig_net = 251;
    p.messages[0].orig_node = 5;
    board.Put("1.pkt", PacketBytes(p));
    // Tossing comes before posting, so the area holds one message from the network and one local
    // one when the scan reads it.
    ASSERT_EQ(board.Pexhost({"ftn", "toss"}).exit_code, 0);
    Post(board, kTestEcho, "Local one");
    Scan(board);
    // Net 251 is 00fb and node 5 is 0005.
    const Sent sent = ReadFlow(board.Outbound() / "00fb0005.flo");
    ASSERT_EQ(sent.packets.size(), 1u);
    ASSERT_EQ(sent.packets[0].messages.size(), 1u) << "the tossed message is not sent back";
    // Here the second node needs its net written, 251/5, as it differs from the 250 before it;
    // compare "250/1 2", where the net is shared.
    EXPECT_TRUE(Has(sent.packets[0].messages[0].lines, "SEEN-BY: 250/1 251/5"));
}

TEST(Scan, NetmailIsRoutedToItsDestinationsUplinkOrDirect) {
    struct Case {
        const char *name;
        // The address the netmail is written to, and the further setting lines given to the board.
        std::string to, more_ftn;
        std::vector<std::string> options;
        const char *flow; // where the packet is named
        uint16_t packet_dest_node;
    };
    // The flow file names the node the packet is handed to, not the reader's. Mail to 2:250/9 goes
    // into 00fa0002.flo by way of the uplink, but into 00fa0009.flo when sent direct. Another zone
    // has its own directory beside the outbound, with the zone in hex as its extension: 3:640/7
    // gives outbound.003 and 02800007, since 640 is 0x280.
    const Case cases[] = {
        {"to the uplink itself", "2:250/2", "", {}, "00fa0002.flo", 2},
        {"routed through the uplink", "2:250/9", "", {}, "00fa0002.flo", 2},
        {"another zone through the uplink", "3:640/7", "", {}, "00fa0002.flo", 2},
        {"direct by the setting", "2:250/9", "direct_netmail = yes\n", {}, "00fa0009.flo", 9},
        {"direct to another zone", "3:640/7", "direct_netmail = yes\n", {},
         "../outbound.003/02800007.flo", 7},
    };
    for (const Case &c : cases) {
        // Each case has a fresh board, so a flow file from the case before can't satisfy the
        // check.
        Board board("2:250/1", "2:250/2", c.more_ftn);
        std::vector<std::string> options = {"--to-address", c.to};
        Post(board, kNetmail, "To " + c.to, options);
        const std::string out = Scan(board);
        // Takes the ".." out of the path as text. Left in, the lookup would go through the
        // outbound directory itself and fail if that didn't exist.
        const fs::path flow = (board.Outbound() / c.flow).lexically_normal();
        ASSERT_TRUE(fs::exists(flow)) << c.name << "\n" << out;
        const Sent sent = ReadFlow(flow);
        ASSERT_EQ(sent.packets.size(), 1u) << c.name;
        EXPECT_TRUE(sent.flow[0].ends_with(".pkt")) << "netmail is never bundled";
        const packet::Packet &p = sent.packets[0];
        EXPECT_EQ(p.header.dest_node, c.packet_dest_node) << c.name;
        // A destination node of 2 stands for "handed to the uplink". A packet sent direct to
        // another node must have an empty password field.
        EXPECT_EQ(std::string(p.header.password, strnlen(p.header.password, 8)),
                  c.packet_dest_node == 2 ? kPassword : "")
            << c.name << ": the password is the uplink's only";
        const packet::Message &m = p.messages.at(0);
        EXPECT_TRUE(m.area.empty());
        msgbase::Address to;
        ASSERT_TRUE(msgbase::ParseAddress(c.to, &to));
        // Routing changes the packet's destination only. For 2:250/9 through the uplink the packet
        // header says node 2, while the message still says node 9.
        EXPECT_EQ(m.fixed.dest_node, to.node) << c.name;
        // INTL gives the destination first and the origin second, both with their zones, which the
        // message's net and node fields don't hold.
        EXPECT_EQ(m.kludges[0], "INTL " + c.to + " 2:250/1") << c.name;
        EXPECT_NE(m.fixed.attribute & 1, 0) << "private";
        // The Via line must be the last kludge. It is compared up to the '@' only; what comes
        // after that is left open.
        EXPECT_TRUE(m.kludges.back().starts_with("Via 2:250/1 @")) << m.kludges.back();
    }
}

// Two reasons to wait are set up together, and then only one is taken away, so the second scan
// must send one message and leave the other.
TEST(Scan, MailWithoutAnUplinkOrForABusyNodeWaitsForTheNextScan) {
    Board board;
    Post(board, kOtherEcho, "Nobody carries this");
    Post(board, kTestEcho, "Busy uplink");
    // No scan has run on this board yet. The stream below doesn't create directories, so without
    // this the flag could silently fail to be written.
    fs::create_directories(board.Outbound());
    // The process named in the flag is the test itself, which is alive during the scan.
    std::ofstream(board.Outbound() / "00fa0002.bsy") << getpid() << "\n";
    std::string out = Scan(board);
    EXPECT_NE(out.find("2:250/2 is busy"), std::string::npos) << out;
    EXPECT_NE(out.find("area 2 (OTHER.ECHO): no uplink carries it"), std::string::npos) << out;
    EXPECT_NE(out.find("0 messages sent"), std::string::npos) << out;
    // One message waits for an uplink to carry its area, the other for the busy node.
    EXPECT_NE(out.find("2 wait"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(board.Outbound() / "00fa0002.flo"));
    // Mail that was held back must not be marked sent, or the next scan would pass over it.
    EXPECT_EQ(board.Messages(kTestEcho)[0].header.attributes & jam::kSent, 0u);
    fs::remove(board.Outbound() / "00fa0002.bsy");
    out = Scan(board);
    // Only the message for 2:250/2 goes out now; nothing has changed for OTHER.ECHO.
    EXPECT_NE(out.find("1 message sent"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(board.Outbound() / "00fa0002.flo"));
    EXPECT_FALSE(fs::exists(board.Outbound() / "00fa0002.bsy")) << "the scan gives its flag back";
}

// With "pack = none" the flow line names the .pkt itself, and ReadFlow decodes it without
// unpacking anything.
TEST(Scan, WithoutBundlingTheEchomailPacketIsNamedInTheFlowFile) {
    Board board("2:250/1", "2:250/2", "pack = none\n");
    Post(board, kTestEcho, "Plain packet");
    Scan(board);
    const Sent sent = ReadFlow(board.Outbound() / "00fa0002.flo");
    ASSERT_EQ(sent.flow.size(), 1u);
    EXPECT_TRUE(sent.flow[0].ends_with(".pkt"));
    ASSERT_EQ(sent.packets.size(), 1u);
    EXPECT_EQ(sent.packets[0].messages.at(0).subject, "Plain packet");
}

TEST(Scan, APostRunsTheScanWhenTheSettingSaysSo) {
    // Scan() isn't called in this test, so a flow file can only come from a scan run by the post
    // command.
    Board board("2:250/1", "2:250/2", "scan_after_post = yes\n");
    // The local post comes first and must leave no flow file; the one found further down is then
    // due to the second post.
    Post(board, kLocal, "Local only");
    EXPECT_FALSE(fs::exists(board.Outbound() / "00fa0002.flo"));
    Post(board, kTestEcho, "Sent at once");
    // The log is shown on failure, as Post doesn't hand back the output of its command.
    EXPECT_TRUE(fs::exists(board.Outbound() / "00fa0002.flo")) << board.Log();
    EXPECT_NE(board.Messages(kTestEcho)[0].header.attributes & jam::kSent, 0u);
}

// What the board sent, coming back from the network, is a duplicate; a reply to it is linked.
TEST(Scan, ACopyComingBackIsADuplicateAndAReplyToItIsLinked) {
    Board board;
    Post(board, kTestEcho, "Question");
    Scan(board);
    // The MSGID is made when the message is posted, so the copy and the reply must take it from
    // the base.
    const std::string msgid = board.Messages(kTestEcho)[0].header.msgid;
    TestMessage back = Echo("", "Hello from the board.");
    back.from = "Sam Sysop";
    // The whole text is replaced, so that the copy carries the board's own MSGID instead of one
    // made by Echo.
    back.text = EchoText("TEST.ECHO", {"MSGID: " + msgid}, {"Hello from the board."}, {}, {});
    TestMessage reply = Echo("00000009", "An answer");
    reply.text = EchoText("TEST.ECHO", {"MSGID: 2:250/2 00000009", "REPLY: " + msgid},
                          {"An answer"}, {}, {});
    // The copy comes before its reply in the packet, so the reply must be linked to the original
    // in the area and not to the copy that went to the duplicates.
    board.Put("1.pkt", PacketBytes({.messages = {back, reply}}));
    ASSERT_EQ(board.Pexhost({"ftn", "toss"}).exit_code, 0);
    EXPECT_EQ(board.Messages(kDupes).size(), 1u);
    const std::vector<Stored> area = board.Messages(kTestEcho);
    ASSERT_EQ(area.size(), 2u);
    // Links hold message numbers, which start at 1, while the vector starts at 0: area[1] is
    // message 2 and points up to message 1, whose reply_first points back down to 2.
    EXPECT_EQ(area[1].header.reply_to, 1u);
    EXPECT_EQ(area[0].header.reply_first, 2u);
}

TEST(Uplinks, AreEditedInPlaceAndTheirPasswordsNeverShown) {
    Board board;
    // With "-" the password is read from the input, so it isn't among the words of the command
    // line.
    harness::CommandResult r =
        board.Pexhost({"ftn", "uplink", "add", "2:250/3", "--password", "-", "--areas",
                       "TEST.ECHO,other.echo", "--host", "127.0.0.1:24555"},
                      "Hidden7\n");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string ini = harness::ReadWhole(board.root() / "system.ini");
    // The file keeps the tags as they were typed, "other.echo" included, while the listing below
    // shows them in capitals. The section is number 2 because the fixture has one uplink already.
    EXPECT_NE(ini.find("[uplink 2]\naddress = 2:250/3\npassword = Hidden7\nareas = "
                       "TEST.ECHO,other.echo\nhost = 127.0.0.1:24555\n"),
              std::string::npos)
        << ini;
    r = board.Pexhost({"ftn", "uplink"});
    EXPECT_EQ(r.exit_code, 0);
    // The run of spaces is part of what is compared, so a change of column widths in the listing
    // has to be made here too.
    EXPECT_NE(r.output.find("2:250/3               set       127.0.0.1:24555           "
                            "TEST.ECHO,OTHER.ECHO"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Hidden7"), std::string::npos);
    EXPECT_EQ(r.output.find(kPassword), std::string::npos);
    r = board.Pexhost({"ftn", "uplink", "add", "2:250/3"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("uplink 2:250/3 is there already"), std::string::npos);
    r = board.Pexhost({"ftn", "uplink", "set", "2:250/3", "--password", "much-too-long"});
    EXPECT_EQ(r.exit_code, 1);
    // The line number depends on the fixture's system.ini; a setting added above the uplinks moves
    // it.
    EXPECT_NE(r.output.find("system.ini:19: 'password' has at most 8 characters"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("much-too-long"), std::string::npos) << "not even a wrong one";
    // The refused change must leave the file byte for byte as the first add wrote it.
    EXPECT_EQ(harness::ReadWhole(board.root() / "system.ini"), ini) << "unchanged";
    ::chmod((board.root() / "system.ini").c_str(), 0644);
    // The file is now readable by others, so a new password must be refused until the mode is put
    // right.
    r = board.Pexhost({"ftn", "uplink", "set", "2:250/3", "--password", "Other"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("`chmod o-r system.ini` first"), std::string::npos) << r.output;
    // The mode isn't restored before this: removing an uplink adds no password and has to work all
    // the same. The check below looks for the address in the whole file, not just in its section.
    r = board.Pexhost({"ftn", "uplink", "remove", "2:250/3"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(harness::ReadWhole(board.root() / "system.ini").find("2:250/3"), std::string::npos);
}

TEST(Uplinks, BinkdConfigIsWrittenForItsOwnerOnly) {
    // The binkp setting has to come out as two lines, iport and bindaddr, and the aka has to join
    // the board's address on one line.
    Board board("2:250/1", "2:250/2", "binkp = 127.0.0.1:24554\nakas = 3:640/1@othernet\n");
    harness::CommandResult r = board.Pexhost({"ftn", "config", "binkd"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("it holds their passwords"), std::string::npos);
    EXPECT_EQ(r.output.find(kPassword), std::string::npos);
    const fs::path conf = board.root() / "binkd.conf";
    struct stat info {};
    ASSERT_EQ(::stat(conf.c_str(), &info), 0);
    // The mask drops the file type bits. The comparison is exact, so a mode that gives the group
    // or others anything fails.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = harness::ReadWhole(conf);
    // The plain literals are wrapped in std::string because a braced list in a range-for needs
    // elements of one type. Most end in a newline so that a longer value can't pass: "iport 24554"
    // would also be found in "iport 245540".
    for (const std::string &line :
         {"domain fidonet " + board.Outbound().string() + " 2\n",
          std::string("address 2:250/1@fidonet 3:640/1@othernet\n"),
          "inbound " + board.Inbound().string() + "\n", std::string("iport 24554\n"),
          std::string("bindaddr 127.0.0.1\n"), std::string("node 2:250/2@fidonet - SECRET\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The file from the first run is in the way now, and it must not be overwritten unasked.
    r = board.Pexhost({"ftn", "config", "binkd"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("exists; --replace replaces it"), std::string::npos);
}

} // namespace
} // namespace ftn_test
