// crash_guard.cpp - the crash handler, its alternate stack and the chain of guarded calls.
#include "pexhost/loader/crash_guard.h"

#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <string_view>

#include "pexhost/services/service_table.h"
#include "pexhost/session/terminal_guard.h"

namespace loader {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAlternateStackSize = 256 * 1024;

alignas(64) char g_alternate_stack[kAlternateStackSize];

// One guarded call; nested runs form a chain, the innermost first.
struct GuardedCall {
    sigjmp_buf jump;
    GuardedCall *outer;
};

GuardedCall *volatile g_innermost = nullptr;

constexpr char kHostFault[] = "pexhost: a fault in the host's own code (signal ";

// The line on standard error for the host's own fault, with async-signal-safe calls only.
void SayHostFault(int signal_number) {
    char line[80] = {};
    size_t length = sizeof kHostFault - 1;
    for (size_t i = 0; i < length; ++i) line[i] = kHostFault[i];
    char digits[12];
    size_t count = 0;
    for (unsigned value = static_cast<unsigned>(signal_number); count == 0 || value != 0;
         value /= 10) {
        digits[count++] = static_cast<char>('0' + value % 10);
    }
    while (count > 0) line[length++] = digits[--count];
    for (const char ch : std::string_view("); the call ends\n")) line[length++] = ch;
    [[maybe_unused]] const ssize_t written = write(2, line, length);
}

void OnFault(int signal_number, siginfo_t *, void *) {
    GuardedCall *call = g_innermost;
    if (call != nullptr && services::g_host_code == 0) siglongjmp(call->jump, signal_number);
    // The host's own fault: give the terminal back, then die of it as usual.
    session::RestoreTerminal();
    SayHostFault(signal_number);
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
}

}  // namespace

void InstallCrashGuard() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    stack_t alternate{};
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = kAlternateStackSize;
    sigaltstack(&alternate, nullptr);
    struct sigaction action{};
    action.sa_sigaction = OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal_number : kFaultSignals) sigaction(signal_number, &action, nullptr);
}

int CallGuarded(PexEntry entry, const PexServiceTable *table, void *const *data, int argc,
                char **argv) {
    GuardedCall call;
    call.outer = g_innermost;
    // A jump back from a fault skips the scopes that were open; whose code runs is set again here.
    const sig_atomic_t outer_code = services::g_host_code;
    const int signal_number = sigsetjmp(call.jump, 1);
    if (signal_number == 0) {
        g_innermost = &call;
        services::g_host_code = 0;
        entry(table, data, argc, argv);
    }
    g_innermost = call.outer;
    services::g_host_code = outer_code;
    return signal_number;
}

}  // namespace loader
