// bench_system.h - what the benchmarks that run a plug-in inside their own process share: the
// files of their systems written as text, the users of those systems, and the system loaded
// with a host set up for a caller as `pexhost run` sets it up (call::SetUpHost). Problems go to
// standard error as one line each.
//
//   bench::WriteText(root / "users.ini", bench::UsersIni());
//   std::optional<config::System> system = bench::LoadSystem(root);
//   session::Session caller;
//   auto host = std::make_unique<services::Host>();
//   if (!system || !bench::SetUpHost(*system, {.user = bench::kCaller}, &caller, host.get()))
//       return false;
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pexhost/call/host_setup.h"
#include "pexhost/config/system.h"

namespace bench {

// The caller of the benchmarks' systems who is not the sysop (and so passes over the private
// messages of others).
inline constexpr const char *kCaller = "Bench Caller";

// Writes a file (its folders are created).
void WriteText(const std::filesystem::path &path, const std::string &text);

// users.ini with the sysop "Sam Sysop" (level 255) and kCaller (level 10), both in area 1.
std::string UsersIni();

// The system of `root` (its system.ini); nothing after its problems.
std::optional<config::System> LoadSystem(const std::filesystem::path &root);

// call::SetUpHost for the caller; false after the problem.
bool SetUpHost(const config::System &system, const call::CallerSetup &setup,
               session::Session *caller, services::Host *host);

}  // namespace bench
