// crash_guard.cpp - the crash handler, its alternate stack and the chain of guarded calls.
#include "pexhost/loader/crash_guard.h"

#include <csetjmp>
#include <csignal>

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

void OnFault(int signal_number, siginfo_t *, void *) {
    if (GuardedCall *call = g_innermost) siglongjmp(call->jump, signal_number);
    // The host's own fault: give the terminal back, then die of it as usual.
    session::RestoreTerminal();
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
    const int signal_number = sigsetjmp(call.jump, 1);
    if (signal_number == 0) {
        g_innermost = &call;
        entry(table, data, argc, argv);
    }
    g_innermost = call.outer;
    return signal_number;
}

}  // namespace loader
