// board.h - a FidoNet board for the tosser's and scanner's tests, and packets made here from
// the format's byte layout (offsets written out, not the board's packet writer).
//
// A Board is a system in a temporary folder: area 1 TEST.ECHO and area 2 OTHER.ECHO (echomail),
// area 3 netmail, area 4 bad mail, area 5 duplicates, area 6 local; the board is `address`, its
// one uplink `uplink` with password "SECRET", carrying TEST.ECHO only. Its commands run the
// built pexhost; its areas are read back through the message base library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/harness.h"

namespace ftn_test {

namespace fs = std::filesystem;

inline constexpr const char *kPassword = "SECRET";
enum AreaNumber { kTestEcho = 1, kOtherEcho = 2, kNetmail = 3, kBad = 4, kDupes = 5, kLocal = 6 };

// One message of an area as a reader finds it.
struct Stored {
    msgbase::Message header;
    std::vector<msgbase::Subfield> subfields;
    std::string text; // as stored
    // The values of the subfields of that id, in order.
    std::vector<std::string> Values(uint16_t id) const;
};

class Board {
public:
    explicit Board(const std::string &address = "2:250/1", const std::string &uplink = "2:250/2",
                   const std::string &more_ftn = "");
    ~Board();
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    const fs::path &root() const { return root_; }
    fs::path Inbound() const { return root_ / "inbound"; }
    fs::path Outbound() const { return root_ / "outbound"; }
    fs::path Base(int area) const {
        fs::path base = root_ / "msgbase" / "a";
        base += std::to_string(area);
        return base;
    }

    // pexhost with these words and --system.
    harness::CommandResult Pexhost(std::vector<std::string> words, const std::string &input = "");
    // Puts a file into the inbound.
    fs::path Put(const std::string &name, const std::string &bytes) const;
    // Every message of an area, in order (none when it has no base).
    std::vector<Stored> Messages(int area) const;
    // What the log holds.
    std::string Log() const;

private:
    fs::path root_;
};

// ---- packets made from the format ----------------------------------------------------------

enum class Form { Type2, Type2WithoutZones, Type2Plus, Type22, Type2PlusPointFsc48 };

struct TestMessage {
    uint16_t orig_net = 250, orig_node = 2, dest_net = 250, dest_node = 1;
    uint16_t attribute = 0;
    std::string date = "14 Mar 24  09:26:53";
    std::string to = "All", from = "Alice Carter", subject = "Hello";
    std::string text; // the whole text, lines ending in CR
};

struct TestPacket {
    Form form = Form::Type2Plus;
    uint16_t orig_zone = 2, orig_net = 250, orig_node = 2, orig_point = 0;
    uint16_t dest_zone = 2, dest_net = 250, dest_node = 1, dest_point = 0;
    std::string password = kPassword;
    std::vector<TestMessage> messages;
    bool terminated = true; // the two zero bytes at the end
};

std::string PacketBytes(const TestPacket &packet);

// An echomail text: AREA line, kludges (without ^A), body lines, SEEN-BY values, PATH values.
std::string EchoText(const std::string &tag, const std::vector<std::string> &kludges,
                     const std::vector<std::string> &body, const std::vector<std::string> &seen_by,
                     const std::vector<std::string> &path);
// An echomail of TEST.ECHO with that MSGID serial (from 2:250/2) and body line.
TestMessage Echo(const std::string &serial, const std::string &line,
                 const std::string &tag = "TEST.ECHO");

// The files directly in a folder and below it whose names end in `suffix` (any case).
std::vector<fs::path> FilesEndingIn(const fs::path &dir, const std::string &suffix);

} // namespace ftn_test
