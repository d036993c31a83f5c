// handover.h - how a call whose line was lost is found by its caller's next login and handed
// his new line: the folder of waiting calls, the messages between the waiting call and the new
// connection's process, and the messages of the relay between the two once the call is taken
// up (waiting_call.h keeps the call, take_up.h offers it and relays).
//
// A door's protocol (telnet's options, a WebSocket's framing, an SSH session's keys) cannot
// move between processes, so the new connection's process keeps its door and becomes a relay:
// the waiting call is handed one end of a socket pair, over which the relay sends the keys the
// caller types (cut into keys by the new line as any line does) and the new line's facts, and
// the call sends what the caller's terminal is to show. The call swaps its line for that one
// and draws the whole screen from its model. Only session::Backend and call::Door are used, so
// every door hands over and takes up alike.
//
// Finding a waiting call: a call waiting for its caller listens on a Unix socket in the
// system's folder WaitingFolder, which only the host's user may enter (mode 0700, the host's
// own; a folder that is not is refused), named after the caller's user number and the node:
// "USER-NODE.sock". A new call looks there only once its caller has logged in with his password
// (or the door's key), and only for his own number; it never learns of a waiting call from
// anything the caller sends, and neither does the caller (no node number, no token). Both ends
// check that the other is a process of the host's user (SO_PEERCRED). Socket paths go through
// /proc/self/fd/DIRFD/NAME, so that a long system path stays within a socket address.
//
// The exchange (SOCK_SEQPACKET, one Request and one Answer each; the relay's end goes with
// Ask::Take as SCM_RIGHTS):
//   Ask::Facts  -> Answer::Facts   node, caller, when the line was lost, what the call ran
//   Ask::Take   -> Answer::Taken   the new line's facts; the call goes on on it (Refused: it
//                                  is no longer there to take, or not this caller's)
//   Ask::End    -> Answer::Ended   the caller wants a new call: the waiting one ends as a
//                                  hang-up does
// The relay's messages (SOCK_SEQPACKET, a type byte then the payload):
//   to the call   Keys (each key its bytes' length in a byte, its PC key code in two bytes,
//                 low byte first, then its bytes), Window (the new size: the screen is drawn
//                 anew), Gone (the line ended: the reason), Ran (a program's status), Offered
//                 (1 and the link, or 0 and why), Fetched (a SideTransfer byte), Uploaded (a
//                 SideTransfer byte, the name the caller gave, NUL, why it failed)
//   to the line   Output (bytes for the caller's terminal), Run (a program on the line: its
//                 bound and folder as PackBound writes them, then its words each ended by
//                 NUL), Offer (a download: the file's path, NUL, its name), Fetch (wait for
//                 the download offered last), Upload (a file from the caller's side: its
//                 bound and folder as PackBound writes them)
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace call {

// "PXH1": the layout below; a waiting call of another layout is not offered.
inline constexpr uint32_t kHandoverMagic = 0x31485850;
// How long one end waits for the other's answer.
inline constexpr int kHandoverAnswerMs = 5000;
inline constexpr size_t kMostRelayMessage = 32 * 1024;
// A key in a Keys message: its bytes' length byte and its code's two bytes, then its bytes.
inline constexpr size_t kRelayKeyHead = 3;
inline constexpr size_t kMostRelayKey = kRelayKeyHead + 0xFF;

enum class Ask : uint8_t { Facts = 'F', Take = 'T', End = 'E' };
enum class Answer : uint8_t { Facts = 'f', Taken = 't', Ended = 'e', Refused = 'r' };

// What the new connection's process asks, with the facts of its line.
struct Request {
    uint32_t magic;            // kHandoverMagic
    uint8_t ask;               // Ask
    uint8_t cp437;             // the new line's terminal takes CP437
    uint8_t has_line;          // a program may speak over it (Backend::HasLine)
    uint8_t offers_downloads;  // the caller's side fetches downloads (Backend::OffersDownloads)
    int32_t user_id;           // the caller who logged in
    int32_t columns;           // the new line's window; 0 when not known
    int32_t rows;
    int32_t reserved;
    int64_t call_row;          // the new call's row of the callers' log
    char door[16];             // the door's name: "telnet", "web"
    char address[64];          // the caller's address; empty when the door knows none
    char origin[96];           // where the call comes from, for the node's lock
    char describe[160];        // the caller's terminal, for the log
};
static_assert(offsetof(Request, ask) == 4 && offsetof(Request, user_id) == 8 &&
              offsetof(Request, columns) == 12 && offsetof(Request, rows) == 16 &&
              offsetof(Request, call_row) == 24 && offsetof(Request, door) == 32 &&
              offsetof(Request, address) == 48 && offsetof(Request, origin) == 112 &&
              offsetof(Request, describe) == 208 && sizeof(Request) == 368);

// The waiting call's answer.
struct Reply {
    uint32_t magic;     // kHandoverMagic
    uint8_t answer;     // Answer
    uint8_t reserved[3];
    int32_t node;
    int32_t user_id;
    int64_t cut_off;    // when its line was lost, Unix seconds
    char plugin[32];    // what the call ran; empty: the caller's menu
};
static_assert(offsetof(Reply, answer) == 4 && offsetof(Reply, node) == 8 &&
              offsetof(Reply, user_id) == 12 && offsetof(Reply, cut_off) == 16 &&
              offsetof(Reply, plugin) == 24 && sizeof(Reply) == 56);

enum class Relay : uint8_t {
    Keys = 'K',
    Window = 'W',
    Gone = 'G',
    Ran = 'r',
    Offered = 'o',
    Output = 'O',
    Run = 'R',
    Offer = 'D',
    Fetch = 'F',
    Fetched = 'f',
    Upload = 'U',
    Uploaded = 'u',
};

// A waiting call as the new connection's process finds it.
struct FoundCall {
    std::string socket;  // its name in the folder
    Reply facts;
};

// The folder of waiting calls' sockets.
std::filesystem::path WaitingFolder(const std::filesystem::path &system_root);
// Opens the folder (made when missing, with `create`); its descriptor, -1 with one line in
// *error when it cannot be had or is not the host's alone.
int OpenWaitingFolder(const std::filesystem::path &system_root, bool create, std::string *error);

// The socket a call waiting for user `user` on `node` listens on, made under a name of its own
// and then given its name, so that nobody finds it before it listens; -1 with *error.
int ListenForCaller(int folder, int user, int node, std::string *name, std::string *error);
// Removes a waiting call's socket.
void RemoveSocket(int folder, const std::string &name);

// The calls waiting for `user`, each asked for its facts (sockets whose call is gone are
// removed); `user`'s own only.
std::vector<FoundCall> FindWaitingCalls(const std::filesystem::path &system_root, int user);
// Connects to the waiting call's socket; -1 when it is no longer there.
int ConnectToWaiting(const std::filesystem::path &system_root, const std::string &socket);

// True when the process at the other end of `fd` is the host's user's.
bool PeerIsHost(int fd);
// Sends one message, with `pass_fd` as SCM_RIGHTS when it is not -1; false when it cannot.
bool SendMessage(int fd, const void *bytes, size_t size, int pass_fd = -1);
// Receives one message of at most `size` bytes within `ms` (the descriptor passed with it in
// *passed when asked; -1 when none); its length, -1 on an end, an error or the time running out.
ssize_t ReceiveMessage(int fd, void *bytes, size_t size, int ms, int *passed = nullptr);

// One relay message: its type and payload, sent whole (waiting up to `limit_ms` while the
// other end is full); false when the other end is gone or took nothing in that time.
bool SendRelay(int fd, Relay type, std::string_view payload, int64_t limit_ms);

// A key as a Keys message carries it: its PC key code (abi/pc_keys.h) and the bytes the
// plug-ins read for it (none for a key they have no code for).
struct RelayKey {
    int pc_key;
    std::string bytes;
};
// Appends one key to a Keys message's payload; false when it cannot be carried (its bytes
// longer than a length byte counts, its code beyond two bytes, or a key of neither).
bool AppendKey(std::string *payload, int pc_key, std::string_view bytes);
// The keys of a Keys message's payload, up to one cut short.
std::vector<RelayKey> KeysIn(std::string_view payload);

// A program's or an upload's bound of bytes and its folder, as the Run and Upload messages
// begin: the bound's 8 bytes (this host's order: both ends are its processes), the folder, NUL.
std::string PackBound(uint64_t most_bytes, const std::filesystem::path &dir);
// Takes them from the payload's start; *rest what follows; false when it holds none.
bool UnpackBound(std::string_view payload, uint64_t *most_bytes, std::filesystem::path *dir,
                 std::string_view *rest);

// A time in whole minutes as words: "3 minutes", "1 minute", "less than a minute".
std::string MinutesText(int64_t seconds);

// A text into a fixed field, cut to fit and NUL-terminated; the text of such a field.
template <size_t N>
void PutText(char (&field)[N], std::string_view text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < N; ++i) field[i] = i < length ? text[i] : '\0';
}
template <size_t N>
std::string TextOf(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}

}  // namespace call
