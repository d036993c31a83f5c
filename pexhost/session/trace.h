// trace.h - the host's event trace of a headless run: one event a line, flushed at once, so a
// test sees every event up to the moment the host stopped.
//
// Texts in events are double-quoted; `\"`, `\\` and `\xHH` (control bytes) are escaped, CP437
// is written as UTF-8.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace session {

class Trace {
public:
    Trace() = default;
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;
    ~Trace();

    bool Open(const std::filesystem::path &path, std::string *error);
    void Line(std::string_view event);

private:
    std::FILE *file_ = nullptr;
};

// A CP437 text as a quoted trace text.
std::string TraceQuote(std::string_view cp437);

// A CP437 text as UTF-8 for one line of a log: control bytes as \xHH.
std::string LogText(std::string_view cp437);
// The same within `most` bytes: a longer text is cut after a whole character and ends in
// kLogTextCut.
std::string LogText(std::string_view cp437, size_t most);
inline constexpr std::string_view kLogTextCut = " [cut]";

// Seconds with three decimals, "12.345".
std::string FormatSeconds(int64_t milliseconds);

}  // namespace session
