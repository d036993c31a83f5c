// text.cpp - a message's text: as stored, as display lines, and written to a host file.
//
// Stored texts end their lines with CR; other writers use CR LF or LF, and some end the text
// with a NUL. Display lines are what a reader shows: one per stored line, without ^A kludge
// lines, in CP437.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "pexhost/msgbase/internal.h"

namespace msgbase {

using namespace detail;

namespace {

// Splits at CR, CR LF or LF; a final line end makes no empty line after it.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The value of a ^ACHRS (or ^ACHARSET) line among the lines, or empty.
std::string CharsetInText(const std::vector<std::string_view> &lines) {
    for (std::string_view line : lines) {
        if (line.empty() || line[0] != '\x01') continue;
        line.remove_prefix(1);
        for (std::string_view word : {std::string_view("CHRS:"), std::string_view("CHARSET:")}) {
            if (line.size() < word.size()) continue;
            bool same = true;
            for (size_t i = 0; i < word.size() && same; ++i)
                same = std::toupper(static_cast<unsigned char>(line[i])) == word[i];
            if (!same) continue;
            std::string_view value = line.substr(word.size());
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return std::string(value);
        }
    }
    return {};
}

} // namespace

Status ReadText(Base &base, const Message &msg, std::string *raw) {
    base.error.clear();
    long long size = FileSize(base.jdt);
    if (size < 0) {
        base.error = FileName(base.jdt_path) + ": cannot read: " + std::strerror(errno);
        return Status::Error;
    }
    uint64_t end = uint64_t(msg.text_offset) + msg.text_length;
    if (end > static_cast<uint64_t>(size)) {
        base.error = FileName(base.jdt_path) + ": the text of message " +
                     std::to_string(msg.number) + " (offset " + std::to_string(msg.text_offset) +
                     ", length " + std::to_string(msg.text_length) +
                     ") runs past the end of the file (" + std::to_string(size) + " bytes)";
        return Status::Error;
    }
    raw->assign(msg.text_length, '\0');
    long long got = ReadAt(base.jdt, raw->data(), msg.text_length, msg.text_offset);
    if (got != static_cast<long long>(msg.text_length)) {
        base.error = FileName(base.jdt_path) + ": cannot read the text of message " +
                     std::to_string(msg.number) +
                     (got < 0 ? std::string(": ") + std::strerror(errno)
                              : std::string(": the file ended early"));
        return Status::Error;
    }
    return Status::Ok;
}

std::vector<std::string> DisplayLines(std::string_view raw, std::string_view charset) {
    raw = raw.substr(0, raw.find('\0'));
    std::vector<std::string_view> lines = SplitLines(raw);
    std::string from_text;
    if (charset.empty()) {
        from_text = CharsetInText(lines);
        charset = from_text;
    }
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (std::string_view line : lines)
        if (line.empty() || line[0] != '\x01') out.push_back(ToCp437(line, charset));
    return out;
}

Status DisplayText(Base &base, const Message &msg, std::vector<std::string> *lines) {
    std::string raw;
    if (Status s = ReadText(base, msg, &raw); s != Status::Ok) return s;
    *lines = DisplayLines(raw, msg.charset);
    return Status::Ok;
}

Status WriteDisplayText(Base &base, const Message &msg, const std::filesystem::path &file) {
    std::vector<std::string> lines;
    if (Status s = DisplayText(base, msg, &lines); s != Status::Ok) return s;
    std::string out;
    for (const std::string &line : lines) {
        out += line;
        out += '\n';
    }
    // A message text may be private: no world access.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    bool ok = fd >= 0 && WriteAt(fd, out.data(), out.size(), 0);
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        base.error = file.string() + ": cannot write the message text: " + std::strerror(err);
        return Status::Error;
    }
    return Status::Ok;
}

} // namespace msgbase
