// bench_system.cpp - the benchmarks' shared set-up (see bench_system.h).
#include "bench/shared/bench_system.h"

#include <cstdio>
#include <fstream>

#include "pexhost/config/description.h"

namespace bench {

// Puts a benchmark's system on disk as text, loads it back through config and sets up a host for a
// caller; failures print to stderr and come back as an empty optional or false.
void WriteText(const std::filesystem::path &path, const std::string &text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string UsersIni() {
    // kCaller is wrapped in std::string because a literal and a char pointer cannot be added.
    return "[user 1]\nname = Sam Sysop\nalias =\npassword =\nlevel = 255\nflags =\n"
           "flag_word = 2\narea = 1\ngroup = 0\n\n[user 2]\nname = " +
           std::string(kCaller) +
           "\nalias =\npassword =\nlevel = 10\nflags =\nflag_word = 2\narea = 1\ngroup = 0\n";
}

std::optional<config::System> LoadSystem(const std::filesystem::path &root) {
    config::LoadResult loaded = config::LoadSystem(root);
    if (!loaded.system) {
        for (const auto &message : loaded.errors) std::fprintf(stderr, "%s\n", message.c_str());
    }
    // A member of a local is not moved implicitly, so std::move avoids a copy; after errors the
    // optional is empty.
    return std::move(loaded.system);
}

bool SetUpHost(const config::System &system, const call::CallerSetup &setup,
               session::Session *caller, services::Host *host) {
    std::string error;
    if (call::SetUpHost(system, setup, caller, host, &error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

}  // namespace bench
