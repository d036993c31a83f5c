// http_door.h - one web connection's HTTP requests, in the connection's own process.
//
// A connection may make up to kMostRequests requests, each head at most kMostHeaderBytes and
// complete within kRequestMs of its first byte; one that sends nothing for kPageIdleMs (after
// it opened, or after a response) is closed. GET and HEAD, and POST for an upload:
//   /download/TOKEN/NAME   a one-time download (tickets.h), sent as an attachment; 404 when
//                          the link is no longer (or never was) good for this caller; once sent
//                          whole, the ticket is marked fetched
//   POST /upload/TOKEN/NAME  a one-time upload (tickets.h): its body, at most the ticket's
//                          limit (413 and the connection closed past it), each part within
//                          kSendStallMs, into the ticket's file; 404 as for a download
//   /ws                    the caller's WebSocket: a WebSocket upgrade whose Origin is the
//                          board's own or listed (origin.h), else 403; once accepted the
//                          requests end and the WebSocket is handed back for the call
//   anything else          a file of the page (page_files.h), else 404
// Every response carries the page's security headers. A request the door cannot parse gets
// 400, one with a body (but an upload's) 400, a head too large 431; then the connection is
// closed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace web {

struct Channel;

struct DoorSetup {
    int fd = -1;                 // the connection; the door owns it
    std::string address;         // the caller's address
    std::string local_address;   // the address the connection came to
    int local_port = 0;
    std::filesystem::path page_dir;
    std::filesystem::path ticket_dir;
    std::vector<std::string> origins;  // the description's web_origins
    std::function<void(const std::string &)> log;  // one line for the system log
};

struct Upgraded {
    std::shared_ptr<Channel> channel;  // the accepted WebSocket
    std::string origin;  // the page's origin (normalized), the base of its download links
};

// Serves the connection's requests; the WebSocket once one is accepted, nullopt when the
// connection ended without one.
std::optional<Upgraded> ServeRequests(const DoorSetup &setup);

}  // namespace web
