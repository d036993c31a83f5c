// node.cpp - drives with %n, and the directories a node needs.
#include "pexhost/cli/node.h"

#include <cctype>
#include <filesystem>
#include <sstream>

#include "pexhost/config/pb_files.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Replaces every %n, and goes on behind the inserted digits so that they are not scanned again.
// For node 12, "n%n/c%n" becomes "n12/c12"; a text without %n comes back unchanged.
std::string WithNode(std::string text, int node) {
    const std::string number = std::to_string(node);
    for (size_t at = text.find("%n"); at != std::string::npos; at = text.find("%n", at)) {
        text.replace(at, 2, number);
        at += number.size();
    }
    return text;
}

bool MakeDirectory(const fs::path &path, std::string *error) {
    std::error_code failure;
    fs::create_directories(path, failure);
    // A directory that already exists is no failure for create_directories, so its return value is
    // not used. The error code and what now stands at the path decide.
    if (failure || !fs::is_directory(path)) {
        *error = "cannot create " + path.string() + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace

// Only works out the path and creates nothing; the caller passes the result to MakeDirectory. On
// failure *host may already hold the drive's directory or part of the path, so it counts only when
// true is returned.
bool HostDirectory(const dosfs::DriveMap &drives, const std::string &dos_path, fs::path *host,
                   std::string *error) {
    // What exists is found as the DOS view finds it (any letter case); what is missing is made
    // with the names as written.
    if (auto existing = dosfs::Resolve(drives, dos_path, dosfs::Need::Existing);
        existing && !existing->host_path.empty()) {
        *host = existing->host_path;
        return true;
    }
    // The letter is raised to upper case because the map is searched by exact key: "c:\WORK" looks
    // for 'C'. A path without a drive gives '\0', which stands for no letter and leads to the
    // error below.
    const char letter = dos_path.size() >= 2 && dos_path[1] == ':'
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])))
                            : '\0';
    const auto drive = drives.drives.find(letter);
    if (drive == drives.drives.end()) {
        *error = "the directory " + dos_path + " is on no drive of the system";
        return false;
    }
    *host = drive->second;
    // With C on /srv/c, "C:\WORK\N1" is cut to "\WORK\N1" and becomes /srv/c/WORK/N1. The leading
    // backslash yields an empty first part, which is skipped like doubled backslashes are.
    std::stringstream parts(dos_path.substr(2));
    for (std::string part; std::getline(parts, part, '\\');) {
        if (part.empty() || part == ".") continue;
        // A ".." could climb out of the drive's host directory, so it is refused instead of
        // resolved.
        if (part == "..") {
            *error = "the directory " + dos_path + " may not name ..";
            return false;
        }
        *host /= part;
    }
    return true;
}

// Fills *drives from scratch, then uses it to place the work and system directories, so the drive
// loop has to come first. On failure *drives may be partly filled, and directories already made
// stay.
bool SetUpNode(const config::System &system, int node, dosfs::DriveMap *drives,
               std::string *error, std::vector<std::string> *notes) {
    drives->drives.clear();
    for (const auto &[letter, directory] : system.drives) {
        fs::path path = WithNode(directory, node);
        if (path.is_relative()) path = system.root / path;
        if (!MakeDirectory(path, error)) return false;
        std::error_code failure;
        // canonical needs an existing path, which is why the directory is made before this. The
        // map then holds absolute paths with symbolic links resolved.
        drives->drives[letter] = fs::canonical(path, failure);
        if (failure) {
            *error = "cannot use " + path.string() + ": " + failure.message();
            return false;
        }
    }
    drives->current_dir = system.work_dir;
    drives->devices = system.devices;
    fs::path work, system_dir;
    // The chain runs left to right and stops at the first failure, whose text is left in *error.
    // WritePbFiles comes last because it is given the system directory, which must be found and
    // made before.
    return HostDirectory(*drives, system.work_dir, &work, error) && MakeDirectory(work, error) &&
           HostDirectory(*drives, system.system_dir, &system_dir, error) &&
           MakeDirectory(system_dir, error) && config::WritePbFiles(system, system_dir, error, notes);
}

}  // namespace cli
