// descriptors.h - the open files the server and its calls may have: the limit raised at the
// start as far as the system allows, and one line for the sysop when it is too low.
//
// The server keeps no descriptor per call (a call's connection is closed in the server once
// its process is forked): its own are the doors, its signal pipe, the refused callers it lets
// read why (at most kMostLingering) and the web door's connections (web/limits.h). Each call's
// process has a table of its own, inherited from the server: its line, the node lock, the log,
// the user store, the message bases it keeps open and the plug-ins' files. So the limit of one
// process (ulimit -n) must hold the larger of the two, and the system's limit of open files in
// all (fs.file-max) a call's share for every node besides the server's.
#pragma once

#include <cstdint>
#include <string>

namespace serve {

// Refused callers the server lets read why at once (server.cpp).
inline constexpr int64_t kMostLingering = 64;
// The server's own descriptors besides those: the standard streams, its doors, the signal
// pipe, the log written, a connection being taken, with room.
inline constexpr int64_t kServerDescriptors = 32;
// What one call's process may hold at once: its line, the node lock and the signal pipe, the
// log, the user store (its database, journal and shared memory), eight open message bases of
// four files, the plug-ins' files, a ZMODEM program's pipes, with room.
inline constexpr int64_t kCallDescriptors = 128;

// The limits in force once raised (RaiseDescriptorLimit), and what the system allows in all.
struct DescriptorLimits {
    int64_t per_process = 0;  // ulimit -n: the soft limit after raising it
    int64_t hard = 0;         // how far it could go
    int64_t system = -1;      // fs.file-max; -1 when it cannot be read
};

// Raises the soft limit of open files to the hard one, the most the system allows the process
// (its calls inherit it); the limits then in force.
DescriptorLimits RaiseDescriptorLimit();

// The descriptors the server with `nodes` nodes needs, with the web door or without.
int64_t ServerDescriptors(bool web);
int64_t DescriptorsForNodes(int nodes, bool web);

// The sysop's line ("Too few open files: ...") when the limits are too low for a server of
// `nodes` nodes (with the web door or without); empty when they are enough.
std::string DescriptorShortage(const DescriptorLimits &limits, int nodes, bool web);

}  // namespace serve
