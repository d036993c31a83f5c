// tickets.cpp - download tickets made, claimed, removed and swept (see tickets.h).
//
// ID.ticket holds three lines: "expires SECONDS", "address ADDRESS", "name NAME"; ID.upload
// "expires", "address" and "limit BYTES". Each is written under a temporary name and renamed
// into place once complete (a download's after its copy), so a ticket that can be found always
// has its whole file.
#include "pexhost/web/tickets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "pexhost/web/limits.h"

namespace web {
namespace {

namespace fs = std::filesystem;

// Keeps one-time permits for downloads and uploads as small files in one directory, where the
// suffix of a file's name is the state of its ticket and a rename moves it on. Making a ticket
// sweeps old files, draws a random token and writes the ticket's text under the token's hash;
// claiming hashes the presented token, checks time and address and renames the text away.
// Downloads then hand out an open descriptor and may leave a mark, while uploads go from a part
// file to a received or failed one, which UploadStateOf reads. There is no lock and no table in
// memory, so the order of the file operations carries the guarantees.
constexpr size_t kTokenBytes = 24;
constexpr size_t kTokenLength = 32;  // base64url of 24 bytes without padding
constexpr size_t kMostNameLength = 128;
constexpr std::string_view kTicketEnd = ".ticket";
constexpr std::string_view kFileEnd = ".file";
constexpr std::string_view kTakenEnd = ".taken";
constexpr std::string_view kFetchedEnd = ".fetched";
constexpr std::string_view kUploadEnd = ".upload";
constexpr std::string_view kUploadTakenEnd = ".uptaken";
constexpr std::string_view kPartEnd = ".part";
constexpr std::string_view kReceivedEnd = ".received";
constexpr std::string_view kNameEnd = ".name";
constexpr std::string_view kFailedEnd = ".failed";
// RemoveTicket deletes exactly these suffixes, so a new kind of ticket file has to be listed here
// or it outlives its ticket until a sweep.
constexpr std::string_view kEnds[] = {kTicketEnd,     kTakenEnd, kFileEnd,     kFetchedEnd,
                                      kUploadEnd,     kUploadTakenEnd, kPartEnd, kReceivedEnd,
                                      kNameEnd,       kFailedEnd};
constexpr const char *kUploadName = "upload";

bool TokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// Blanks, line breaks and slashes are all excluded: a name therefore fits on one line of the
// ticket's text and cannot lead into another directory.
bool NameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// The hash has no key and no salt, so the same token gives the same id in any process, and a claim
// finds the files without a stored token. The hex form is two characters a byte, plus the closing
// zero.
std::string IdOf(std::string_view token) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(token.data()),
                       token.size(), nullptr, 0);
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

bool CopyFile(const fs::path &from, const fs::path &to, std::string *why) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *why = "cannot read " + from.string() + ": " + std::strerror(errno);
        return false;
    }
    // O_EXCL makes an existing target an error instead of overwriting it, and 0600 keeps the copy
    // to the owner.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        *why = "cannot write " + to.string() + ": " + std::strerror(errno);
        ::close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write may take only part of the buffer, so the loop goes on from `done`: if 40000 of
        // 65536 bytes went out, the next call offers the remaining 25536. An interrupted call is
        // repeated; a result of 0 counts as failure, or the loop could spin.
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            ok = put > 0;
            if (ok) done += put;
        }
        if (!ok) break;
    }
    if (!ok) *why = "the copy into " + to.string() + " failed: " + std::strerror(errno);
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too. On failure
    // the partial target stays, and MakeTicket removes it.
    if (::close(out) != 0 && ok) {
        *why = "the copy into " + to.string() + " failed: " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

struct TicketText {
    int64_t expires = 0;
    std::string address;
    std::string name;     // a download's
    uint64_t limit = 0;   // an upload's
};

// Reads one "key value" pair a line, split at the first blank, so a value may hold blanks itself.
// Unknown keys are passed over, but a line without a blank makes the whole ticket unreadable.
std::optional<TicketText> ReadTicket(const fs::path &path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    TicketText text;
    std::string key;
    std::string line;
    bool expires = false;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) return std::nullopt;
        key = line.substr(0, blank);
        const std::string value = line.substr(blank + 1);
        if (key == "expires") {
            char *end = nullptr;
            text.expires = std::strtoll(value.c_str(), &end, 10);
            // The number must fill the whole value: "120" counts, "120x" and an empty value do
            // not.
            expires = end != value.c_str() && *end == '\0';
        } else if (key == "address") {
            text.address = value;
        } else if (key == "name") {
            text.name = value;
        } else if (key == "limit") {
            text.limit = std::strtoull(value.c_str(), nullptr, 10);
        }
    }
    // A ticket must be for something: a download has a name, an upload a limit above 0. The claims
    // test the same fields again for their own kind.
    if (!expires || text.address.empty() || (text.name.empty() && text.limit == 0)) {
        return std::nullopt;
    }
    return text;
}

fs::path PathOf(const fs::path &dir, const std::string &id, std::string_view end) {
    return dir / (id + std::string(end));
}

// A new token and its id, in the ticket directory made the owner's; nullopt with *why.
std::optional<Ticket> NewTicket(const fs::path &dir, std::string *why) {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) {
        *why = "no random numbers";
        return std::nullopt;
    }
    std::error_code failure;
    fs::create_directories(dir, failure);
    // Set on every call, so a directory that already existed with wider permissions is narrowed
    // too.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, failure);
    if (failure) {
        *why = "cannot make " + dir.string() + ": " + failure.message();
        return std::nullopt;
    }
    SweepTickets(dir, false);
    unsigned char random[kTokenBytes];
    randombytes_buf(random, sizeof random);
    char token[sodium_base64_ENCODED_LEN(kTokenBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(token, sizeof token, random, sizeof random,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(random, sizeof random);
    // The array is read as a C string, so the id covers the 32 characters without the closing
    // zero, the same bytes FindTicket hashes from the link.
    return Ticket{token, IdOf(token)};
}

// Writes the ticket's text under a temporary name and renames it to ID`end`; false with *why.
bool WriteTicketText(const fs::path &dir, const std::string &id, std::string_view end,
                     const std::string &text, std::string *why) {
    const fs::path temporary = PathOf(dir, id, ".tmp");
    std::error_code failure;
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        // The flush brings a write error, such as a full disk, to light before the rename could
        // publish a short file. The block around the stream closes it before that rename.
        if (!out.flush()) {
            *why = "cannot write " + temporary.string();
            fs::remove(temporary, failure);
            return false;
        }
    }
    fs::rename(temporary, PathOf(dir, id, end), failure);
    if (failure) {
        *why = "cannot write the ticket: " + failure.message();
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

// Takes a ticket by renaming ID`from` to ID`to`: only one claim can, any other finds it gone.
bool TakeOnce(const fs::path &dir, const std::string &id, std::string_view from,
              std::string_view to) {
    // The rename is test and take in one step. Looking first and removing afterwards would let two
    // requests at the same moment both pass.
    return ::rename(PathOf(dir, id, from).c_str(), PathOf(dir, id, to).c_str()) == 0;
}

// The ticket `token` names, when it is there as ID`end` for `address` at `now`; an expired one
// is removed. Its id in *id.
std::optional<TicketText> FindTicket(const fs::path &dir, std::string_view token,
                                     std::string_view end, const std::string &address,
                                     int64_t now, std::string *id) {
    if (token.size() != kTokenLength) return std::nullopt;
    for (char c : token) {
        if (!TokenCharacter(c)) return std::nullopt;
    }
    *id = IdOf(token);
    const std::optional<TicketText> text = ReadTicket(PathOf(dir, *id, end));
    if (!text) return std::nullopt;
    // The last second still counts: a ticket that expires at 1000 works at 1000 and is removed at
    // 1001.
    if (text->expires < now) {
        RemoveTicket(dir, *id);
        return std::nullopt;
    }
    if (text->address != address) return std::nullopt;
    return text;
}

}  // namespace

std::optional<Ticket> MakeTicket(const fs::path &dir, const fs::path &file,
                                 const std::string &name, const std::string &address,
                                 int64_t now, std::string *why) {
    // Checked before anything is written, since the name becomes a line of the ticket's text.
    if (!FitName(name)) {
        *why = "'" + name + "' is no name for a download";
        return std::nullopt;
    }
    std::optional<Ticket> ticket = NewTicket(dir, why);
    if (!ticket) return std::nullopt;
    const fs::path copy = PathOf(dir, ticket->id, kFileEnd);
    std::error_code failure;
    // The copy comes first: once the ticket's text is in place a claim may arrive at any moment,
    // and it opens the copy straight away.
    if (!CopyFile(file, copy, why) ||
        !WriteTicketText(dir, ticket->id, kTicketEnd,
                         "expires " + std::to_string(now + kDownloadLinkSeconds) + "\naddress " +
                             address + "\nname " + name + "\n",
                         why)) {
        fs::remove(copy, failure);
        return std::nullopt;
    }
    return ticket;
}

std::optional<Claimed> ClaimTicket(const fs::path &dir, std::string_view token,
                                   const std::string &address, int64_t now) {
    std::string id;
    const std::optional<TicketText> text = FindTicket(dir, token, kTicketEnd, address, now, &id);
    if (!text || text->name.empty()) return std::nullopt;
    // Taken before the copy is opened, so that a request that loses the race never gets a
    // descriptor.
    if (!TakeOnce(dir, id, kTicketEnd, kTakenEnd)) return std::nullopt;
    const fs::path copy = dir / (id + std::string(kFileEnd));
    Claimed claimed;
    claimed.id = id;
    claimed.fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    claimed.name = text->name;
    // Removing the names does not disturb the open descriptor: the data stays readable until it is
    // closed, which is up to whoever receives the claim.
    RemoveTicket(dir, id);
    struct stat status{};
    // The checks ask the descriptor, not the path, whose name is gone by now. The size that is
    // passed on is only meaningful for a regular file.
    if (claimed.fd < 0 || fstat(claimed.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (claimed.fd >= 0) ::close(claimed.fd);
        return std::nullopt;
    }
    claimed.size = static_cast<uint64_t>(status.st_size);
    return claimed;
}

// A file that is not there is no error, so this can be called at any stage of a ticket and more
// than once.
void RemoveTicket(const fs::path &dir, const std::string &id) {
    std::error_code failure;
    for (std::string_view end : kEnds) fs::remove(PathOf(dir, id, end), failure);
}

void SweepTickets(const fs::path &dir, bool all) {
    std::error_code failure;
    // Age is taken from the file's last write, not from the "expires" line, so copies, marks and
    // leftover temporary files are swept by the same rule.
    const auto oldest =
        fs::file_time_type::clock::now() - std::chrono::seconds(kDownloadLinkSeconds);
    for (fs::directory_iterator it(dir, failure), end; !failure && it != end;
         it.increment(failure)) {
        const fs::file_time_type written = it->last_write_time(failure);
        if (!failure && (all || written < oldest)) fs::remove(it->path(), failure);
        // An error on one entry, say a file another thread has just removed, must not end the
        // loop, whose condition tests `failure`.
        failure.clear();
    }
}

std::string DownloadPath(const Ticket &ticket, const std::string &name) {
    return std::string(kDownloadPrefix) + ticket.token + "/" + name;
}

// The empty file is the whole message. It has to be made after ClaimTicket, which removes every
// file of the ticket, this mark included.
void MarkFetched(const fs::path &dir, const std::string &id) {
    const int fd = ::open(PathOf(dir, id, kFetchedEnd).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
}

bool Fetched(const fs::path &dir, const std::string &id) {
    std::error_code failure;
    // remove returns true only if the file was there, so asking also takes the mark: a second call
    // gives false.
    return fs::remove(PathOf(dir, id, kFetchedEnd), failure);
}

bool FitName(std::string_view name) {
    return !name.empty() && name.size() <= kMostNameLength && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), NameCharacter);
}

// Nothing is copied here; the limit in the ticket's text is what later tells ClaimUpload how much
// may come.
std::optional<Ticket> MakeUploadTicket(const fs::path &dir, uint64_t limit,
                                       const std::string &address, int64_t now,
                                       std::string *why) {
    std::optional<Ticket> ticket = NewTicket(dir, why);
    if (!ticket || !WriteTicketText(dir, ticket->id, kUploadEnd,
                                    "expires " + std::to_string(now + kDownloadLinkSeconds) +
                                        "\naddress " + address + "\nlimit " +
                                        std::to_string(limit) + "\n",
                                    why)) {
        return std::nullopt;
    }
    return ticket;
}

std::optional<UploadClaim> ClaimUpload(const fs::path &dir, std::string_view token,
                                       const std::string &address, int64_t now) {
    std::string id;
    const std::optional<TicketText> text = FindTicket(dir, token, kUploadEnd, address, now, &id);
    if (!text || text->limit == 0) return std::nullopt;
    if (!TakeOnce(dir, id, kUploadEnd, kUploadTakenEnd)) return std::nullopt;
    UploadClaim claim{id, text->limit, PathOf(dir, id, kPartEnd)};
    // Only creates the empty file and closes it again; the receiver opens claim.part by its path
    // to write the bytes.
    const int fd = ::open(claim.part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return claim;
}

bool FinishUpload(const fs::path &dir, const UploadClaim &claim, const std::string &name) {
    std::string why;
    std::error_code failure;
    // The name is written before the bytes are renamed, because UploadStateOf takes the received
    // file as the sign that everything is there. In the other order it could find the file without
    // its name.
    if (!WriteTicketText(dir, claim.id, kNameEnd, FitName(name) ? name : kUploadName, &why)) {
        return false;
    }
    fs::rename(claim.part, PathOf(dir, claim.id, kReceivedEnd), failure);
    return !failure;
}

// UploadStateOf reads only the first line of `why` and needs one to report Failed, so the reason
// must be a single line that is not empty.
void FailUpload(const fs::path &dir, const UploadClaim &claim, const std::string &why) {
    std::error_code failure;
    fs::remove(claim.part, failure);
    std::string ignored;
    WriteTicketText(dir, claim.id, kFailedEnd, why, &ignored);
}

// Only looks and changes nothing, so it can be asked again and again while the upload runs. With
// neither a received nor a failed file the state stays Waiting.
UploadState UploadStateOf(const fs::path &dir, const std::string &id) {
    UploadState state;
    std::error_code failure;
    const fs::path received = PathOf(dir, id, kReceivedEnd);
    if (fs::is_regular_file(received, failure)) {
        state.kind = UploadState::Kind::Received;
        state.file = received;
        std::ifstream(PathOf(dir, id, kNameEnd)) >> state.name;
        // The name is tested again on reading, since a missing or unreadable name file leaves it
        // empty; the bytes are then still handed over, as "upload".
        if (!FitName(state.name)) state.name = kUploadName;
        return state;
    }
    std::ifstream failed(PathOf(dir, id, kFailedEnd));
    if (failed && std::getline(failed, state.why)) state.kind = UploadState::Kind::Failed;
    return state;
}

std::string UploadPath(const Ticket &ticket) {
    return std::string(kUploadPrefix) + ticket.token;
}

}  // namespace web
