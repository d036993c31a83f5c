// limits.h - the bounds of the web door: what one connection may send and how long it may take.
//
// A connection that breaks one is closed: an HTTP request with a larger head gets 431, one that
// takes too long is dropped; a WebSocket message or frame larger than kMostMessageBytes closes
// the WebSocket with "message too big" (1009) before its payload is read. What a web caller
// sends is counted against the remote line's flood allowance like a telnet caller's bytes
// (remote_line.h): every byte read from the connection, the WebSocket's own framing, its
// control frames and frames without payload too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace web {

// The head of one HTTP request (request line and headers).
inline constexpr size_t kMostHeaderBytes = 8 * 1024;
// A connection that sends nothing this long after it opened, or after the response before on
// a kept-alive connection, is closed: a page's connection waits for no more than that.
inline constexpr int64_t kPageIdleMs = 5 * 1000;
// The whole head must have come this long after its first byte.
inline constexpr int64_t kRequestMs = 10 * 1000;
// Requests one connection may make before it is closed.
inline constexpr int kMostRequests = 100;
// A response part the browser does not take in this long ends the connection.
inline constexpr int64_t kSendStallMs = 30 * 1000;
// One WebSocket message from the page (the page sends keys and pastes in pieces of 1 KiB).
inline constexpr size_t kMostMessageBytes = 4 * 1024;
// The WebSocket's opening and closing handshakes.
inline constexpr int64_t kHandshakeMs = 10 * 1000;
// A WebSocket silent for half this long is pinged, and closed when nothing has come for this
// long (a caller whose browser or network went away without a word).
inline constexpr int64_t kWebSocketIdleMs = 120 * 1000;

// Web connections (pages, downloads, WebSockets) that may be open at once, from one address
// and in all. A connection beyond them takes the place of a page's connection that has not
// become a WebSocket (the oldest of its address, or of the address that has the most), so
// that page loads never keep a caller's WebSocket out; only when every one is a WebSocket is it
// closed at once.
inline constexpr int kMostConnectionsPerAddress = 16;
inline constexpr int kMostConnections = 256;

// How long a download link stays valid.
inline constexpr int64_t kDownloadLinkSeconds = 5 * 60;

}  // namespace web
