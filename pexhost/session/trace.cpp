// trace.cpp - writing trace lines, and the quoting shared by the trace and the system log.
#include "pexhost/session/trace.h"

#include <cerrno>
#include <cstring>

#include "pexhost/codepage/cp437.h"

namespace session {
namespace {

// Writes trace events to a file, one a line, and turns CP437 text into UTF-8 that stays on one
// line. TraceQuote and LogText share this escaping: a line feed becomes the four characters \x0A,
// so it cannot split an event. Only TraceQuote escapes quotes and backslashes, since only its text
// has a closing quote to protect.
void AppendEscaped(std::string_view cp437, bool quotes, std::string &out) {
    for (char ch : cp437) {
        const auto byte = static_cast<uint8_t>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else if (quotes && (ch == '"' || ch == '\\')) {
            out += '\\';
            out += ch;
        } else {
            codepage::AppendUtf8(codepage::Cp437ToUnicode(byte), out);
        }
    }
}

}  // namespace

Trace::~Trace() {
    if (file_ != nullptr) std::fclose(file_);
}

bool Trace::Open(const std::filesystem::path &path, std::string *error) {
    // Mode "w" empties a trace already at this path.
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        *error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Trace::Line(std::string_view event) {
    // Without an opened file the event is dropped, so callers need no check.
    if (file_ == nullptr) return;
    std::fwrite(event.data(), 1, event.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

std::string TraceQuote(std::string_view cp437) {
    std::string out = "\"";
    AppendEscaped(cp437, true, out);
    out += '"';
    return out;
}

std::string LogText(std::string_view cp437) {
    std::string out;
    AppendEscaped(cp437, false, out);
    return out;
}

std::string LogText(std::string_view cp437, size_t most) {
    std::string out = LogText(cp437);
    if (out.size() <= most) return out;
    const size_t room = most > kLogTextCut.size() ? most - kLogTextCut.size() : 0;
    out.clear();
    for (size_t at = 0; at < cp437.size(); ++at) {
        const size_t before = out.size();
        AppendEscaped(cp437.substr(at, 1), false, out);
        if (out.size() > room) {
            out.resize(before);
            break;
        }
    }
    out += kLogTextCut.substr(0, most - out.size());
    return out;
}

std::string FormatSeconds(int64_t milliseconds) {
    char text[32];
    // The remainder is padded to three digits: 12045 prints as "12.045".
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(milliseconds / 1000),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

}  // namespace session
