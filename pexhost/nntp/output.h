// output.h - what a news connection sends: status lines, and data blocks with their lines
// dot-stuffed and the closing dot, collected and written in pieces of kOutputPiece, so that a
// listing of any length takes bounded memory.
//
//   nntp::Output out([&](std::string_view bytes) { return SendAll(fd, bytes); });
//   out.Status(kOverviewFollows);
//   out.DataLine("1\tSubject\t...");
//   out.EndData();
//   out.Flush();
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "pexhost/nntp/responses.h"

namespace nntp {

class Output {
public:
    // `write` sends bytes whole, false once the peer is gone.
    using Writer = std::function<bool(std::string_view bytes)>;
    explicit Output(Writer write) : write_(std::move(write)) {}

    // "CODE TEXT": the response's own text, or `text` when given.
    void Status(const Response &response, std::string_view text = {});
    // One line of a data block, or a line handed on in pieces (line_end with its last).
    void DataLine(std::string_view line) { DataPiece(line, true); }
    void DataPiece(std::string_view piece, bool line_end);
    void EndData();
    // Writes what is collected; false once the peer is gone (nothing more is written then).
    bool Flush();
    // A place in what is sent, and what is sent since taken back when it is still collected (a
    // response that fails before its first piece was written is answered otherwise); false
    // when some of it is on its way already.
    size_t Mark() const { return written_ + buffer_.size(); }
    bool Rewind(size_t mark);
    bool ok() const { return ok_; }

private:
    void Append(std::string_view bytes);

    Writer write_;
    std::string buffer_;
    size_t written_ = 0;  // bytes handed to the writer so far
    bool line_start_ = true;
    bool ok_ = true;
};

}  // namespace nntp
