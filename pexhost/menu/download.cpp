// download.cpp - menu function 32: a file of the DOS file view goes to the caller.
//
// The data text holds switches; only /F=PATH counts (PATH a DOS path, double-quoted when it
// holds blanks), the others are the DOS download's own and are ignored. PATH must name an
// existing regular file on a drive of the node's DOS view (dosfs refuses what would leave a
// drive; a device is no file). At the local console, and in a headless run, the file is copied
// into the system's download directory, under a name of its own when that name is taken
// (NAME-1.EXT, NAME-2.EXT, ...), and the caller is told where. A remote caller on a real line
// receives it by ZMODEM: `sz` (lrzsz) runs on the caller's line (the backend's: the line's
// descriptors, or a telnet connection through its protocol) while the host waits, past the line
// output, whose screen model then draws the caller's screen anew; when no `sz` is installed the
// caller is told so, and a transfer that did not complete is told and logged.
// A caller whose own side fetches downloads (a web caller's browser) is offered a one-time link
// instead, which his page opens; he is shown it too. Traced as `download "PATH" "WHERE"`,
// logged.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "pexhost/menu/menu.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/session/trace.h"

namespace menu {
namespace {

namespace fs = std::filesystem;

constexpr int kMostNames = 1000;

bool SwitchAt(std::string_view data, size_t at) {
    return (at == 0 || data[at - 1] == ' ' || data[at - 1] == '\t') && data[at] == '/' &&
           std::toupper(static_cast<unsigned char>(data[at + 1])) == 'F' && data[at + 2] == '=';
}

// The value of /F= in the data text (up to the next blank, or double-quoted); nullopt when
// there is none.
std::optional<std::string> FileSwitch(std::string_view data) {
    for (size_t at = 0; at + 3 <= data.size(); ++at) {
        if (!SwitchAt(data, at)) continue;
        size_t start = at + 3;
        const bool quoted = start < data.size() && data[start] == '"';
        if (quoted) ++start;
        const size_t end = quoted ? data.find('"', start) : data.find_first_of(" \t", start);
        return std::string(data.substr(start, end == std::string_view::npos ? end : end - start));
    }
    return std::nullopt;
}

// Opens a new file in dir named after name, NAME-1.EXT ... when it is taken; -1 when none.
int CreateUnique(const fs::path &dir, const fs::path &name, fs::path *chosen) {
    const std::string stem = name.stem().string();
    const std::string extension = name.extension().string();
    for (int n = 0; n < kMostNames; ++n) {
        *chosen = dir / (n == 0 ? name.string() : stem + "-" + std::to_string(n) + extension);
        const int fd = ::open(chosen->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool CopyInto(int to, const fs::path &from) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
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
    const fs::path relative = path.lexically_relative(host.system->root);
    return !relative.empty() && *relative.begin() != ".." ? relative.string() : path.string();
}

void CopyToDownloads(services::Host &host, const std::string &dos_path, const fs::path &file) {
    const fs::path &dir = host.system->download_dir;
    std::error_code failure;
    fs::create_directories(dir, failure);
    fs::path target;
    const int fd = CreateUnique(dir, file.filename(), &target);
    bool copied = fd >= 0 && CopyInto(fd, file);
    const int why = errno;
    if (fd >= 0) copied = ::close(fd) == 0 && copied;
    if (!copied) {
        if (fd >= 0) fs::remove(target, failure);
        Tell(host, "The file could not be copied into the download directory.\n");
        services::LogLine(host, 0, "Download of " + dos_path + " failed: " + dir.string() +
                                       " cannot take it: " + std::strerror(why));
        return;
    }
    services::TraceEvent(host, "download " + session::TraceQuote(dos_path) + " " +
                                   session::TraceQuote(Shown(host, target)));
    services::LogLine(host, 0, "Download of " + dos_path + " copied to " + target.string());
    Tell(host, "\nThe file is now " + target.string() + "\n");
    WaitEnter(host);
}

// The transfer program on PATH; empty when none is installed.
std::string FindProgram(const char *name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "";
}

void SendByZmodem(services::Host &host, const std::string &dos_path, const fs::path &file) {
    const std::string sz = FindProgram("sz");
    if (sz.empty()) {
        Tell(host, "No file transfer program is installed here; the file cannot be sent.\n");
        services::LogLine(host, 0, "Download of " + dos_path + " impossible: no sz (lrzsz)");
        return;
    }
    Tell(host, "\nSending " + file.filename().string() +
                   " by ZMODEM. Start your download. Ctrl-X five times cancels it.\n");
    session::Session &line = *host.session;
    // The line carries the transfer's binary: everything drawn so far goes out first, and what
    // the caller's terminal shows afterwards is for the screen model to draw anew.
    session::Flush(line);
    const int status = line.backend->RunOnLine(line, {sz, "-q", "--", file.string()});
    session::ScreenUnknown(line);
    const bool sent = status == 0;
    if (sent) {
        services::LogLine(host, 0, "Download of " + dos_path + " sent by ZMODEM");
    } else {
        services::LogLine(host, 0, "Download of " + dos_path +
                                       " by ZMODEM did not complete (refused or broken off, " +
                                       (status < 0 ? std::string("sz stopped")
                                                   : "sz status " + std::to_string(status)) +
                                       ")");
    }
    if (line.end_requested && !line.carrier) return;
    Tell(host, sent ? "\nThe file was sent.\n" : "\nThe transfer did not complete.\n");
}

// A file name fit for a link: letters, digits, '.', '-', '_'; everything else '_'.
std::string LinkName(const std::string &name) {
    std::string out;
    for (char c : name) {
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                          c == '_';
        out += kept ? c : '_';
    }
    constexpr size_t kMostLength = 128;
    out.resize(std::min(out.size(), kMostLength));
    return out.empty() || out.front() == '.' ? "download" : out;
}

void OfferLink(services::Host &host, const std::string &dos_path, const fs::path &file) {
    session::Session &line = *host.session;
    const std::string name = LinkName(file.filename().string());
    std::string why;
    const std::string link = line.backend->OfferDownload(line, file.string(), name, &why);
    if (link.empty()) {
        Tell(host, "\nThe file cannot be offered now.\n");
        services::LogLine(host, 0, "Download of " + dos_path + " not offered: " + why);
        return;
    }
    services::TraceEvent(host, "download " + session::TraceQuote(dos_path) + " " +
                                   session::TraceQuote(name));
    services::LogLine(host, 0, "Download of " + dos_path + " offered as " + name);
    Tell(host, "\nYour browser fetches " + name + " now; if it does not, open this link\n"
               "(it works once, for a few minutes):\n" + link + "\n");
    WaitEnter(host);
}

}  // namespace

void DownloadFunction(services::Host &host, const char *data) {
    services::LogLine(host, 0, LogName(PEX_MENU_DOWNLOAD) + " " + data);
    const std::optional<std::string> dos_path = FileSwitch(data);
    if (!dos_path || dos_path->empty()) {
        services::LogLine(host, 0, "Download without a file (/F=)");
        return;
    }
    const auto resolved = dosfs::Resolve(host.drives, *dos_path, dosfs::Need::Existing);
    std::error_code failure;
    if (!resolved || resolved->drive == 0 || !fs::is_regular_file(resolved->host_path, failure)) {
        Tell(host, "The file " + *dos_path + " is not there.\n");
        services::LogLine(host, 0, "Download of " + *dos_path + " refused: no such file");
        return;
    }
    if (host.session->remote && host.session->backend->OffersDownloads()) {
        OfferLink(host, *dos_path, resolved->host_path);
    } else if (host.session->remote && host.session->backend->HasLine()) {
        SendByZmodem(host, *dos_path, resolved->host_path);
    } else {
        CopyToDownloads(host, *dos_path, resolved->host_path);
    }
}

}  // namespace menu
