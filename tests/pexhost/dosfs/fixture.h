// fixture.h - a scratch system for the DOS file view tests: drives C: and D: as directories
// under a fresh temporary directory (with "outside" beside them, on no drive), the current
// directory C:\WORK\, and helpers to make and read host files byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pexhost/dosfs/dosfs.h"

namespace dosfs_test {

namespace fs = std::filesystem;

inline std::string ReadHost(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHost(const fs::path &file, const std::string &bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class DosFsTest : public ::testing::Test {
protected:
    DosFsTest() {
        std::string pattern = (fs::temp_directory_path() / "dosfs-test-XXXXXX").string();
        root_ = fs::canonical(mkdtemp(pattern.data()));
        fs::create_directories(root_ / "C" / "WORK");
        fs::create_directories(root_ / "D");
        fs::create_directories(root_ / "outside");
        map_.drives['C'] = root_ / "C";
        map_.drives['D'] = root_ / "D";
        map_.current_dir = "C:\\WORK\\";
    }
    ~DosFsTest() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path C(const std::string &relative = {}) const { return root_ / "C" / relative; }
    fs::path D(const std::string &relative = {}) const { return root_ / "D" / relative; }

    // The host path a DOS path resolves to, or "(refused)".
    std::string Where(const std::string &dos_path, dosfs::Need need = dosfs::Need::Existing) {
        const auto resolved = dosfs::Resolve(map_, dos_path, need);
        if (!resolved) return "(refused)";
        if (!resolved->device.empty()) return "(device " + resolved->device + ")";
        return resolved->host_path.lexically_relative(root_).string();
    }

    // Everything a DOS file holds, read with `mode`; "(refused)" when it does not open.
    std::string ReadAll(const std::string &dos_path, const std::string &mode) {
        auto file = dosfs::Open(map_, dos_path, mode, nullptr);
        if (file == nullptr) return "(refused)";
        std::string text;
        char buffer[7];
        for (size_t got; (got = file->Read(buffer, 1, sizeof buffer)) > 0;) text.append(buffer, got);
        EXPECT_EQ(file->Close(), 0);
        return text;
    }

    bool WriteAll(const std::string &dos_path, const std::string &mode, const std::string &bytes) {
        auto file = dosfs::Open(map_, dos_path, mode, nullptr);
        if (file == nullptr) return false;
        const bool written = file->Write(bytes.data(), 1, bytes.size()) == bytes.size();
        return file->Close() == 0 && written;
    }

    fs::path root_;
    dosfs::DriveMap map_;
};

}  // namespace dosfs_test
