// loader.cpp - refusals, dlopen and the private copy, the run with its trace events, unloading.
#include "pexhost/loader/loader.h"

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "pexhost/common/text.h"
#include "pexhost/loader/crash_guard.h"
#include "pexhost/loader/elf_check.h"
#include "pexhost/loader/plugin_dir.h"
#include "pexhost/session/trace.h"

namespace loader {
namespace {

namespace fs = std::filesystem;

// A call's heap while a plug-in runs (ReturnFreeHeap): a node's private memory is mostly heap.
constexpr int kHeapGrowth = 16 * 1024;
constexpr int kMostFreeHeapTop = 64 * 1024;
constexpr int kLargeBlockBytes = 1024 * 1024;

// RunPlugin sends each of its refusals through here, so the trace, the log and the caller's
// *refusal are filled together. The trace event carries only the short reason; the detail goes in
// brackets at the end of the log line, as in "Cannot run plug-in X: does not load (cannot copy:
// ...)".
Outcome Refuse(services::Host &host, std::string_view name, const std::string &reason,
               const std::string &detail, std::string *refusal) {
    services::TraceEvent(host, "refused " + session::TraceQuote(name) + " " + reason);
    std::string line = "Cannot run plug-in " + std::string(name) + ": " + reason;
    if (!detail.empty()) line += " (" + detail + ")";
    services::LogLine(host, 0, line);
    if (refusal != nullptr) *refusal = line;
    return Outcome::Refused;
}

// A copy of the plug-in file in a directory of its own, for a second instance of it.
class PrivateCopy {
public:
    ~PrivateCopy() {
        std::error_code error;
        // The error_code form keeps a failed removal from throwing out of a destructor. An empty
        // directory_ means Make never got a directory, so there is nothing to remove.
        if (!directory_.empty()) fs::remove_all(directory_, error);
    }

    bool Make(const fs::path &original, std::string *error) {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/pexhost-XXXXXX";
        // mkdtemp writes the name it picked over the X's, so from here on pattern is the real
        // directory.
        if (mkdtemp(pattern.data()) == nullptr) {
            *error = "no directory for a private copy";
            return false;
        }
        // Set before the copy is tried, so that the destructor also removes the directory when
        // copy_file fails.
        directory_ = pattern;
        path_ = directory_ / original.filename();
        std::error_code copy_error;
        if (!fs::copy_file(original, path_, copy_error)) {
            *error = "cannot copy: " + copy_error.message();
            return false;
        }
        return true;
    }

    const fs::path &path() const { return path_; }

private:
    fs::path directory_;
    fs::path path_;
};

struct Loaded {
    void *handle = nullptr;
    fs::path path;  // what was opened (the original or its private copy)
    PexEntry entry = nullptr;
    std::unique_ptr<PrivateCopy> copy;
};

bool IsLoaded(const fs::path &path) {
    // RTLD_NOLOAD loads nothing: it gives a handle only when the file is already in the process.
    // That handle counts as one more reference, which the dlclose below gives back; kept, it would
    // stop Unload from ever unloading the file.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Loads the file (a private copy when it is loaded already); an empty string on success, else
// why it did not load.
std::string Load(const fs::path &path, Loaded *loaded) {
    loaded->path = path;
    // A second dlopen of a loaded file would return the same object, static variables included. A
    // copy is another file to the loader and gets its own.
    if (IsLoaded(path)) {
        loaded->copy = std::make_unique<PrivateCopy>();
        std::string error;
        if (!loaded->copy->Make(path, &error)) return error;
        loaded->path = loaded->copy->path();
    }
    // RTLD_NOW makes a missing function fail here, where it is still a refusal, and not in the
    // middle of a run. RTLD_LOCAL keeps this plug-in's symbols from satisfying those of objects
    // loaded later.
    loaded->handle = dlopen(loaded->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded->handle == nullptr) {
        const char *error = dlerror();
        return error != nullptr ? error : "dlopen failed";
    }
    const auto *info = static_cast<const PexPluginInfo *>(dlsym(loaded->handle, PEX_INFO_SYMBOL));
    loaded->entry = reinterpret_cast<PexEntry>(dlsym(loaded->handle, PEX_ENTRY_SYMBOL));
    // CheckPluginFile judged the bytes on disk; this tests what dlopen really mapped. On a
    // mismatch the object is closed again, so a refused plug-in leaves no handle behind.
    if (info == nullptr || loaded->entry == nullptr || info->magic != PEX_PLUGIN_MAGIC ||
        info->table_version != PEX_TABLE_VERSION) {
        dlclose(loaded->handle);
        loaded->handle = nullptr;
        return "its symbols differ from its file";
    }
    return "";
}

// dlclose only drops a reference, so the file is asked for again to see whether it has really
// gone. An original that stays makes the next Load of it work from a private copy.
void Unload(services::Host &host, const std::string &file, Loaded &loaded) {
    dlclose(loaded.handle);
    if (IsLoaded(loaded.path)) {
        services::LogLine(host, 0, file + " stayed loaded after its run");
    }
}

// The arguments as a C argv: writable copies that live for the run, ending in a null pointer.
struct ArgumentVector {
    // One entry per argument, the name first, so its size is argc. pointers is one longer: a name
    // with two arguments gives 3 texts and 4 pointers.
    std::vector<std::vector<char>> texts;
    std::vector<char *> pointers;

    ArgumentVector(std::string_view name, const std::vector<std::string> &arguments) {
        Add(name);
        for (const auto &argument : arguments) Add(argument);
        // Pointers are taken only once all the texts are in place; they point into texts, so this
        // object has to outlive the plug-in's run.
        for (auto &text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }

    void Add(std::string_view text) {
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back('\0');
        texts.push_back(std::move(copy));
    }
};

std::string StartEvent(const std::string &file, const std::vector<std::string> &arguments) {
    std::string event = "start " + file;
    for (const auto &argument : arguments) event += " " + session::TraceQuote(argument);
    return event;
}

// Reads the run's counters as they stand, and the session's clock for t=, so it is called once the
// entry point is done and before EndRun.
std::string EndEvent(services::Host &host, const services::Run &run) {
    return "end " + run.file + " t=" + session::FormatSeconds(host.session->backend->Milliseconds()) +
           " delays=" + std::to_string(run.delays) + " slices_2f=" + std::to_string(run.slices_2f) +
           " slices_15=" + std::to_string(run.slices_15);
}

// Gives the heap's free pages back to the system before a plug-in runs (what the login, the
// mail scan or an earlier run freed), and keeps the heap close to what is in use while it runs:
// it grows by kHeapGrowth at a time (the allocator's default is 128 KiB) and gives back its top
// past kMostFreeHeapTop. Fixing these turns off the allocator's own thresholds, so the bound
// of blocks it maps on their own is fixed too, at kLargeBlockBytes.
void ReturnFreeHeap() {
    mallopt(M_TOP_PAD, kHeapGrowth);
    mallopt(M_TRIM_THRESHOLD, kMostFreeHeapTop);
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    malloc_trim(0);
}

}  // namespace

const services::HostAction *FindAction(const services::Host &host, std::string_view name) {
    const std::string base = PluginBaseName(name);
    for (const services::HostAction &action : host.actions) {
        if (common::EqualNoCase(base, action.name)) return &action;
    }
    return nullptr;
}

bool Runnable(const services::Host &host, std::string_view name) {
    return FindAction(host, name) != nullptr ||
           FindPlugin(host.drives, host.system->plugin_dir, name).found;
}

Outcome RunPlugin(services::Host &host, std::string_view name,
                  const std::vector<std::string> &arguments, std::string *refusal) {
    if (const services::HostAction *action = FindAction(host, name)) {
        std::string words;
        for (const std::string &argument : arguments) {
            words += ' ';
            words += session::TraceQuote(argument);
        }
        services::TraceEvent(host, std::string("action ") + action->name + words);
        action->run(host, arguments);
        services::TraceEvent(host, std::string("action end ") + action->name);
        return Outcome::Ran;
    }
    const PluginLookup lookup = FindPlugin(host.drives, host.system->plugin_dir, name);
    if (!lookup.found) return Refuse(host, name, lookup.refusal, "", refusal);
    const ElfCheck check = CheckPluginFile(lookup.path);
    if (check.verdict == ElfCheck::Verdict::NotPlugin) {
        return Refuse(host, name, "not a plug-in", check.detail, refusal);
    }
    if (check.verdict == ElfCheck::Verdict::WrongVersion) {
        return Refuse(host, name, "built for table version " + std::to_string(check.table_version),
                      "", refusal);
    }
    Loaded loaded;
    if (std::string error = Load(lookup.path, &loaded); !error.empty()) {
        return Refuse(host, name, "does not load", error, refusal);
    }

    InstallCrashGuard();
    services::Run run;
    run.file = lookup.file;
    ArgumentVector argv(name, arguments);
    services::TraceEvent(host, StartEvent(run.file, arguments));
    services::BeginRun(host, &run);
    ReturnFreeHeap();
    const int signal_number = CallGuarded(loaded.entry, &host.table, host.data,
                                          static_cast<int>(argv.texts.size()), argv.pointers.data());
    if (signal_number != 0) {
        // The fault may have struck inside a key hook or half-way through output.
        host.hook_owner = nullptr;
        host.session->offering = 0;
        services::TraceEvent(host, "crash " + run.file + " signal=" + std::to_string(signal_number));
        services::LogLine(host, 0, run.file + " crashed (signal " + std::to_string(signal_number) +
                                       ")");
    } else {
        services::TraceEvent(host, EndEvent(host, run));
    }
    services::EndRun(host, &run);
    Unload(host, run.file, loaded);
    return signal_number != 0 ? Outcome::Crashed : Outcome::Ran;
}

}  // namespace loader
