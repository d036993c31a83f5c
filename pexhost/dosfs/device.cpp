// device.cpp - DOS device names and what opening one gives.
//
// As on DOS, a device is named by the last component of a path whatever stands before it, and
// its name is the part before the first dot ("C:\X\PRN.TXT" is PRN). The system maps PRN,
// LPT1..LPT3 and AUX to a host file (appended to) or to "|command" (the output goes to the
// command's standard input); the map's values are host paths and commands as the sysop wrote
// them. NUL takes everything and keeps nothing. CON is the caller's screen, which a plug-in
// reaches through the host's terminal services only. Devices are for writing.
#include <array>
#include <cerrno>
#include <cstring>

#include "pexhost/dosfs/internal.h"

namespace dosfs::detail {
namespace {

constexpr std::array<std::string_view, 7> kDevices = {"PRN", "LPT1", "LPT2", "LPT3",
                                                      "AUX", "NUL",  "CON"};

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

class Sink final : public File {
public:
    char *Gets(char *, int) override { return nullptr; }
    size_t Read(void *, size_t, size_t) override { return 0; }
    size_t Write(const void *, size_t size, size_t count) override { return size == 0 ? 0 : count; }
    void Rewind() override {}
    int Close() override { return 0; }
};

const std::string *MappedTo(const DriveMap &map, const std::string &device) {
    for (const auto &[name, target] : map.devices) {
        if (name.size() != device.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size(); ++i) same = same && UpperAscii(name[i]) == device[i];
        if (same && !target.empty()) return &target;
    }
    return nullptr;
}

}  // namespace

std::string DeviceName(std::string_view dos_path) {
    const size_t slash = dos_path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? dos_path : dos_path.substr(slash + 1);
    if (slash == std::string_view::npos && name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    name = name.substr(0, name.find('.'));
    std::string upper(name);
    for (char &c : upper) c = UpperAscii(c);
    for (std::string_view device : kDevices) {
        if (upper == device) return upper;
    }
    return {};
}

std::unique_ptr<File> OpenDevice(const DriveMap &map, const std::string &device, const Mode &mode,
                                 std::string *error) {
    if (device == "CON") {
        *error = "CON is not available; the screen is reached through the terminal";
        return nullptr;
    }
    if (mode.Reads()) {
        *error = device + " cannot be read";
        return nullptr;
    }
    if (device == "NUL") return std::make_unique<Sink>();
    const std::string *target = MappedTo(map, device);
    if (target == nullptr) {
        *error = device + " is not mapped to anything";
        return nullptr;
    }
    if (target->front() == '|') {
        FILE *pipe = popen(target->c_str() + 1, "we");
        if (pipe == nullptr) {
            *error = device + ": cannot start " + target->substr(1);
            return nullptr;
        }
        return MakeStream(pipe, mode, Carrier::Pipe);
    }
    FILE *file = fopen(target->c_str(), "abe");
    if (file == nullptr) {
        *error = device + ": cannot open " + *target + ": " + std::strerror(errno);
        return nullptr;
    }
    return MakeStream(file, mode, Carrier::File);
}

}  // namespace dosfs::detail
