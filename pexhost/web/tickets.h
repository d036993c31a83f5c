// tickets.h - one-time download links for web callers.
//
// A web caller's download (menu function 32) is a copy of the file, kept in the system's
// ticket directory (kTicketDir under the system's root, mode 0700) until his browser fetches
// it through a link: /download/TOKEN/NAME. TOKEN is 24 random bytes (libsodium), base64url
// without padding; it is never stored: the ticket's files are named after the BLAKE2b hash of
// the token (ID.ticket, what the link is for; ID.file, the copy), so that not even a listing
// of the directory gives a working link. A link works:
//   - once: the first fetch takes the ticket (an atomic rename), a second finds none;
//   - for kDownloadLinkSeconds after it was made;
//   - from the address of the caller it was made for;
//   - while his call lasts: the call's end removes the tickets it made.
// Tickets older than the link's time are swept away whenever a ticket is made, and all of them
// when the server starts. A download fetched whole leaves ID.fetched for the call that offered
// it (Fetched), which may wait for it.
//
// An upload ticket works the same way the other way round: a web caller's page sends a file
// to /upload/TOKEN/NAME (a POST), once, in time, from his address, within the ticket's byte
// limit. ID.upload holds what it is for; its claim (a rename) gives ID.part for the bytes, which
// becomes ID.received (its name in ID.name) once they have come whole, or ID.failed (one line
// saying why) when they could not; the call that asked for the file looks for either.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace web {

inline constexpr std::string_view kTicketDir = "web-downloads";
inline constexpr std::string_view kDownloadPrefix = "/download/";
inline constexpr std::string_view kUploadPrefix = "/upload/";

// The ticket directory of the system at `root`.
inline std::filesystem::path TicketDir(const std::filesystem::path &root) {
    return root / kTicketDir;
}

struct Ticket {
    std::string token;  // for the link; only the caller's side gets it
    std::string id;     // the hash the ticket's files are named by
};

struct Claimed {
    std::string id;
    int fd = -1;  // the copy, opened for reading (its name already removed)
    std::string name;
    uint64_t size = 0;
};

// Makes a ticket in `dir` for a copy of `file`, to be fetched as `name` (letters, digits, '.',
// '-', '_', at most 128, not starting with '.') from `address` until `now` +
// kDownloadLinkSeconds; nullopt with *why when the name is none or the copy or the ticket
// cannot be written.
std::optional<Ticket> MakeTicket(const std::filesystem::path &dir,
                                 const std::filesystem::path &file, const std::string &name,
                                 const std::string &address, int64_t now, std::string *why);

// Takes the ticket of `token` for a fetch from `address` at `now`: the copy to send; nullopt
// when there is no such ticket (never made, fetched already, removed), it has expired, or it is
// another address's (which leaves it for its own caller).
std::optional<Claimed> ClaimTicket(const std::filesystem::path &dir, std::string_view token,
                                   const std::string &address, int64_t now);

// Removes the ticket `id` and its copy, fetched or not.
void RemoveTicket(const std::filesystem::path &dir, const std::string &id);

// Removes every ticket (and copy) written more than kDownloadLinkSeconds ago; all of them with
// `all`.
void SweepTickets(const std::filesystem::path &dir, bool all);

// The link's path for a ticket: "/download/TOKEN/NAME".
std::string DownloadPath(const Ticket &ticket, const std::string &name);

// The download of ticket `id` was sent whole.
void MarkFetched(const std::filesystem::path &dir, const std::string &id);
// Whether it was; the mark is taken away.
bool Fetched(const std::filesystem::path &dir, const std::string &id);

// Whether a name may be a download's or an upload's: letters, digits, '.', '-', '_', at most
// 128, not starting with '.'.
bool FitName(std::string_view name);

// Makes an upload ticket in `dir` for a file of at most `limit` bytes from `address` until
// `now` + kDownloadLinkSeconds; nullopt with *why when it cannot be written.
std::optional<Ticket> MakeUploadTicket(const std::filesystem::path &dir, uint64_t limit,
                                       const std::string &address, int64_t now,
                                       std::string *why);

struct UploadClaim {
    std::string id;
    uint64_t limit = 0;
    std::filesystem::path part;  // where the bytes go, made empty
};

// Takes the upload ticket of `token` for a sending from `address` at `now`; nullopt as
// ClaimTicket gives none.
std::optional<UploadClaim> ClaimUpload(const std::filesystem::path &dir, std::string_view token,
                                       const std::string &address, int64_t now);
// The bytes came whole, the file named `name` by its sender (FitName, else "upload").
bool FinishUpload(const std::filesystem::path &dir, const UploadClaim &claim,
                  const std::string &name);
// They did not: `why` is told to the caller.
void FailUpload(const std::filesystem::path &dir, const UploadClaim &claim,
                const std::string &why);

// What became of the upload of ticket `id`.
struct UploadState {
    enum class Kind { Waiting, Received, Failed };
    Kind kind = Kind::Waiting;
    std::filesystem::path file;  // Received: the bytes
    std::string name;            // Received: the sender's name
    std::string why;             // Failed
};
UploadState UploadStateOf(const std::filesystem::path &dir, const std::string &id);

// The path a page sends an upload to: "/upload/TOKEN".
std::string UploadPath(const Ticket &ticket);

}  // namespace web
