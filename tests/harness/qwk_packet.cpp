// qwk_packet.cpp - packets read and reply packets written from the format's description
// (qwk_packet.h).
#include "tests/harness/qwk_packet.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qwk_test {
namespace {

namespace fs = std::filesystem;

// Takes mail packets apart and builds reply packets with its own offsets and arithmetic, leaving
// the compression to unzip and zip run through a shell. ReadPacket lists the archive's members,
// pulls each one out through a pipe and hands the bytes to the parser its name calls for;
// MESSAGES.DAT is walked in 128-byte blocks, a header and then its text. ReplyFile goes the other
// way, laying fields out at the same header offsets, and Zip packs given members by way of a
// scratch directory. When a read fails, whatever was parsed before the failure stays in the
// Packet.
constexpr size_t kBlock = 128;
constexpr char kPi = '\xE3';

// The output of a shell command; false when it fails.
bool Output(const std::string &command, std::string *out) {
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    out->clear();
    char buffer[65536];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out->append(buffer, got);
    // pclose gives the command's wait status, so a nonzero exit or a death by signal counts as
    // failure; *out then still holds what was read.
    return pclose(pipe) == 0;
}

std::string Quoted(const std::string &text) {
    std::string quoted = "'";
    quoted += text;
    quoted += '\'';
    return quoted;
}

// A field of a header at its offset and width, the blanks and NULs after it taken off.
std::string Field(const std::string &block, size_t offset, size_t width) {
    // Only the end is trimmed below: leading blanks stay, and Find compares numbers with them in
    // place.
    std::string text = block.substr(offset, width);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Low byte first. The casts keep a byte above 0x7F from turning negative: 0x2C 0x01 gives 300.
int Word(const std::string &block, size_t offset) {
    return static_cast<unsigned char>(block[offset]) |
           (static_cast<unsigned char>(block[offset + 1]) << 8);
}

// The text of the blocks after a header, split into its lines.
std::vector<std::string> TextLines(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find(kPi, start)) != std::string::npos; start = at + 1) {
        lines.push_back(text.substr(start, at - start));
    }
    // A last line without its 0xE3 still counts, while text ending in 0xE3 adds no empty line:
    // "A", 0xE3, 0xE3 gives "A" and "".
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool ReadMessages(const std::string &bytes, Packet *packet, std::string *error) {
    packet->messages_bytes = bytes.size();
    // The second test is for an empty file, as 0 % 128 is 0; past it the producer block is sure to
    // be there.
    if (bytes.size() % kBlock != 0 || bytes.size() < kBlock) {
        *error = "MESSAGES.DAT has " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    packet->producer = bytes.substr(0, kBlock);
    for (size_t at = kBlock; at < bytes.size();) {
        const std::string block = bytes.substr(at, kBlock);
        PacketMessage m;
        // The producer block is number 1, so the first header, at byte 128, is 128 / 128 + 1 = 2.
        m.block = static_cast<uint32_t>(at / kBlock + 1);
        m.status = block[0];
        m.number = Field(block, 1, 7);
        m.date = Field(block, 8, 8);
        m.time = Field(block, 16, 5);
        m.to = Field(block, 21, 25);
        m.from = Field(block, 46, 25);
        m.subject = Field(block, 71, 25);
        m.password = Field(block, 96, 12);
        m.reference = Field(block, 108, 8);
        m.blocks = Field(block, 116, 6);
        m.active = static_cast<uint8_t>(block[122]);
        m.conference = Word(block, 123);
        m.logical = Word(block, 125);
        m.tagline = block[127];
        // The count includes the header's own block. A blank or non-numeric field reads as 0 and
        // is refused below, as is a negative one before it can be cast to size_t. In a file of 512
        // bytes a header at 128 may claim 3 blocks, ending at 512, but not 4.
        const long blocks = std::atol(m.blocks.c_str());
        if (blocks < 1 || at + static_cast<size_t>(blocks) * kBlock > bytes.size()) {
            *error = "message at block " + std::to_string(m.block) + " claims " + m.blocks +
                     " blocks";
            return false;
        }
        // A count of 1 asks for zero bytes and gives no lines, even when the header is the file's
        // last block.
        m.lines = TextLines(bytes.substr(at + kBlock, static_cast<size_t>(blocks - 1) * kBlock));
        packet->messages.push_back(std::move(m));
        // The count was checked to be at least 1, so the walk always moves on.
        at += static_cast<size_t>(blocks) * kBlock;
    }
    return true;
}

std::vector<IndexEntry> ReadIndex(const std::string &bytes) {
    std::vector<IndexEntry> entries;
    // Records are five bytes, four of float and one of conference; a shorter tail is ignored, so
    // 12 bytes give two entries.
    for (size_t at = 0; at + 5 <= bytes.size(); at += 5) {
        const auto *record = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        entries.push_back({BasicSingle(record), record[4]});
    }
    return entries;
}

bool EndsWith(const std::string &name, const std::string &end) {
    // The size test comes first because the subtraction would wrap for a name shorter than the
    // ending.
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The first match wins and the number is compared as text. The pointer leads into messages, so it
// holds only while that vector is unchanged and the Packet lives.
const PacketMessage *Packet::Find(int conference, const std::string &number) const {
    for (const PacketMessage &m : messages) {
        if (m.conference == conference && m.number == number) return &m;
    }
    return nullptr;
}

// Works the value out as mantissa times a power of two. For 5 the bytes are 00 00 20 83: the
// hidden bit turns 0x20 into 0xA0, 0xA00000 / 16777216 is 0.625, and the exponent 0x83 - 128 = 3
// makes 0.625 * 8 = 5. An exponent byte of 0 means zero whatever the other bytes hold.
double BasicSingle(const unsigned char bytes[4]) {
    if (bytes[3] == 0) return 0;
    // 24 bits of mantissa with the hidden top bit, a fraction below 1; exponent biased by 128.
    const double mantissa =
        static_cast<double>((bytes[2] | 0x80) << 16 | bytes[1] << 8 | bytes[0]) / 16777216.0;
    const double value = std::ldexp(mantissa, bytes[3] - 128);
    // The sign sits where the mantissa's top bit would be, which is why that bit had to be put
    // back above.
    return (bytes[2] & 0x80) != 0 ? -value : value;
}

// Blank lines are kept, so a line's index matches its place in the file; a final line end adds no
// empty line after it.
std::vector<std::string> Lines(const std::string &bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = bytes.find('\n', start)) != std::string::npos; start = at + 1) {
        std::string line = bytes.substr(start, at - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

bool ReadPacket(const fs::path &file, Packet *packet, std::string *error) {
    *packet = Packet{};
    std::string listing;
    if (!Output("unzip -Z1 " + Quoted(file.string()), &listing)) {
        *error = file.string() + " is no zip file unzip reads";
        return false;
    }
    packet->names = Lines(listing);
    // Each member costs one unzip run, and its raw bytes are kept in files even when it is parsed
    // as well. Names are matched with their case.
    for (const std::string &name : packet->names) {
        std::string bytes;
        if (!Output("unzip -p " + Quoted(file.string()) + " " + Quoted(name), &bytes)) {
            *error = "unzip cannot give " + name;
            return false;
        }
        packet->files[name] = bytes;
        if (name == "CONTROL.DAT") packet->control = Lines(bytes);
        if (name == "TOREADER.EXT") packet->to_reader = Lines(bytes);
        if (name == "DOOR.ID") packet->door_id = Lines(bytes);
        if (EndsWith(name, ".NDX")) packet->indexes[name] = ReadIndex(bytes);
        if (name == "MESSAGES.DAT" && !ReadMessages(bytes, packet, error)) return false;
    }
    // Checked after the loop because members may come in any order. The other members may be
    // missing; their fields then stay empty.
    if (packet->files.count("MESSAGES.DAT") == 0 || packet->files.count("CONTROL.DAT") == 0) {
        *error = "the packet lacks MESSAGES.DAT or CONTROL.DAT";
        return false;
    }
    return true;
}

std::string ReplyFile(const std::string &bbs_id, const std::vector<Reply> &replies) {
    std::string file = bbs_id;
    // Pads the id with blanks to a full block, or cuts it there, so the first header starts at
    // byte 128.
    file.resize(kBlock, ' ');
    auto put = [](std::string &block, size_t offset, size_t width, const std::string &text) {
        // Long text is cut and short text padded, so a field never spills into the next and the
        // block keeps its size.
        for (size_t i = 0; i < width; ++i) block[offset + i] = i < text.size() ? text[i] : ' ';
    };
    for (const Reply &reply : replies) {
        std::string text;
        for (const std::string &line : reply.lines) text += line + kPi;
        // One block for the header plus the text rounded up: "Hello" with its 0xE3 is 6 bytes and
        // makes 2 blocks, 128 bytes still make 2, 129 make 3, and no lines make 1.
        const size_t blocks = 1 + (text.size() + kBlock - 1) / kBlock;
        text.resize((blocks - 1) * kBlock, ' ');
        std::string header(kBlock, ' ');
        header[0] = reply.status;
        put(header, 1, 7, reply.number);
        put(header, 8, 8, reply.date);
        put(header, 16, 5, reply.time);
        put(header, 21, 25, reply.to);
        put(header, 46, 25, reply.from);
        put(header, 71, 25, reply.subject);
        put(header, 108, 8, reply.reference);
        // A count given by the test is written as it stands while the text keeps its real size, so
        // a header can claim a wrong length.
        put(header, 116, 6, reply.blocks.empty() ? std::to_string(blocks) : reply.blocks);
        header[122] = static_cast<char>(reply.active);
        header[123] = static_cast<char>(reply.conference & 0xFF);
        header[124] = static_cast<char>(reply.conference >> 8);
        // The header began as blanks, and two blanks left here would read as the word 0x2020, or
        // 8224.
        header[125] = 0;
        header[126] = 0;
        file += header + text;
    }
    return file;
}

bool Zip(const fs::path &zip, const std::vector<std::pair<std::string, std::string>> &members) {
    const fs::path dir = zip.parent_path() / (zip.filename().string() + ".members");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string names;
    for (const auto &[name, bytes] : members) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before zip runs.
        std::ofstream(path, std::ios::binary) << bytes;
        names += ' ';
        names += Quoted(name);
    }
    std::error_code ignored;
    // zip adds to an archive that already exists, so an old file would leave its members in the
    // new one.
    fs::remove(zip, ignored);
    // Running inside the directory stores the members under their bare names; the archive's own
    // path must be absolute because of that change of directory.
    std::string command = "cd ";
    command += Quoted(dir.string());
    command += " && zip -q -X ";
    command += Quoted(fs::absolute(zip).string());
    command += names;
    const bool made = std::system(command.c_str()) == 0;
    fs::remove_all(dir);
    return made;
}

}  // namespace qwk_test
