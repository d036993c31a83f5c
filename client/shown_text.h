// shown_text.h - what a caller's terminal shows of the bytes it gets: the text without colour
// and cursor sequences. Pure, for the tests and the load benchmark alike.
#pragma once

#include <string>
#include <string_view>

namespace client {

std::string WithoutEscapes(std::string_view bytes);

// The most characters (UTF-8 counted as characters) between two line ends (CR LF, or LF) of
// shown text: how wide its widest row is.
size_t WidestRow(std::string_view shown);

}  // namespace client
