// host.cpp - the host pointer, runs and their release, the key hook offer, log and trace.
#include "pexhost/services/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pexhost/common/local_time.h"
#include "pexhost/services/service_table.h"
#include "pexhost/session/trace.h"

namespace services {
namespace {

Host *g_host = nullptr;
constexpr mode_t kLogMode = 0600;

// The session's key offer: the hook in force sees the key first. The hook is copied before it
// is called, so that it may remove itself and install another while it runs.
bool OfferToHook(void *context, int pc_key) {
    Host &host = *static_cast<Host *>(context);
    if (host.hooks.empty()) return false;
    const KeyHook hook = host.hooks.back();
    Run *const outer_owner = host.hook_owner;
    host.hook_owner = hook.owner;
    int taken = 0;
    {
        const RunningCode plugin_code(false);
        taken = hook.entry(pc_key, hook.context);
    }
    host.hook_owner = outer_owner;
    return taken != 0;
}

std::string LogTimestamp(int64_t seconds) {
    return common::LocalTimeText(seconds, "%Y-%m-%d %H:%M:%S");
}

}  // namespace

void InstallHost(Host *host) {
    g_host = host;
    FillServiceTable(&host->table);
    FillDataBlock(*host);
    host->session->offer = OfferToHook;
    host->session->offer_context = host;
}

Host &CurrentHost() { return *g_host; }

void ServiceTick() {
    if (g_host != nullptr && g_host->session != nullptr) session::Tick(*g_host->session);
}

Run *CurrentRun(Host &host) {
    if (host.hook_owner != nullptr) return host.hook_owner;
    return host.runs.empty() ? nullptr : host.runs.back();
}

void BeginRun(Host &host, Run *run) { host.runs.push_back(run); }

void EndRun(Host &host, Run *run) {
    for (void *pointer : run->memory) std::free(pointer);
    run->memory.clear();
    for (auto &file : run->files) file->file->Close();
    run->files.clear();
    std::erase_if(host.hooks, [run](const KeyHook &hook) { return hook.owner == run; });
    if (host.hook_owner == run) host.hook_owner = nullptr;
    std::erase(host.runs, run);
}

void TraceEvent(Host &host, std::string_view event) {
    if (host.session->trace != nullptr) host.session->trace->Line(event);
}

std::string WriteLogLine(const config::System &system, std::string_view who,
                         std::string_view text, int64_t seconds, std::string *error) {
    std::string line = LogTimestamp(seconds) + " [" + std::string(who) + "] ";
    line.resize(std::min(line.size(), kLongestLogLine - 1));
    line += session::LogText(text, kLongestLogLine - 1 - line.size()) + "\n";
    // The log holds what callers type at failed logins (people often type a password there):
    // it is the owner's alone, also when an older host made it readable to others.
    const int fd =
        ::open(system.log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogMode);
    const auto failed = [&] {
        if (error != nullptr) {
            *error = "the log " + system.log_file.string() + " cannot be written: " +
                     std::strerror(errno);
        }
    };
    if (fd < 0) {
        failed();
        return line;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && (status.st_mode & 0077) != 0 && status.st_uid == geteuid()) {
        fchmod(fd, kLogMode);
    }
    // One write to the end (O_APPEND): the kernel puts a line this short in whole.
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) failed();
    ::close(fd);
    return line;
}

void LogLine(Host &host, int level, std::string_view text) {
    TraceEvent(host, "log " + std::to_string(level) + " " + session::TraceQuote(text));
    if (host.system == nullptr) return;
    const std::string who = host.log_name.empty() ? std::to_string(host.node) : host.log_name;
    WriteLogLine(*host.system, who, text, host.session->backend->Seconds());
}

void SendText(Host &host, std::string_view cp437) {
    std::string out;
    terminal::PrintText(host.session->output, cp437, out);
    session::Send(*host.session, out);
}

void SendScreen(Host &host, std::string_view cp437) {
    std::string out;
    terminal::ScreenText(host.session->output, cp437, out);
    session::Send(*host.session, out);
}

}  // namespace services
