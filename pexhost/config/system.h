// system.h - a BBS system as the host knows it: its directory, drives, names, areas and groups.
//
// One System is loaded per pexhost process from the description file at the root of the system
// directory (loader: description.h); everything else of the host reads it from here. Paths that
// plug-ins see are DOS paths ("D:\PB\PEX\"); paths of the host's own files are host paths.
// In a loaded System the root is absolute and every host path (drives, files, JAM bases, device
// files) has been made absolute against it, so users of it never join paths themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/config/ini.h"
#include "pexhost/config/password_turns.h"

namespace config {

// The line speeds a caller's output may be paced at, in bits a second (0: not paced).
inline constexpr int kSlowestLine = 300;
inline constexpr int kFastestLine = 10000000;

enum class AreaKind : uint8_t { Local = 0, Netmail = 1, Echomail = 2 };

struct Area {
    int number = 0;                 // its record position in MESSAGES.PB, from 1
    std::string name;               // at most 80 characters
    AreaKind kind = AreaKind::Local;
    std::string echo_tag;           // FidoNet area tag (echomail)
    std::filesystem::path jam_base; // host path of the JAM base, without extension
    int read_level = 0;
    uint32_t read_flags = 0;
    int write_level = 0;
    uint32_t write_flags = 0;
    std::vector<int> groups;        // at most four group numbers
    bool all_groups = false;
    // Its name in the news door: [area N] newsgroup, else DefaultNewsgroup's (unique once the
    // system is loaded).
    std::string newsgroup;
};

struct Group {
    int number = 0; // its record position in MGROUPS.PB, from 1
    std::string name;
    int level = 0;
    uint32_t flags = 0;
};

// What a telnet caller's terminal is sent: by its terminal type, or always one of the two.
enum class Charset : uint8_t { ByTerminal, Cp437, Utf8 };
// What the byte 0x7F from a remote caller's terminal is: by its terminal type (the Del key for
// CP437 types, whose Backspace sends 0x08; Backspace for the others), or always one of the two.
enum class Key7f : uint8_t { ByTerminal, Backspace, Delete };

// The highest node number a board has: `--node`, `--nodes` and `[serve] nodes` stop there.
inline constexpr int kMostNodes = 9999;

// `pexhost serve`: where it listens and for how many callers.
struct ServeSettings {
    std::string listen = "0.0.0.0:2323";  // "HOST:PORT", "[IPv6]:PORT"; port 0: any free one
    std::string web;                      // the web door's "HOST:PORT"; empty: none
    std::filesystem::path web_page = "web";  // host path of the web page's files
    // Origins besides the board's own address whose pages may open the web door's WebSocket
    // ("https://bbs.example.org"), as the description gives them.
    std::vector<std::string> web_origins;
    std::string nntp;                     // the news door's "HOST:PORT"; empty: none
    int nodes = 4;                        // callers at once, on nodes 1 to nodes
    int per_address = 3;                  // calls from one address at once
    // Calls whose caller has not logged in yet (they hold no node), from one address and in all.
    int logins_per_address = 2;
    int logins = 16;
    Charset charset = Charset::ByTerminal;
    // Minutes a call whose line drops after the login waits for its caller to take it up
    // (call/waiting_call.h); 0: the call ends at once.
    int resume_minutes = 10;
    Key7f key_7f = Key7f::ByTerminal;
};

inline constexpr int kMostResumeMinutes = 1440;

// Offline mail packets ([qwk]): the board's id, which names its packets (BBSID.QWK) and which a
// caller's reader keeps for the board, and what one packet holds at most.
struct QwkSettings {
    std::string bbs_id;        // 1 to 8 letters and digits, upper case; empty: no offline mail
    int most_per_area = 500;   // messages of one area in a packet
    int most_messages = 5000;  // messages in a packet
};
inline constexpr size_t kLongestBbsId = 8;

// The news door ([news]): what a newsreader may read before a login, and what reading keeps.
struct NewsSettings {
    std::vector<int> guest_areas;  // areas open to a newsreader that has not logged in
    bool lastread = false;         // reading an article moves the caller's lastread
    std::string path_host;         // the board's name in the Path header; empty: from its address
    int idle_seconds = 300;        // a connection that sends nothing this long is closed
};

// One entry of the caller's menu after the login.
struct MenuEntry {
    enum class Action : uint8_t {
        Index,    // the area index, then `name` (the mail lister) in the area chosen
        Plugin,   // the plug-in `name`, as menu function 60 runs it
        Search,   // `name` (the mail lister) in the current area with its search first
        Post,     // a new message into an area chosen from the area index (menu function 27)
        Comment,  // a private message to the sysop, in `area` (0: the first the caller may
                  // write, a netmail area before a local one)
        Scan,     // the personal mail scan
        Screen,   // the text screen `name`, as menu function 5 shows it
        Goodbye,  // the end of the call
    };
    char key = 0;       // a letter (upper case) or a digit
    std::string text;   // what the menu shows beside the key
    Action action = Action::Goodbye;
    std::string name;
    std::vector<std::string> arguments;
    int area = 0;       // Comment's area
};

// A section the loader keeps for another part of the host to read: the network settings
// ([ftn], [uplink N]) belong to the tosser (pexhost/ftn/settings.h), which checks them itself.
struct KeptSection {
    std::string word;  // "ftn", "uplink" (lower case)
    int number = 0;    // [uplink N]'s N; 0 for [ftn]
    IniSection section;
};
// The words of the sections kept so, and whether each is numbered.
struct KeptSectionKind {
    const char *word;
    bool numbered;
};
inline constexpr KeptSectionKind kKeptSections[] = {{"ftn", false}, {"uplink", true}};
inline constexpr int kMaxKeptNumber = 1000;

struct System {
    std::filesystem::path root;          // the system directory (host path)
    std::filesystem::path description;   // the description file that was loaded

    std::string name;                    // the BBS's name
    std::string sysop;                   // the sysop's name (reserved in the user store)
    // Names no caller may hold besides kBoardNames ([system] reserved_names).
    std::vector<std::string> reserved_names;
    // Seconds a remote caller may stay silent at each login prompt before the call ends.
    int login_idle_seconds = 60;
    // Seconds the whole login may take, from the start of the call.
    int login_seconds = 180;
    // Failed logins of one name, from any line, that lock the name for login_lock_minutes
    // (the failures are counted over the same minutes); 0: names are never locked.
    int login_lock_failures = 5;
    int login_lock_minutes = 15;
    // Password hashes and checks (argon2id, 64 MiB each) at once across every process of the
    // system (password_turns.h); the default, the machine's processors.
    int password_checks = DefaultPasswordChecks();
    // New callers may register at the login, and get this level and these flags.
    bool registration = false;
    int new_user_level = 10;
    uint32_t new_user_flags = 0;
    std::string address;                 // FidoNet address "zone:net/node[.point]"
                                         // (msgbase::ParseWrittenAddress)
    std::string origin;                  // origin line text; also the reply-template host text

    // Drive letter (upper case) -> host directory (absolute once loaded); "%n" in it
    // stands for the node number, so that each node can have its own drive.
    std::map<char, std::string> drives;
    std::string system_dir = "D:\\PB\\";       // DOS path, ends with a backslash
    std::string plugin_dir = "D:\\PB\\PEX\\";  // DOS path, ends with a backslash
    std::string screen_dir = "D:\\PB\\TXTFILES\\"; // DOS path, ends with a backslash
    std::string work_dir = "C:\\";             // DOS path: a node's current directory
    std::filesystem::path download_dir = "downloads"; // host path
    std::filesystem::path log_file = "pexhost.log";   // host path
    std::filesystem::path users_file = "users.db";    // host path (user_db.h: UserDbPath)
    // The largest text a caller or the sysop may post, in bytes (CP437, before the tear and
    // origin lines): 256 KiB, three times what the line editor's 1000 lines can hold.
    int post_limit = 262144;
    // The largest file a caller may upload (a reply packet, a message's text), in bytes.
    int upload_limit = 4 << 20;

    // Attributes of the colour control bytes 3, 6 and 7 in printed text.
    int color_byte_3 = 14;
    int color_byte_6 = 11;
    int color_byte_7 = 15;
    // Remote callers get only what changed on their screen at each flush ([terminal]
    // screen_changes); off, every drawing step as the plug-ins send it.
    bool screen_changes = true;
    // Remote callers' output paced at this many bits a second ([terminal] line_speed); 0: not.
    int line_speed = 0;

    // DOS device name (upper case, "PRN", "LPT1") -> host file, or "|command" to pipe into.
    std::map<std::string, std::string> devices;

    ServeSettings serve;
    QwkSettings qwk;
    NewsSettings news;
    std::string menu_title = "Main menu";
    std::vector<MenuEntry> menu;  // in the order of the file; never empty once loaded

    std::vector<Area> areas;   // sorted by number; numbers 1..N may have gaps
    std::vector<Group> groups; // sorted by number
    std::vector<KeptSection> kept;  // in the order of the file
};

// Names that belong to the board itself and are never a caller's name or alias: messages to
// "All" are everyone's, and the sysop is addressed as "Sysop" (a sysop of that name keeps it).
inline constexpr std::string_view kEveryone = "All";
inline constexpr std::string_view kSysopTitle = "Sysop";
inline constexpr std::string_view kBoardNames[] = {kEveryone, kSysopTitle};

// Whether the byte 0x7F is the Del key of a remote caller's terminal under the setting: for a
// terminal that speaks CP437 (a BBS terminal, whose Backspace sends 0x08) it is, for the others
// it is Backspace.
bool Delete7f(Key7f setting, bool cp437_terminal);

// Flags are written as letters A..Z (bits 0..25) and digits 1..6 (bits 26..31), in any order;
// an empty text is no flag. Any other byte makes *ok false (and the result 0).
uint32_t ParseFlags(const std::string &text, bool *ok);
// A..Z first, then 1..6: FormatFlags(ParseFlags(t)) lists each flag of t once, in that order.
std::string FormatFlags(uint32_t flags);

// The area of that number (the system's areas are in number order), nullptr when it has none.
const Area *FindArea(const System &system, int number);

// A newsgroup name as the board gives them: 1 to kLongestNewsgroup bytes of lower-case ASCII
// letters, digits, '+', '-' and '_' in parts separated by single dots ("saltmarsh.general").
inline constexpr size_t kLongestNewsgroup = 80;
bool IsNewsgroupName(std::string_view name);
// The newsgroup an area gets when the description names none: its FidoNet tag, else its name,
// in lower case, with blanks and dots between the parts and every other byte left out
// ("VINTAGE.PC" -> "vintage.pc", "Newcomers' Lounge" -> "newcomers.lounge"); "area.N" when
// nothing is left.
std::string DefaultNewsgroup(const Area &area);

}  // namespace config
