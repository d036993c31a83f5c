// work_folder.h - the folder one packet or reply packet is made or unpacked in: new and empty
// (mkdtemp, the owner's alone), under a parent of the caller's choice (the node's folder, the
// system's root), removed with everything in it when it goes, so that no caller's mail stays
// behind.
#pragma once

#include <filesystem>
#include <string>

namespace qwk {

class WorkFolder {
public:
    // Makes parent/offline-XXXXXX; ok() says whether it was made, error() why not.
    explicit WorkFolder(const std::filesystem::path &parent);
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string &error() const { return error_; }
    const std::filesystem::path &path() const { return path_; }
    // A new empty folder inside it (a reply packet's members), made on first use.
    std::filesystem::path Sub(const std::string &name) const;

private:
    std::filesystem::path path_;
    std::string error_;
};

// Removes the work folders in `parent` that a run stopped outright (kill -9) left behind.
void RemoveWorkFolders(const std::filesystem::path &parent);

}  // namespace qwk
