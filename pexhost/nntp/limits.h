// limits.h - the news door's bounds: lines, the command flood, login tries, posts, output.
//
// A connection that goes past a line's bound or floods is closed (after one line saying why):
// a newsreader never does either, and the server's memory stays bounded whatever a peer sends.
#pragma once

#include <cstddef>

namespace nntp {

// A command line, its CR LF included (the protocol's own bound).
inline constexpr size_t kLongestCommandLine = 512;
// A line of a posted article, its CR LF included (the article format's bound).
inline constexpr size_t kLongestArticleLine = 998 + 2;
// Commands a connection may send at once, and a second after that: far more than a newsreader
// pipelines, far less than a loop that sends commands without reading the answers.
inline constexpr int kCommandBurst = 2000;
inline constexpr int kCommandsPerSecond = 200;
// Refused logins before the connection is closed (the line's login gives three tries too).
inline constexpr int kLoginTries = 3;
// The bytes of a post's head, and of its body beyond four bytes a character of the post limit
// (a character of the board's charset is at most four bytes of a newsreader's UTF-8, or six in
// a transfer encoding); a post past either is refused, and one past twice the whole closes the
// connection.
inline constexpr size_t kLongestPostHead = 64 * 1024;
inline constexpr size_t kPostBytesPerCharacter = 6;
// What is collected of a response before it is written.
inline constexpr size_t kOutputPiece = 64 * 1024;

}  // namespace nntp
