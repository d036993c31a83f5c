// Feeds any bytes to the DOS file view over a small fixed tree (drives C: and D:, a directory
// beside them on no drive, symbolic links leading in and out). The first byte picks the need
// and a Gets buffer size; the rest is a DOS path, and also the content of a file read in text
// mode. A resolved path must lie inside its drive's directory and exist unless it may be new;
// Gets and Read must give the same text, which never holds a Ctrl-Z and is never longer than
// the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pexhost/dosfs/dosfs.h"

namespace {

namespace fs = std::filesystem;

struct Tree {
    fs::path root;
    dosfs::DriveMap map;
};

const Tree &MakeTree() {
    static Tree tree = [] {
        Tree t;
        std::string pattern = (fs::temp_directory_path() / "fuzz-dosfs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        t.root = fs::canonical(pattern);
        for (const char *dir : {"C/WORK/SUB", "C/Work2", "D/PB/PEX", "outside"}) fs::create_directories(t.root / dir);
        for (const char *file : {"C/TAGMAILS.TXT", "C/WORK/MSGTMP", "C/WORK/msgtmp", "D/PB/MESSAGES.PB", "outside/secret"}) {
            std::ofstream(t.root / file) << "x\r\n";
        }
        fs::create_directory_symlink(t.root / "D/PB", t.root / "D/IN");
        fs::create_directory_symlink(t.root / "outside", t.root / "D/OUT");
        fs::create_symlink("../../outside/secret", t.root / "C/WORK/SECRET");
        fs::create_symlink(t.root / "outside/none", t.root / "C/WORK/DANGLING");
        t.map.drives['C'] = t.root / "C";
        t.map.drives['D'] = t.root / "D";
        t.map.current_dir = "C:\\WORK\\";
        // Held apart from the tree, which is gone by the time exit handlers run.
        static const fs::path *const scratch = new fs::path(t.root);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*scratch, ignored);
        });
        return t;
    }();
    return tree;
}

// A new name too long for the host cannot be canonical itself; its directory can.
fs::path Canonical(const fs::path &path, std::error_code &error) {
    fs::path canonical = fs::weakly_canonical(path, error);
    if (!error) return canonical;
    canonical = fs::weakly_canonical(path.parent_path(), error) / path.filename();
    return canonical;
}

bool Inside(const fs::path &path, const fs::path &root) {
    std::error_code error;
    const std::string p = Canonical(path, error).native();
    const std::string &r = root.native();
    return !error && p.compare(0, r.size(), r) == 0 && (p.size() == r.size() || p[r.size()] == '/');
}

void CheckResolve(const Tree &tree, std::string_view path, dosfs::Need need) {
    const auto resolved = dosfs::Resolve(tree.map, path, need);
    if (!resolved || !resolved->device.empty()) return;
    const auto drive = tree.map.drives.find(resolved->drive);
    if (drive == tree.map.drives.end() || !Inside(resolved->host_path, drive->second)) std::abort();
    std::error_code error;
    if (need == dosfs::Need::Existing && !fs::exists(fs::symlink_status(resolved->host_path, error))) std::abort();
}

void CheckText(const Tree &tree, std::string_view bytes, int gets_size) {
    std::ofstream(tree.root / "C/WORK/FUZZ.TXT", std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto by_lines = dosfs::Open(tree.map, "fuzz.txt", "rt", nullptr);
    auto by_blocks = dosfs::Open(tree.map, "FUZZ.TXT", "r", nullptr);
    if (by_lines == nullptr || by_blocks == nullptr) std::abort();
    // A NUL in the file ends what Gets's caller can see of a line: compare only without one.
    const bool comparable = bytes.find('\0') == std::string_view::npos;
    std::string lines;
    std::string buffer(static_cast<size_t>(gets_size), '\0');
    while (const char *line = by_lines->Gets(buffer.data(), gets_size)) {
        const std::string piece(line);
        if ((comparable && piece.empty()) || piece.size() >= static_cast<size_t>(gets_size)) std::abort();
        lines += piece;
    }
    std::string blocks(bytes.size() + 1, '\0');
    blocks.resize(by_blocks->Read(blocks.data(), 1, blocks.size()));
    if (comparable && lines != blocks) std::abort();
    if (blocks.size() > bytes.size() || blocks.find('\x1A') != std::string::npos) std::abort();
    if (by_lines->Close() != 0 || by_blocks->Close() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const Tree &tree = MakeTree();
    const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    CheckResolve(tree, rest, (data[0] & 1) ? dosfs::Need::Create : dosfs::Need::Existing);
    auto file = dosfs::Open(tree.map, rest, "rb", nullptr);
    if (file != nullptr) file->Close();
    CheckText(tree, rest, 2 + (data[0] >> 1) % 64);
    return 0;
}
