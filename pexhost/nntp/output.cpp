// output.cpp - status lines and dot-stuffed data blocks (see output.h).
#include "pexhost/nntp/output.h"

#include "pexhost/nntp/limits.h"

namespace nntp {

void Output::Append(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kOutputPiece) Flush();
}

void Output::Status(const Response &response, std::string_view text) {
    std::string line = std::to_string(response.code);
    const std::string_view said = text.empty() ? std::string_view(response.text) : text;
    if (!said.empty()) {
        line += ' ';
        line += said;
    }
    line += "\r\n";
    Append(line);
}

void Output::DataPiece(std::string_view piece, bool line_end) {
    // A line starting with a dot gets another, so that no line of the block ends it.
    if (line_start_ && !piece.empty() && piece.front() == '.') Append(".");
    if (!piece.empty()) line_start_ = false;
    Append(piece);
    if (line_end) {
        Append("\r\n");
        line_start_ = true;
    }
}

void Output::EndData() {
    if (!line_start_) Append("\r\n");
    line_start_ = true;
    Append(".\r\n");
}

bool Output::Flush() {
    if (ok_ && !buffer_.empty()) ok_ = write_(buffer_);
    written_ += buffer_.size();
    buffer_.clear();
    return ok_;
}

bool Output::Rewind(size_t mark) {
    if (mark < written_ || mark > Mark()) return false;
    buffer_.resize(mark - written_);
    line_start_ = true;
    return true;
}

}  // namespace nntp
