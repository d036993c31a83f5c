// program.h - a program the host runs for the caller while it waits (sz for a download, rz for
// an upload, the sysop's editor for a post): its start on given descriptors, in its folder and
// within its bound, and the wait for its end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace session {

// A program run on the caller's line: its words (argv[0] is its path), the folder it runs in
// (empty: the host's own), and for one that receives files into that folder the most bytes
// they may take together (0: no bound). Each file it writes is held to the bound by the
// kernel (RLIMIT_FSIZE), all of them by the host, which stops it once they pass it.
struct LineProgram {
    std::vector<std::string> argv;
    std::filesystem::path dir;
    uint64_t most_bytes = 0;
};

// How often the host looks at what a receiving program wrote.
inline constexpr int kBoundCheckMs = 100;

// Starts argv (argv[0] is the program's path) with `in_fd` as its standard input and `out_fd`
// as its standard output, the rest of the host's descriptors closed on exec; the interrupting
// signals and SIGPIPE as a fresh program has them. The child's process id, -1 when no process
// could be made (a program that cannot run ends with status 127).
pid_t StartProgram(const std::vector<std::string> &argv, int in_fd, int out_fd);
// The same in the program's folder and under its bound for a single file.
pid_t StartProgram(const LineProgram &program, int in_fd, int out_fd);

// Whether the files the program wrote into its folder are within its bound (always without
// one).
bool WithinBound(const LineProgram &program);

// The exit status of `child` (from fork; below 0 when the fork failed) once it has ended, the
// wait going on through signals; -1 when it did not run to a normal exit.
int WaitForExit(pid_t child);

// Stops a program that is to end now: SIGTERM, SIGKILL when it has not ended in a while; it is
// waited for.
void StopProgram(pid_t child);

}  // namespace session
