// qwk_packet.h - offline mail packets read, and reply packets written, the way an offline
// reader sees them: from the format's description (the header's fields at their offsets, the
// index records' old BASIC float worked out by arithmetic, lines ending in 0xE3), written here
// apart from the host's qwk module, and zipped and unzipped by Debian's zip and unzip. What the
// board writes is held to the format, not to its own writer.
//
//   qwk_test::Packet packet;
//   ASSERT_TRUE(qwk_test::ReadPacket(root / "out.qwk", &packet, &error)) << error;
//   EXPECT_EQ(packet.control[4], "00000,TESTBBS");
//   EXPECT_EQ(packet.messages[0].subject, "Hello");
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qwk_test {

// A message of MESSAGES.DAT, its fields with their padding blanks taken off.
struct PacketMessage {
    uint32_t block = 0;  // of its header, counted from 1
    char status = 0;
    std::string number, date, time, to, from, subject, password, reference, blocks;
    uint8_t active = 0;
    int conference = 0;  // the binary word at 123
    int logical = 0;     // the binary word at 125
    char tagline = 0;
    std::vector<std::string> lines;  // its text split at 0xE3, the last block's padding dropped
};

// A record of an index file.
struct IndexEntry {
    double block = 0;  // the old BASIC float, worked out
    int conference = 0;
};

struct Packet {
    std::vector<std::string> names;                  // the members, in the archive's order
    std::map<std::string, std::string> files;        // member -> bytes
    std::vector<std::string> control;                // CONTROL.DAT's lines
    std::string producer;                            // MESSAGES.DAT's first block
    std::vector<PacketMessage> messages;
    std::map<std::string, std::vector<IndexEntry>> indexes;  // "001.NDX", "PERSONAL.NDX"
    std::vector<std::string> to_reader;              // TOREADER.EXT's lines
    std::vector<std::string> door_id;                // DOOR.ID's lines
    size_t messages_bytes = 0;                       // MESSAGES.DAT's size

    // The message numbered `number` of conference `conference`; nullptr when there is none.
    const PacketMessage *Find(int conference, const std::string &number) const;
};

// Reads the packet; false with *error when it is not one the format allows.
bool ReadPacket(const std::filesystem::path &file, Packet *packet, std::string *error);
// The value of an index record's four bytes.
double BasicSingle(const unsigned char bytes[4]);
// A file's lines, CR LF (or LF) ends taken off.
std::vector<std::string> Lines(const std::string &bytes);

// A reply as the tests write it into BBSID.MSG.
struct Reply {
    char status = ' ';
    std::string number;          // the number field: the conference, as most readers write it
    std::string to, from, subject;
    std::string reference;       // "" or the message it answers
    std::string date = "11-20-23", time = "10:30";
    int conference = 0;          // the binary word
    std::vector<std::string> lines;
    std::string blocks;          // the block count field; "" for the count the text takes
    uint8_t active = 0xE1;
};

// BBSID.MSG's bytes: the first block naming the board, then each reply.
std::string ReplyFile(const std::string &bbs_id, const std::vector<Reply> &replies);

// Writes a zip of these members (name, bytes) with Debian's zip; false when zip fails.
bool Zip(const std::filesystem::path &zip,
         const std::vector<std::pair<std::string, std::string>> &members);

}  // namespace qwk_test
