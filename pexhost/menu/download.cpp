// download.cpp - menu function 32: a file of the DOS file view goes to the caller.
//
// The data text holds switches; only /F=PATH counts (PATH a DOS path, double-quoted when it
// holds blanks), the others are the DOS download's own and are ignored. PATH must name an
// existing regular file on a drive of the node's DOS view (dosfs refuses what would leave a
// drive; a device is no file). The file goes to the caller as transfer.h sends every download:
// copied into the download directory at the console, by ZMODEM on a line, as a one-time link to
// a web caller's page (which counts as sent once offered). Traced as `download "PATH" "WHERE"`,
// logged.
#include <cctype>
#include <filesystem>
#include <optional>

#include "pexhost/menu/menu.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/menu/transfer.h"

namespace menu {
namespace {

namespace fs = std::filesystem;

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
    SendToCaller(host, *dos_path, resolved->host_path, false);
}

}  // namespace menu
