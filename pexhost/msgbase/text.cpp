// text.cpp - a message's text: as stored, and as display lines, whole or handed on in pieces.
//
// Stored texts end their lines with CR; other writers use CR LF or LF, and some end the text
// with a NUL. Display lines are what a reader shows: one per stored line, without ^A kludge
// lines, in CP437. A text is read and handed on in pieces of 64 KiB, so that a message of any
// size needs no more memory than that (a line longer than a piece comes in pieces).

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>

#include "pexhost/msgbase/internal.h"

namespace msgbase {

using namespace detail;

namespace {

constexpr size_t kTextPiece = 65536; // bytes read, and the longest piece of a line handed on

using LineSink = std::function<bool(std::string_view piece, bool line_end)>;
using KludgeSink = std::function<void(std::string_view kludge)>;

// Where a piece of a long line may end so that no UTF-8 sequence is split: before the last
// sequence that starts within the last four bytes.
size_t SafeCut(const std::string &s) {
    for (size_t back = 1; back <= 4 && back <= s.size(); ++back) {
        const auto byte = static_cast<uint8_t>(s[s.size() - back]);
        if (byte < 0x80) return s.size();
        if (byte >= 0xC0) return s.size() - back;
    }
    return s.size();
}

// The lines of a text given in pieces: split at CR, CR LF or LF, a final line end making no
// empty line after it, the text ending at its first NUL. A line longer than kTextPiece is handed
// on in pieces. Kludge lines (those starting with ^A) go to the kludge sink, their first
// `kludge_kept` bytes (^A included); every other line to the line sink, which may stop the text
// by returning false.
class LineSplitter {
public:
    LineSplitter(LineSink line, KludgeSink kludge, size_t kludge_kept = kKludgeKept)
        : line_(std::move(line)), kludge_(std::move(kludge)), kludge_kept_(kludge_kept) {}

    // False once the text has ended (a NUL, or the line sink said so).
    bool Feed(std::string_view bytes) {
        for (const char c : bytes) {
            if (done_) return false;
            if (c == '\0') {
                Finish();
                return false;
            }
            if (c == '\n' && after_cr_) {
                after_cr_ = false;
                continue;
            }
            after_cr_ = c == '\r';
            if (c == '\r' || c == '\n') {
                EndLine();
                continue;
            }
            if (!started_) {
                started_ = true;
                kludge_line_ = c == '\x01';
            }
            if (kludge_line_) {
                if (pending_.size() < kludge_kept_) pending_ += c;
                continue;
            }
            pending_ += c;
            if (pending_.size() >= kTextPiece) HandOnPiece();
        }
        return !done_;
    }

    // Hands on a last line that has no line end.
    void Finish() {
        if (started_ && !done_) EndLine();
        done_ = true;
    }

private:
    void HandOnPiece() {
        const size_t cut = SafeCut(pending_);
        if (!line_(std::string_view(pending_).substr(0, cut), false)) done_ = true;
        pending_.erase(0, cut);
    }

    void EndLine() {
        if (kludge_line_) {
            if (kludge_) kludge_(pending_);
        } else if (!done_ && !line_(pending_, true)) {
            done_ = true;
        }
        pending_.clear();
        started_ = kludge_line_ = false;
    }

    LineSink line_;
    KludgeSink kludge_;
    size_t kludge_kept_;
    std::string pending_;
    bool started_ = false, kludge_line_ = false, after_cr_ = false, done_ = false;
};

// A splitter that only looks for the first CHRS kludge of the text.
LineSplitter CharsetFinder(std::string *charset) {
    return LineSplitter([](std::string_view, bool) { return true; },
                        [charset](std::string_view kludge) {
                            if (charset->empty()) *charset = CharsetOfKludge(kludge);
                        });
}

// The message's text range, checked against the size of .JDT.
Status TextRange(Base &base, const Message &msg) {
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
    return Status::Ok;
}

Status ReadError(Base &base, const Message &msg, long long got) {
    base.error = FileName(base.jdt_path) + ": cannot read the text of message " +
                 std::to_string(msg.number) +
                 (got < 0 ? std::string(": ") + std::strerror(errno)
                          : std::string(": the file ended early"));
    return Status::Error;
}

// Feeds the stored text to the splitter in pieces of kTextPiece bytes.
Status FeedText(Base &base, const Message &msg, LineSplitter &split) {
    std::string piece(kTextPiece, '\0');
    for (uint32_t done = 0; done < msg.text_length;) {
        const size_t want = std::min<size_t>(kTextPiece, msg.text_length - done);
        const long long got =
            ReadAt(base.jdt, piece.data(), want, uint64_t(msg.text_offset) + done);
        if (got != static_cast<long long>(want)) return ReadError(base, msg, got);
        done += static_cast<uint32_t>(want);
        if (!split.Feed(std::string_view(piece.data(), want))) return Status::Ok;
    }
    split.Finish();
    return Status::Ok;
}

} // namespace

std::string detail::CharsetOfKludge(std::string_view line) {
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
    return {};
}

Status ReadText(Base &base, const Message &msg, std::string *raw) {
    base.error.clear();
    if (Status s = TextRange(base, msg); s != Status::Ok) return s;
    raw->assign(msg.text_length, '\0');
    long long got = ReadAt(base.jdt, raw->data(), msg.text_length, msg.text_offset);
    if (got != static_cast<long long>(msg.text_length)) return ReadError(base, msg, got);
    return Status::Ok;
}

std::vector<std::string> DisplayLines(std::string_view raw, std::string_view charset) {
    std::string found;
    if (charset.empty()) {
        LineSplitter finder = CharsetFinder(&found);
        finder.Feed(raw);
        finder.Finish();
        charset = found;
    }
    std::vector<std::string> out;
    std::string line;
    LineSplitter split(
        [&](std::string_view piece, bool line_end) {
            line += ToCp437(piece, charset);
            if (line_end) {
                out.push_back(line);
                line.clear();
            }
            return true;
        },
        nullptr);
    split.Feed(raw);
    split.Finish();
    return out;
}

namespace {

// The message's charset: its header's CHRS, else the text's first CHRS kludge line.
Status TextCharset(Base &base, const Message &msg, std::string *charset) {
    *charset = msg.charset;
    if (!charset->empty()) return Status::Ok;
    LineSplitter finder = CharsetFinder(charset);
    return FeedText(base, msg, finder);
}

} // namespace

Status StreamDisplayText(Base &base, const Message &msg, const TextSink &sink) {
    base.error.clear();
    if (Status s = TextRange(base, msg); s != Status::Ok) return s;
    std::string charset;
    if (Status s = TextCharset(base, msg, &charset); s != Status::Ok) return s;
    LineSplitter split(
        [&](std::string_view piece, bool line_end) {
            return sink(ToCp437(piece, charset), line_end);
        },
        nullptr);
    return FeedText(base, msg, split);
}

Status StreamUtf8Text(Base &base, const Message &msg, const TextSink &lines,
                      const KludgeSink &kludges) {
    base.error.clear();
    if (Status s = TextRange(base, msg); s != Status::Ok) return s;
    std::string charset;
    if (lines && TextCharset(base, msg, &charset) != Status::Ok) return Status::Error;
    LineSplitter split(
        [&](std::string_view piece, bool line_end) {
            return !lines || lines(ToUtf8(piece, charset), line_end);
        },
        [&](std::string_view kludge) {
            if (kludges) kludges(kludge.substr(1));
        },
        kKludgeLineKept + 1);
    return FeedText(base, msg, split);
}

} // namespace msgbase
