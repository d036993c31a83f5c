// demo_files.h - reading the demo system's files for the checks of tests/demo.
//
// Every path is relative to the demo folder (PEX_DEMO_DIR, set by the build). Files are read
// as bytes; a text file is a list of lines, each without its line end ("\n"). The plug-ins' text
// resource files and the source messages end every line, the last one included, with "\n".
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// The longest sender or addressee name and subject of the sample messages: the reader's header
// rows have room for them between its labels and the address and attribute columns.
inline constexpr size_t kLongestName = 25;
inline constexpr size_t kLongestSubject = 30;

std::filesystem::path DemoPath(const std::string &relative);

// The whole file; nullopt when it cannot be read.
std::optional<std::string> ReadBytes(const std::string &relative);

struct TextLines {
    std::vector<std::string> lines;
    bool ends_with_line_end = false; // the last line has its "\n"
    bool has_cr = false;             // a CR anywhere
};
TextLines SplitLines(const std::string &bytes);

// The PELLIX directory's files: "D/PB/PEX/PELLIX/<name>".
std::string PellixFile(const std::string &name);

// A colour text of the lister and the reader ("~Q^uit"): the characters without the markers
// "^", "~" and the byte 0xF8, which switch attributes and take no column.
std::string WithoutMarkers(const std::string &text);

// A plain decimal number line ("63"); nullopt when the line is anything else.
std::optional<int> PlainNumber(const std::string &line);

}  // namespace demo
