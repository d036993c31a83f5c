// node.cpp - drives with %n, and the directories a node needs.
#include "pexhost/call/node.h"

#include <cctype>
#include <filesystem>
#include <sstream>

#include "pexhost/common/local_time.h"
#include "pexhost/config/pb_files.h"
#include "pexhost/menu/transfer.h"
#include "pexhost/qwk/work_folder.h"

namespace call {
namespace {

namespace fs = std::filesystem;

// Gives a node its host directories when it starts and clears it when a call ends. SetUpNode fills
// the drive map, and HostDirectory and ClearWorkFiles find their DOS paths through that map, so it
// has to be set up first. Setting up stops at the first failure and tells it in *error. Clearing
// goes on past failures, and only what becomes of a caller's draft is told in *notes.
constexpr const char *kWorkFiles[] = {"MSGTMP", "MSGTEMP", "C:\\TAGMAILS.TXT",
                                      "C:\\MESSAGE.TXT"};
// Kept out of kWorkFiles because those are deleted outright, while a draft with text in it is
// moved to unsaved/.
constexpr const char *kDraftFile = "MSGTMP!";
constexpr const char *kUnsavedFolder = "unsaved";

// A name in unsaved/ that is not taken yet: node2-20240501-120301.txt, then -1, -2, ...
fs::path UnsavedName(const fs::path &folder, int node, int64_t now) {
    const std::string stem =
        "node" + std::to_string(node) + "-" + common::LocalTimeText(now, "%Y%m%d-%H%M%S");
    // With an error code, fs::exists does not throw; a failed check counts as "not there" and ends
    // the loop.
    std::error_code failure;
    fs::path name = folder / (stem + ".txt");
    // The search for a free name matters because fs::rename replaces an existing file: a second
    // draft of the same node in the same second would wipe out the first.
    for (int n = 1; fs::exists(name, failure); ++n) {
        name = folder / (stem + "-" + std::to_string(n) + ".txt");
    }
    return name;
}

// Moves a draft that is left out of the node; false (and the draft where it was) on failure.
bool KeepUnsavedDraft(const config::System &system, int node, const fs::path &draft,
                      int64_t now, std::vector<std::string> *notes) {
    const fs::path folder = system.root / kUnsavedFolder;
    std::error_code failure;
    // The result is not looked at here: without the folder both the rename and the copy below
    // fail, and that failure is the one reported.
    fs::create_directories(folder, failure);
    const fs::path kept = UnsavedName(folder, node, now);
    fs::rename(draft, kept, failure);
    // A rename cannot cross file systems, and a drive of the node may lie on another one than the
    // system's root; then the draft is copied and the original removed. A failed remove counts as
    // a failure too.
    if (failure) {
        failure.clear();
        fs::copy_file(draft, kept, failure);
        if (!failure) fs::remove(draft, failure);
    }
    if (failure) {
        if (notes) notes->push_back("The unsaved draft " + draft.string() + " cannot be moved to " +
                                    folder.string() + ": " + failure.message());
        return false;
    }
    if (notes) notes->push_back("An unsaved message text of the call is kept in " + kept.string());
    return true;
}

// Puts the node number in place of each %n: "nodes/%n/c" becomes "nodes/12/c" for node 12.
std::string WithNode(std::string text, int node) {
    const std::string number = std::to_string(node);
    for (size_t at = text.find("%n"); at != std::string::npos; at = text.find("%n", at)) {
        text.replace(at, 2, number);
        // Goes on behind the inserted digits, so that the search does not look at them again.
        at += number.size();
    }
    return text;
}

bool MakeDirectory(const fs::path &path, std::string *error) {
    std::error_code failure;
    fs::create_directories(path, failure);
    // A directory that exists already is no error; the second test refuses a path where something
    // other than a directory stands.
    if (failure || !fs::is_directory(path)) {
        *error = "cannot create " + path.string() + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace

bool HostDirectory(const dosfs::DriveMap &drives, const std::string &dos_path, fs::path *host,
                   std::string *error) {
    // What exists is found as the DOS view finds it (any letter case); what is missing is made
    // with the names as written.
    if (auto existing = dosfs::Resolve(drives, dos_path, dosfs::Need::Existing);
        existing && !existing->host_path.empty()) {
        *host = existing->host_path;
        return true;
    }
    // Upper case, so that "c:\work" is looked up as 'C'. A path without a drive gets '\0', which
    // is no drive letter; that also keeps paths shorter than two characters away from the
    // substr(2) below.
    const char letter =
        dos_path.size() >= 2 && dos_path[1] == ':'
            ? static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])))
            : '\0';
    const auto drive = drives.drives.find(letter);
    if (drive == drives.drives.end()) {
        *error = "the directory " + dos_path + " is on no drive of the system";
        return false;
    }
    *host = drive->second;
    std::stringstream parts(dos_path.substr(2));
    // "C:\WORK\\IN\" is cut into "", "WORK", "", "IN"; the empty parts are skipped, which leaves
    // WORK/IN under the drive's directory.
    for (std::string part; std::getline(parts, part, '\\');) {
        if (part.empty() || part == ".") continue;
        // A ".." could climb above the drive's directory. *host holds the parts walked so far by
        // then, so it means something only when true is returned.
        if (part == "..") {
            *error = "the directory " + dos_path + " may not name ..";
            return false;
        }
        *host /= part;
    }
    return true;
}

void ClearWorkFiles(const config::System &system, int node, const dosfs::DriveMap &drives,
                    int64_t now, std::vector<std::string> *notes) {
    std::error_code failure;
    menu::ClearUploads(system, node);
    qwk::RemoveWorkFolders(menu::NodeFolder(system, node));
    for (const char *name : kWorkFiles) {
        const auto found = dosfs::Resolve(drives, name, dosfs::Need::Existing);
        // Only regular files are removed; a directory that happens to bear one of these names
        // stays.
        if (found && fs::is_regular_file(found->host_path, failure)) {
            fs::remove(found->host_path, failure);
        }
    }
    const auto draft = dosfs::Resolve(drives, kDraftFile, dosfs::Need::Existing);
    if (!draft || !fs::is_regular_file(draft->host_path, failure)) return;
    // An empty draft holds nothing worth keeping. When the size cannot be read the draft is
    // treated as one with text, and kept.
    if (fs::file_size(draft->host_path, failure) == 0 && !failure) {
        fs::remove(draft->host_path, failure);
        return;
    }
    KeepUnsavedDraft(system, node, draft->host_path, now, notes);
}

bool SetUpNode(const config::System &system, int node, dosfs::DriveMap *drives,
               std::string *error, std::vector<std::string> *notes) {
    drives->drives.clear();
    for (const auto &[letter, directory] : system.drives) {
        fs::path path = WithNode(directory, node);
        // Tested after %n is replaced; a relative directory counts from the system's root, not
        // from where the process was started.
        if (path.is_relative()) path = system.root / path;
        if (!MakeDirectory(path, error)) return false;
        std::error_code failure;
        // fs::canonical fails on a path that does not exist, so the directory has to be made
        // first.
        drives->drives[letter] = fs::canonical(path, failure);
        if (failure) {
            *error = "cannot use " + path.string() + ": " + failure.message();
            return false;
        }
    }
    drives->current_dir = system.work_dir;
    drives->devices = system.devices;
    fs::path work, system_dir;
    // The order counts: each directory is worked out through the finished drive map and then made,
    // and the selectors' files come last because they are written into system_dir.
    return HostDirectory(*drives, system.work_dir, &work, error) && MakeDirectory(work, error) &&
           HostDirectory(*drives, system.system_dir, &system_dir, error) &&
           MakeDirectory(system_dir, error) &&
           config::WritePbFiles(system, system_dir, error, notes);
}

}  // namespace call
