// board.cpp - the tosser tests' board and packets (board.h).
#include "tests/pexhost/ftn/board.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include <gtest/gtest.h>

namespace ftn_test {

namespace {

// Builds a throwaway FidoNet system on disk and the raw packets to feed it. A test makes a Board,
// which writes the folders and system.ini, puts files into its inbound, runs pexhost on it and
// reads the areas back with Messages. Packets are plain byte strings: Header fills 58 zeroed bytes
// through Put16 and PutText, then each message adds 14 fixed bytes and five zero-terminated texts.
// Put16 stores the low byte first, so 0x1234 becomes 34 12, and the string must already hold both
// bytes.
void Put16(std::string *bytes, size_t offset, uint16_t value) {
    (*bytes)[offset] = static_cast<char>(value & 0xFF);
    (*bytes)[offset + 1] = static_cast<char>(value >> 8);
}

// Overwrites bytes in place: text longer than `size` is cut, and shorter text leaves the zeros
// already there as padding, so "SECRET" in 8 bytes ends in two zeros.
void PutText(std::string *bytes, size_t offset, const std::string &text, size_t size) {
    for (size_t i = 0; i < size && i < text.size(); ++i) (*bytes)[offset + i] = text[i];
}

// The 58 header bytes, by the offsets of each form.
std::string Header(const TestPacket &p) {
    std::string h(58, '\0');
    Put16(&h, 0, p.orig_node);
    Put16(&h, 2, p.dest_node);
    Put16(&h, 18, 2);
    Put16(&h, 20, p.orig_net);
    Put16(&h, 22, p.dest_net);
    PutText(&h, 26, p.password, 8);
    Put16(&h, 34, p.orig_zone);
    Put16(&h, 36, p.dest_zone);
    // This form keeps its points in bytes 4 to 7, where the other forms have the year and month,
    // so it has to return before the date is written.
    if (p.form == Form::Type22) {
        Put16(&h, 4, p.orig_point);
        Put16(&h, 6, p.dest_point);
        Put16(&h, 16, 2); // sub-version
        PutText(&h, 38, "fidonet", 8);
        PutText(&h, 46, "fidonet", 8);
        return h;
    }
    Put16(&h, 4, 2024);
    Put16(&h, 6, 2);
    Put16(&h, 8, 14);
    if (p.form == Form::Type2) return h;
    // The zones were written above for every form, so this one has to clear them again.
    if (p.form == Form::Type2WithoutZones) {
        Put16(&h, 34, 0);
        Put16(&h, 36, 0);
        return h;
    }
    h[40] = 0x00; // capability word 0x0001, its bytes swapped at 40
    h[41] = 0x01;
    // The same word in normal order: 01 00 here against 00 01 at 40, so a reader can compare the
    // two to tell that the fields after them are in use.
    Put16(&h, 44, 0x0001);
    Put16(&h, 46, p.orig_zone);
    Put16(&h, 48, p.dest_zone);
    Put16(&h, 50, p.orig_point);
    Put16(&h, 52, p.dest_point);
    // In this form the net field holds 0xFFFF and the real net moves to 38. The point comes from
    // orig_point, which the caller has to set; its default is 0.
    if (p.form == Form::Type2PlusPointFsc48) {
        Put16(&h, 20, 0xFFFF);
        Put16(&h, 38, p.orig_net);
    }
    return h;
}

// The zero is added as a counted string because appending the literal "\0" would add nothing.
std::string Field(const std::string &text) { return text + std::string(1, '\0'); }

} // namespace

std::vector<std::string> Stored::Values(uint16_t id) const {
    std::vector<std::string> values;
    for (const msgbase::Subfield &s : subfields)
        if (s.id == id) values.push_back(s.data);
    return values;
}

// `more_ftn` is written inside the [ftn] section, so it should be whole setting lines, such as
// "unpack_arj = ...\n". The outbound folder is not created here.
Board::Board(const std::string &address, const std::string &uplink, const std::string &more_ftn) {
    char pattern[] = "/tmp/pexftn-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "msgbase");
    fs::create_directories(Inbound());
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its mode is set.
    std::ofstream(root_ / "system.ini")
        << "[system]\nname = Test Board\nsysop = Sam Sysop\naddress = " << address
        << "\norigin = The Test Board\n\n"
        << "[ftn]\nbad_area = 4\ndupe_area = 5\ndupe_history = 5000\n" << more_ftn << "\n"
        << "[uplink 1]\naddress = " << uplink << "\npassword = " << kPassword
        << "\nareas = TEST.ECHO\n\n"
        << "[area 1]\nname = Test echo\nkind = echomail\ntag = TEST.ECHO\njam = msgbase/a1\n\n"
        << "[area 2]\nname = Other echo\nkind = echomail\ntag = OTHER.ECHO\njam = msgbase/a2\n\n"
        << "[area 3]\nname = Netmail\nkind = netmail\njam = msgbase/a3\n\n"
        << "[area 4]\nname = Bad mail\njam = msgbase/a4\n\n"
        << "[area 5]\nname = Duplicates\njam = msgbase/a5\n\n"
        << "[area 6]\nname = Local\njam = msgbase/a6\n";
    ::chmod((root_ / "system.ini").c_str(), 0640);
}

// The folder stays for inspection when the current test has failed or PEX_KEEP_FIXTURES is set,
// even to nothing. In a loop that makes several boards, one failure also keeps the later ones. The
// error code keeps remove_all from throwing out of the destructor.
Board::~Board() {
    std::error_code failure;
    if (!::testing::Test::HasFailure() && getenv("PEX_KEEP_FIXTURES") == nullptr)
        fs::remove_all(root_, failure);
}

harness::CommandResult Board::Pexhost(std::vector<std::string> words, const std::string &input) {
    words.insert(words.end(), {"--system", root_.string()});
    return harness::RunPexhost(words, {}, input);
}

fs::path Board::Put(const std::string &name, const std::string &bytes) const {
    const fs::path file = Inbound() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// A base that does not open gives an empty list, so a test that sees no messages cannot tell a
// missing base from an empty one.
std::vector<Stored> Board::Messages(int area) const {
    std::vector<Stored> out;
    msgbase::Base base;
    if (msgbase::Open(Base(area).string(), msgbase::Mode::Read, &base) != msgbase::Status::Ok)
        return out;
    msgbase::Message m;
    // Each step goes on from the number of the message last read into `m`, so the loop body must
    // not change `m`.
    for (msgbase::Status s = msgbase::First(base, 1, 1, &m); s == msgbase::Status::Ok;
         s = msgbase::Next(base, m.number, 1, &m)) {
        Stored stored;
        stored.header = m;
        EXPECT_EQ(msgbase::ReadSubfields(base, m, &stored.subfields), msgbase::Status::Ok);
        EXPECT_EQ(msgbase::ReadText(base, m, &stored.text), msgbase::Status::Ok);
        out.push_back(std::move(stored));
    }
    return out;
}

std::string Board::Log() const { return harness::ReadWhole(root_ / "pexhost.log"); }

// Each message starts with the word 2, so the two zero bytes at the end read as "no more
// messages". A terminated packet without messages is 58 + 2 = 60 bytes.
std::string PacketBytes(const TestPacket &p) {
    std::string bytes = Header(p);
    for (const TestMessage &m : p.messages) {
        std::string fixed(14, '\0');
        Put16(&fixed, 0, 2);
        Put16(&fixed, 2, m.orig_node);
        Put16(&fixed, 4, m.dest_node);
        Put16(&fixed, 6, m.orig_net);
        Put16(&fixed, 8, m.dest_net);
        Put16(&fixed, 10, m.attribute);
        bytes += fixed + Field(m.date) + Field(m.to) + Field(m.from) + Field(m.subject) +
                 Field(m.text);
    }
    if (p.terminated) bytes += std::string(2, '\0');
    return bytes;
}

std::string EchoText(const std::string &tag, const std::vector<std::string> &kludges,
                     const std::vector<std::string> &body, const std::vector<std::string> &seen_by,
                     const std::vector<std::string> &path) {
    // An empty tag leaves out the AREA line, which is what marks a text as echomail.
    std::string text = tag.empty() ? "" : "AREA:" + tag + "\r";
    for (const std::string &k : kludges) text += "\x01" + k + "\r";
    for (const std::string &line : body) text += line + "\r";
    for (const std::string &s : seen_by) text += "SEEN-BY: " + s + "\r";
    for (const std::string &p : path) text += "\x01PATH: " + p + "\r";
    return text;
}

// Date, names and addresses stay at the TestMessage defaults, so the serial is what sets two
// messages apart by MSGID; using one twice makes a duplicate MSGID.
TestMessage Echo(const std::string &serial, const std::string &line, const std::string &tag) {
    TestMessage m;
    m.subject = "About " + serial;
    m.text = EchoText(tag, {"MSGID: 2:250/2 " + serial, "PID: TestWriter 1"},
                      {line, "--- TestWriter", " * Origin: Carter's Corner (2:250/2)"},
                      {"250/1 2"}, {"250/2"});
    return m;
}

// Only the file names are lowered, so `suffix` must be given in lower case. A folder that cannot
// be opened gives an empty list.
std::vector<fs::path> FilesEndingIn(const fs::path &dir, const std::string &suffix) {
    std::vector<fs::path> files;
    std::error_code failure;
    for (const auto &entry : fs::recursive_directory_iterator(dir, failure)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The size check comes first because the subtraction below would wrap round for a name
        // shorter than the suffix.
        if (entry.is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace ftn_test
