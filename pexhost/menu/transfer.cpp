// transfer.cpp - downloads to the caller and uploads from him, on every kind of line
// (transfer.h).
#include "pexhost/menu/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pexhost/menu/prompts.h"
#include "pexhost/session/trace.h"

namespace menu {
namespace {

namespace fs = std::filesystem;

// CreateUnique tries the plain name and then the suffixes -1 to -999. When all of these are taken
// it returns -1, with errno still EEXIST.
constexpr int kMostNames = 1000;
constexpr int kLongestPath = 250;

// Opens a new file in dir named after name, NAME-1.EXT ... when it is taken; -1 when none.
int CreateUnique(const fs::path &dir, const fs::path &name, fs::path *chosen) {
    // The number goes before the last extension only: MAIL.QWK becomes MAIL-1.QWK, and A.TAR.GZ
    // becomes A.TAR-1.GZ, because stem() takes off just the final part.
    const std::string stem = name.stem().string();
    const std::string extension = name.extension().string();
    for (int n = 0; n < kMostNames; ++n) {
        *chosen = dir / (n == 0 ? name.string() : stem + "-" + std::to_string(n) + extension);
        // O_EXCL makes the test for a taken name and the creation one step, so two nodes copying
        // the same name at once cannot get the same file, and an existing file is not overwritten.
        const int fd = ::open(chosen->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        // Only a taken name is worth another try. Any other error, such as a missing or full
        // directory, would meet the next name too, so it is returned at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Copies the file `from` into the open file `to`, at most `most` bytes when most > 0; false
// when it cannot be read, written, or holds more.
bool CopyInto(int to, const fs::path &from, uint64_t most = 0) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    char buffer[65536];
    bool ok = true;
    uint64_t copied = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        copied += static_cast<uint64_t>(got);
        // The count is checked before the chunk is written, so `to` does not grow past the limit.
        // With most = 100000 the first 65536 bytes are written; a second full read brings the
        // count to 131072 and the copy fails. The partial file is left for the caller to remove.
        if (most > 0 && copied > most) {
            ok = false;
            break;
        }
        // One write may take only part of the chunk, so the rest is offered again from `done`. A
        // write that takes nothing counts as a failure; otherwise this loop could go round without
        // end.
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok) break;
    }
    ::close(in);
    return ok;
}

// How a host path is shown in the trace: relative to the system root when it is inside it.
std::string Shown(const services::Host &host, const fs::path &path) {
    // The comparison is of the path texts alone, without a look at the disk. With the root
    // /srv/bbs, /srv/bbs/down/A.QWK is shown as down/A.QWK, while /tmp/A.QWK would begin with ".."
    // and is shown in full.
    const fs::path relative = path.lexically_relative(host.system->root);
    return !relative.empty() && *relative.begin() != ".." ? relative.string() : path.string();
}

// The console's download: a copy in the download directory; with `wait`, the caller reads
// where it went before he goes on.
bool CopyToDownloads(services::Host &host, const std::string &what, const fs::path &file,
                     bool wait) {
    const fs::path &dir = host.system->download_dir;
    std::error_code failure;
    // A failure here is not looked at: if the directory is still missing afterwards, CreateUnique
    // returns -1 and the download is reported as failed below.
    fs::create_directories(dir, failure);
    fs::path target;
    const int fd = CreateUnique(dir, file.filename(), &target);
    bool copied = fd >= 0 && CopyInto(fd, file);
    const int why = errno;
    // close() can be the first to report a failed write, so its result counts as well. It stands
    // on the left of && so that the descriptor is closed even after a failed copy.
    if (fd >= 0) copied = ::close(fd) == 0 && copied;
    if (!copied) {
        // Only a file created by this call is removed. When CreateUnique failed, `target` may name
        // somebody else's file, the last name found taken.
        if (fd >= 0) fs::remove(target, failure);
        Tell(host, "The file could not be copied into the download directory.\n");
        services::LogLine(host, 0, "Download of " + what + " failed: " + dir.string() +
                                       " cannot take it: " + std::strerror(why));
        return false;
    }
    services::TraceEvent(host, "download " + session::TraceQuote(what) + " " +
                                   session::TraceQuote(Shown(host, target)));
    services::LogLine(host, 0, "Download of " + what + " copied to " + target.string());
    Tell(host, "\nThe file is now " + target.string() + "\n");
    if (wait) WaitEnter(host);
    return true;
}

// The transfer program on PATH; empty when none is installed.
std::string FindProgram(const char *name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        // After the last entry find() gives npos, which min() turns into the end of the text.
        // `start` then becomes size + 1 and ends the loop.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        // An empty entry, as between the colons of "/usr/bin::/bin", is skipped; a shell would
        // take it for the current directory.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "";
}

// What makes the other end of a ZMODEM transfer give up: CAN bytes, then backspaces that take
// them off a terminal that shows them.
constexpr std::string_view kZmodemCancel = "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18"
                                           "\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08";

// Runs a transfer program on the caller's line: everything drawn so far goes out first, and
// what the caller's terminal shows afterwards is for the screen model to draw anew. When the
// program did not end well (the host stopped it at its bound, it broke off) the caller's own
// transfer program is told to give up, straight on the line, so that it does not wait on.
int RunTransfer(services::Host &host, const session::LineProgram &program) {
    session::Session &line = *host.session;
    session::Flush(line);
    const int status = line.backend->RunOnLine(line, program);
    if (status != 0 && line.carrier) line.backend->Write(line, kZmodemCancel);
    session::ScreenUnknown(line);
    return status;
}

// "sz status 3", "sz stopped" for the log.
std::string StatusText(const char *program, int status) {
    return status < 0 ? std::string(program) + " stopped"
                      : std::string(program) + " status " + std::to_string(status);
}

// Sends one file with sz and judges the result by its exit status alone: 0 means sent, and
// anything else, a negative status included, means it did not complete. The log line is written in
// both cases, even when the caller is gone.
bool SendByZmodem(services::Host &host, const std::string &what, const fs::path &file) {
    const std::string sz = FindProgram("sz");
    if (sz.empty()) {
        Tell(host, "No file transfer program is installed here; the file cannot be sent.\n");
        services::LogLine(host, 0, "Download of " + what + " impossible: no sz (lrzsz)");
        return false;
    }
    Tell(host, "\nSending " + file.filename().string() +
                   " by ZMODEM. Start your download. Ctrl-X five times cancels it.\n");
    // "--" ends the options, so that a file path beginning with a dash is not read as one. A
    // download leaves the folder empty and the bound 0; ReceiveByZmodem fills in both.
    const int status = RunTransfer(host, {{sz, "-q", "--", file.string()}, {}, 0});
    const bool sent = status == 0;
    services::LogLine(host, 0, "Download of " + what +
                                   (sent ? " sent by ZMODEM"
                                         : " by ZMODEM did not complete (refused or broken off, " +
                                               StatusText("sz", status) + ")"));
    // With the carrier gone nobody is there to read the outcome. When the run is to end but the
    // line still stands, the caller is told.
    if (host.session->end_requested && !host.session->carrier) return sent;
    Tell(host, sent ? "\nThe file was sent.\n" : "\nThe transfer did not complete.\n");
    return sent;
}

// A file name fit for a link: letters, digits, '.', '-', '_'; everything else '_'.
std::string LinkName(const std::string &name) {
    std::string out;
    for (char c : name) {
        // The cast is needed for CP437 or UTF-8 names: a plain char may be negative there, and
        // isalnum is undefined for such values.
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                          c == '_';
        out += kept ? c : '_';
    }
    constexpr size_t kMostLength = 128;
    out.resize(std::min(out.size(), kMostLength));
    // A leading dot is refused whole, so "..", ".profile" and an empty name all become "download".
    // As separators were replaced above, the result is a single plain name that ReceiveFromPath
    // can join to its folder.
    return out.empty() || out.front() == '.' ? "download" : out;
}

// Offers the file through the backend as a link. The result depends on `whole`: without it, true
// means only that the link was offered and the caller has read the text; with it, true means the
// backend reported the file fetched completely. A function that changes something once the caller
// has the file needs `whole`.
bool OfferLink(services::Host &host, const std::string &what, const fs::path &file, bool whole) {
    session::Session &line = *host.session;
    const std::string name = LinkName(file.filename().string());
    std::string why;
    const std::string link = line.backend->OfferDownload(line, file.string(), name, &why);
    if (link.empty()) {
        Tell(host, "\nThe file cannot be offered now.\n");
        services::LogLine(host, 0, "Download of " + what + " not offered: " + why);
        return false;
    }
    services::TraceEvent(host, "download " + session::TraceQuote(what) + " " +
                                   session::TraceQuote(name));
    services::LogLine(host, 0, "Download of " + what + " offered as " + name);
    Tell(host, "\nYour browser fetches " + name + " now; if it does not, open this link\n"
               "(it works once, for a few minutes):\n" + link + "\n");
    // The link stays on the screen until Enter, since whatever is drawn next could cover it before
    // the caller has used it.
    if (!whole) {
        WaitEnter(host);
        return true;
    }
    Tell(host, "Waiting until your browser has it; any key gives up waiting.\n");
    const session::SideTransfer fetched = line.backend->WaitForFetch(line);
    services::LogLine(host, 0, "Download of " + what +
                                   (fetched == session::SideTransfer::Done
                                        ? " fetched whole"
                                        : " not fetched whole (the caller gave up waiting, or "
                                          "the link ran out)"));
    return fetched == session::SideTransfer::Done;
}

// The one regular file a transfer left in the folder; empty when it left none or several, or
// anything else.
fs::path OnlyFile(const fs::path &dir) {
    fs::path found;
    int count = 0;
    std::error_code failure;
    for (fs::directory_iterator it(dir, failure), end; !failure && it != end;
         it.increment(failure)) {
        // Everything in the folder counts, folders and links too, so one file beside a subfolder
        // gives 2 and the answer is empty.
        ++count;
        // is_regular_file follows a link to its target, so the second test is what keeps out a
        // link pointing at a regular file. A lone link thus leaves `found` empty.
        if (it->is_regular_file(failure) && !it->is_symlink(failure)) found = it->path();
    }
    return count == 1 ? found : fs::path();
}

// Whether a file in the folder reached the limit (the kernel stops a file there).
bool ReachedLimit(const fs::path &dir, uint64_t most) {
    std::error_code failure;
    for (fs::directory_iterator it(dir, failure), end; !failure && it != end;
         it.increment(failure)) {
        // A separate error code, so that one entry that cannot be examined does not end the loop
        // through `failure`.
        std::error_code size_failure;
        if (it->is_regular_file(size_failure) && it->file_size(size_failure) >= most) return true;
    }
    // No single file reached the limit, but several together may have: the session's own check is
    // asked about the folder with the same bound, the program's words left empty.
    return !session::WithinBound({{}, dir, most});
}

std::string Bytes(uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// What the caller and the log are told of an upload that came to nothing; nullopt.
std::optional<fs::path> Refused(services::Host &host, const std::string &what,
                                const std::string &tell, const std::string &log) {
    // Every refusal empties the folder, so neither a partial file nor several files stay behind.
    // The empty result lets the receivers end with `return Refused(...)`.
    ClearUploads(host);
    if (!host.session->end_requested) Tell(host, "\n" + tell + "\n");
    services::LogLine(host, 0, "Upload of a " + what + " " + log);
    return std::nullopt;
}

// Lets rz write into `dir`, then judges what lies there: first the size, then the exit status,
// then whether it is exactly one plain file.
std::optional<fs::path> ReceiveByZmodem(services::Host &host, const std::string &what,
                                        const fs::path &dir, uint64_t most) {
    const std::string rz = FindProgram("rz");
    if (rz.empty()) {
        return Refused(host, what, "No file transfer program is installed here; nothing can "
                                   "be received.", "impossible: no rz (lrzsz)");
    }
    Tell(host, "\nSend your " + what + " by ZMODEM now, at most " + Bytes(most) +
                   ".\nCtrl-X five times cancels it.\n");
    const int status = RunTransfer(host, {{rz, "-q", "-R"}, dir, most});
    // This comes before the status, because a transfer stopped at the limit also ends badly; the
    // other way round the caller would read that it did not complete and not learn that his file
    // is too large.
    if (ReachedLimit(dir, most)) {
        return Refused(host, what, "The file is larger than the " + Bytes(most) +
                                       " this board takes; nothing was kept.",
                       "refused: larger than upload_limit");
    }
    const fs::path file = OnlyFile(dir);
    if (status != 0 || file.empty()) {
        return Refused(host, what,
                       status != 0 ? "The transfer did not complete." : "Send one file only.",
                       status != 0 ? "by ZMODEM did not complete (" + StatusText("rz", status) + ")"
                                   : "refused: not one plain file");
    }
    return file;
}

// The backend puts the file into `dir` while the caller may give up with a key. `name` serves only
// the log; the path returned is the one found in the folder.
std::optional<fs::path> ReceiveFromPage(services::Host &host, const std::string &what,
                                        const fs::path &dir, uint64_t most) {
    session::Session &line = *host.session;
    Tell(host, "\nChoose your " + what + " in the box above the terminal and send it, at most " +
                   Bytes(most) + ".\nAny key here gives up.\n");
    std::string name, why;
    const session::SideTransfer received = line.backend->ReceiveUpload(line, dir, most, &name, &why);
    if (received == session::SideTransfer::GaveUp) {
        return Refused(host, what, "Nothing was sent.", "given up by the caller");
    }
    const fs::path file = OnlyFile(dir);
    if (received != session::SideTransfer::Done || file.empty()) {
        return Refused(host, what, "The file did not come: " + why + ".", "failed: " + why);
    }
    services::LogLine(host, 0, "Upload of a " + what + " received from the page as " + name);
    return file;
}

// For the console: the caller types a path on this machine and the file is copied, so his original
// stays untouched and the function that asked works on the copy in the upload folder.
std::optional<fs::path> ReceiveFromPath(services::Host &host, const std::string &what,
                                        const fs::path &dir, uint64_t most) {
    const std::optional<std::string> typed =
        AskLine(host, "\nPath of the " + what + " (Enter gives up): ", kLongestPath);
    if (!typed || typed->empty()) return Refused(host, what, "Nothing was taken.", "given up");
    const fs::path from = *typed;
    struct stat status{};
    // stat follows links, so a link to a regular file is accepted, while a directory, device or
    // pipe is refused before it is opened.
    if (::stat(from.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Refused(host, what, "There is no file " + *typed + ".", "refused: no such file");
    }
    if (static_cast<uint64_t>(status.st_size) > most) {
        return Refused(host, what, "The file is larger than the " + Bytes(most) +
                                       " this board takes; nothing was kept.",
                       "refused: larger than upload_limit");
    }
    const fs::path file = dir / LinkName(from.filename().string());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The limit is passed again although the size was checked above, as the file may grow between
    // the two.
    const bool copied = fd >= 0 && CopyInto(fd, from, most);
    // The order matters: close() is not called on a failed open, and it is called before `copied`
    // is looked at, so a failed copy does not leave the descriptor open.
    if (fd < 0 || ::close(fd) != 0 || !copied) {
        return Refused(host, what, "The file cannot be read.", "failed: cannot copy " + *typed);
    }
    return file;
}

}  // namespace

// Each node has its own folder, so nodes do not meet in one another's files: node 3 gets nodes/3
// below the root, and its uploads go to nodes/3/upload.
fs::path NodeFolder(const config::System &system, int node) {
    return system.root / "nodes" / std::to_string(node);
}

fs::path NodeFolder(const services::Host &host) { return NodeFolder(*host.system, host.node); }

fs::path UploadFolder(const config::System &system, int node) {
    return NodeFolder(system, node) / "upload";
}

fs::path UploadFolder(const services::Host &host) { return UploadFolder(*host.system, host.node); }

void ClearUploads(const services::Host &host) { ClearUploads(*host.system, host.node); }

// Empties the folder but keeps the folder itself. A missing folder just ends the loop at once, and
// an entry that cannot be removed does not stop the others from going.
void ClearUploads(const config::System &system, int node) {
    const fs::path dir = UploadFolder(system, node);
    std::error_code failure;
    for (fs::directory_iterator it(dir, failure), end; !failure && it != end;
         it.increment(failure)) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

// Chooses the way by the line: a link where the backend offers downloads, else ZMODEM where it has
// a line, else a copy into the download directory, for the console and for a remote session with
// neither. `whole` asks that true mean the caller has the file; the copy then also skips the wait
// for Enter.
bool SendToCaller(services::Host &host, const std::string &what, const fs::path &file,
                  bool whole) {
    if (host.session->remote && host.session->backend->OffersDownloads()) {
        return OfferLink(host, what, file, whole);
    }
    if (host.session->remote && host.session->backend->HasLine()) {
        return SendByZmodem(host, what, file);
    }
    return CopyToDownloads(host, what, file, !whole);
}

// Prepares the node's upload folder, lets one receiver fill it and returns the path inside it. The
// file stays there only until the next upload or ClearUploads, so the function that asked must be
// done with it by then.
std::optional<fs::path> ReceiveFromCaller(services::Host &host, const std::string &what) {
    const fs::path dir = UploadFolder(host);
    std::error_code failure;
    fs::create_directories(dir, failure);
    // `replace` sets the mode to exactly the owner's rights, also on a folder that existed before
    // with wider ones.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, failure);
    // Needed before any receiver runs: OnlyFile would count a leftover as a second file, and the
    // O_EXCL open in ReceiveFromPath would fail on a leftover of the same name.
    ClearUploads(host);
    const uint64_t most = static_cast<uint64_t>(host.system->upload_limit);
    std::optional<fs::path> file;
    if (host.session->remote && host.session->backend->OffersDownloads()) {
        file = ReceiveFromPage(host, what, dir, most);
    } else if (host.session->remote && host.session->backend->HasLine()) {
        file = ReceiveByZmodem(host, what, dir, most);
    } else if (!host.session->remote) {
        file = ReceiveFromPath(host, what, dir, most);
    } else {
        // Unlike a download, which falls back to a copy, a remote caller without a line is
        // refused: the path question would let him name files on this machine.
        file = Refused(host, what, "This line takes no uploads.", "impossible: no way to send");
    }
    // Refusals have already been logged by Refused, so only a received file is traced and logged
    // here.
    if (file) {
        services::TraceEvent(host, "upload " + session::TraceQuote(what) + " " +
                                       session::TraceQuote(file->filename().string()));
        services::LogLine(host, 0, "Upload of a " + what + " received: " +
                                       file->filename().string() + ", " +
                                       Bytes(fs::file_size(*file, failure)));
    }
    return file;
}

}  // namespace menu
