// internal.h - what the parts of the DOS file view share: the parsed mode string, the device
// names, and the stream that carries DOS text translation over a host FILE.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pexhost/dosfs/dosfs.h"

namespace dosfs::detail {

// A C mode string: 'r', 'w' or 'a', then at most one each of 't', 'b' and '+' in any order
// ("t" and "b" not both). Without 'b' the file is in text mode, as DOS opened it by default.
struct Mode {
    char kind = 'r';
    bool update = false;
    bool binary = false;
    bool Reads() const { return kind == 'r' || update; }
    bool Writes() const { return kind != 'r' || update; }
};

std::optional<Mode> ParseMode(std::string_view mode);

// The device a path's last component names ("PRN", "LPT1".."LPT3", "AUX", "NUL", "CON"), also
// with an extension or a trailing colon; empty when it names none.
std::string DeviceName(std::string_view dos_path);

// Opens what a device is mapped to; nullptr and a reason when it cannot be opened.
std::unique_ptr<File> OpenDevice(const DriveMap &map, const std::string &device, const Mode &mode,
                                 std::string *error);

// How a stream's FILE ends: fclose for a file, pclose for a command's pipe.
enum class Carrier { File, Pipe };

// A File over an open FILE (which it owns), translating line ends in text mode.
std::unique_ptr<File> MakeStream(FILE *stream, const Mode &mode, Carrier carrier);

}  // namespace dosfs::detail
