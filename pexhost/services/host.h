// host.h - the host of this process as the services see it: the system, the caller, the table
// and data block handed to plug-ins, and the stack of runs with what each run holds.
//
// The services are plain C functions in the table, so they reach the host through one pointer
// installed at start (InstallHost). A Run is one plug-in run; runs nest (menu function 60), the
// innermost is last. Memory, files and key hooks are recorded with the run that took them and
// released when that run ends, whichever way it ends. The key hook in force is the most recently
// installed one of any run; while the host calls it, the services count what it does towards the
// run that installed it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "abi/pex_abi.h"
#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/dosfs/dosfs.h"
#include "pexhost/mail/posting.h"
#include "pexhost/session/session.h"

// An open file of the DOS file view as a plug-in holds it.
struct PexFile {
    std::unique_ptr<dosfs::File> file;
    std::string path;   // as the plug-in named it, for the log
    bool writes = false;  // opened for writing or appending
    bool refused = false;  // a write of it failed and the caller was told
};

namespace services {

struct Run {
    std::string file;  // the plug-in file, "PEXTEST.PEX"
    std::unordered_set<void *> memory;
    std::vector<std::unique_ptr<PexFile>> files;
    int64_t delays = 0;
    int64_t slices_2f = 0;
    int64_t slices_15 = 0;
    // How long the run stood still while its call waited for its caller: its clock leaves that
    // time out, so that its time limits stand still too.
    int64_t held_ms = 0;
};

struct KeyHook {
    PexHookEntry entry;
    void *context;
    Run *owner;
};

using MenuHandler = void (*)(int number, const char *data);

struct Host;
// A host action: a program of the host's own that plug-ins run by its name through menu
// function 60 (and the caller's menu runs), found before the plug-in directory is looked in.
using ActionHandler = void (*)(Host &host, const std::vector<std::string> &arguments);
struct HostAction {
    const char *name;  // "__RUNQWK": matched ignoring case, with or without ".PEX"
    ActionHandler run;
};

struct Host {
    const config::System *system = nullptr;
    session::Session *session = nullptr;
    dosfs::DriveMap drives;

    // Values the data block points at.
    PexUserRecord user{};
    int32_t node = 1;        // 0 while a network caller logs in: he has no node yet
    std::string log_name;    // the log's name of this caller's lines when not his node's number
    int32_t remote_caller = 0;
    std::string origin;      // data entry 11
    std::string system_dir;  // data entry 14
    PexSystemConfig system_config{};

    PexServiceTable table{};
    void *data[PEX_DATA_ENTRIES] = {};

    std::vector<Run *> runs;     // innermost last
    std::vector<KeyHook> hooks;  // most recently installed last
    Run *hook_owner = nullptr;   // the run whose hook the host is calling

    MenuHandler menu = nullptr;  // menu functions, filled by the menu layer
    std::span<const HostAction> actions;  // the host's actions, filled by the actions layer

    // The message whose text the host last wrote to MSGTMP for this caller: the one a post
    // naming its sender or addressee answers (answered.h).
    std::optional<mail::Replied> text_shown;
    // The draft MSGTMP! that a post kept for the next try was made from a private message's text
    // (answered.h): the post of it is private too.
    bool private_draft = false;
};

// Makes `host` the host of the process: fills its table and data block, and has the session
// offer local keys to the key hook in force.
void InstallHost(Host *host);
Host &CurrentHost();

// The run that service calls count towards: the hook's owner while a hook runs, else the
// innermost run; null between runs.
Run *CurrentRun(Host &host);

void BeginRun(Host &host, Run *run);
// Frees what the run left, closes its files, removes its hooks; the outer run's hook is in
// force again.
void EndRun(Host &host, Run *run);

// The longest line of the system log, its line end included: what one write puts into a pipe
// whole (PIPE_BUF), so that the server's copy of its lines on standard error stays whole too.
inline constexpr size_t kLongestLogLine = 4096;

// One line in the system log, "YYYY-MM-DD HH:MM:SS [node] text", and its trace line
// (`log LEVEL "text"`). The text is CP437.
void LogLine(Host &host, int level, std::string_view text);
// One line "YYYY-MM-DD HH:MM:SS [WHO] text" (`seconds` the time, the text CP437) appended to the
// system's log, for writers that are no caller's host (the telnet server); the line as written.
// Every process of a system writes its lines there at once: each line is one write of at most
// kLongestLogLine bytes (a longer text is cut) to the end of the file, never torn or mixed with
// another's. When it could not be written, *error (when given) says why.
std::string WriteLogLine(const config::System &system, std::string_view who,
                         std::string_view text, int64_t seconds, std::string *error = nullptr);
// One trace event, when a trace is written.
void TraceEvent(Host &host, std::string_view event);

// Output to the caller's terminal.
void SendText(Host &host, std::string_view cp437);      // as HostPrintf sends it
void SendScreen(Host &host, std::string_view cp437);    // as a text screen is shown

}  // namespace services
