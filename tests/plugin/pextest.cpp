// pextest.cpp - PEXTEST.PEX, the host's test plug-in.
//
// Its arguments are commands, separated by "+", run in order; each reports through HostLog so
// that a test reads the results from the trace. Texts in arguments may hold \n, \r, \e, \\ and
// \xHH. Commands:
//   readkey N           KeyInputStart once, then N ReadKeys: "key XX local L remote R"
//   idle N              KeyInputStart once, then N IdleRelease(1)
//   echo N              N ReadKeys, each key sent back at once with HostPutChar (no log)
//   poll N              N raw HostPollKey calls: "poll XX remote R" for each key found
//   nest NAME [ARGS]    KeyInputStart, menu function 60 with the rest, "back", one ReadKey
//   menu N DATA         HostMenuFunction(N, DATA)
//   cat PATH MODE       every line by fgets: "line \"...\"", or "missing"
//   write PATH MODE T   fopen, fprintf T, fclose: "written" or "missing"
//   rename A B, remove P
//   leak                opens C:\LEAK.TXT for writing and allocates 1 MB; closes and frees nothing
//   deep                opens a file, allocates, then ends from 40 calls deep
//   fdcheck NAME ARGS   runs the plug-in nested; logs whether open descriptors and heap came back
//   crash KIND          segv, abort, fpe, ill, stack, hook (the key hook faults on a key), or
//                       service (a host service is handed an address no process has mapped)
//   badhandles          frees and closes pointers the host never gave out: "survived"
//   print T, puts T, color A, goto C R, clreol, clear
//   input MAX MODE, yesno D, waitkeys KEYS, waitenter
//   time, delay MS, carrier, data, access LEVEL FLAGS, compare A B, finish, end
//   log T               HostLog(5, T)
//   spin                computes for ever without calling the host
//   setarea A G         sets the caller's current area and group in the user record
//   argv0               "argv0 NAME": the name the plug-in was asked for
//   counter             "counter N": a static counter, 1 on the first call of a fresh instance
#include <dirent.h>
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/host.h"
#include "plugin/keyinput.h"
#include "tests/plugin/commands.h"

PEX_PLUGIN("pextest");

namespace {

bool g_keys_started = false;
int g_counter = 0;
const char *g_argv0 = "";

void StartKeys() {
    if (!g_keys_started) KeyInputStart();
    g_keys_started = true;
}

// The text with its escapes decoded, into a buffer of the caller.
void Unescape(const char *text, char *out, size_t size) {
    size_t n = 0;
    for (const char *p = text; *p != '\0' && n + 1 < size; ++p) {
        if (*p != '\\' || p[1] == '\0') {
            out[n++] = *p;
            continue;
        }
        ++p;
        switch (*p) {
            case 'n': out[n++] = '\n'; break;
            case 'r': out[n++] = '\r'; break;
            case 'e': out[n++] = '\x1b'; break;
            case 'x': {
                char hex[3] = {p[1], p[1] != '\0' ? p[2] : '\0', '\0'};
                out[n++] = static_cast<char>(std::strtol(hex, nullptr, 16));
                p += std::strlen(hex);
                break;
            }
            default: out[n++] = *p; break;
        }
    }
    out[n] = '\0';
}

int Number(const char *text) { return text != nullptr ? std::atoi(text) : 0; }

void ReadKeys(int count) {
    StartKeys();
    for (int i = 0; i < count; ++i) {
        const int key = ReadKey();
        HostLog(0, "key %02X local %d remote %d", key & 0xFF, LastKeyLocal, LastKeyRemote);
        HostPrintf("key %02X\n", key & 0xFF);
    }
}

void Idle(int count) {
    StartKeys();
    for (int i = 0; i < count; ++i) IdleRelease(1);
}

void Poll(int count) {
    for (int i = 0; i < count; ++i) {
        const int key = HostPollKey();
        if (key != 0) HostLog(0, "poll %02X remote %d", key, HostKeyFromRemote());
    }
}

void Join(char **words, int count, char *out, size_t size) {
    out[0] = '\0';
    for (int i = 0; i < count; ++i) {
        if (i > 0) std::strncat(out, " ", size - std::strlen(out) - 1);
        std::strncat(out, words[i], size - std::strlen(out) - 1);
    }
}

void Nest(char **words, int count) {
    StartKeys();
    char data[256];
    Join(words, count, data, sizeof data);
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, data);
    HostLog(0, "back");
    const int key = ReadKey();
    HostLog(0, "key %02X local %d remote %d", key & 0xFF, LastKeyLocal, LastKeyRemote);
}

void Cat(const char *path, const char *mode) {
    PexFile *file = PexFopen(path, mode);
    if (file == nullptr) {
        HostLog(0, "missing");
        return;
    }
    char line[256];
    while (PexFgets(line, sizeof line, file) != nullptr) HostLog(0, "line \"%s\"", line);
    PexFclose(file);
}

void Write(const char *path, const char *mode, const char *text) {
    char decoded[512];
    Unescape(text, decoded, sizeof decoded);
    PexFile *file = PexFopen(path, mode);
    if (file == nullptr) {
        HostLog(0, "missing");
        return;
    }
    PexFprintf(file, "%s", decoded);
    HostLog(0, PexFclose(file) == 0 ? "written" : "close failed");
}

void Leak() {
    PexFile *file = PexFopen("C:\\LEAK.TXT", "wt");
    if (file != nullptr) PexFprintf(file, "left open\n");
    char *block = static_cast<char *>(PexMalloc(1 << 20));
    if (block != nullptr) std::memset(block, 1, 1 << 20);
    HostLog(0, "leaking");
}

void GoDeep(int depth) {
    if (depth < 0) return;
    if (depth == 0) {
        HostLog(0, "ending from deep inside");
        PexEnd();
    }
    GoDeep(depth - 1);
    HostLog(0, "never here");
}

void Deep() {
    PexFile *file = PexFopen("C:\\DEEP.TXT", "wt");
    if (file != nullptr) PexFprintf(file, "deep\n");
    PexCalloc(1000, 1000);
    GoDeep(40);
}

int OpenDescriptors() {
    DIR *directory = opendir("/proc/self/fd");
    if (directory == nullptr) return -1;
    int count = 0;
    while (readdir(directory) != nullptr) ++count;
    closedir(directory);
    return count;
}

void FdCheck(char **words, int count) {
    char data[256];
    Join(words, count, data, sizeof data);
    const int fds_before = OpenDescriptors();
    const size_t heap_before = mallinfo2().uordblks;
    HostMenuFunction(PEX_MENU_RUN_PLUGIN, data);
    const int fds_after = OpenDescriptors();
    const size_t heap_after = mallinfo2().uordblks;
    HostLog(0, "descriptors %s", fds_before == fds_after ? "same" : "differ");
    HostLog(0, "heap kept %s", heap_after < heap_before + (256 << 10) ? "little" : "much");
}

int CrashingHook(int key) {
    if (key == 'x') std::abort();
    return 0;
}

volatile int g_depth_sink = 0;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize("undefined", "address"))) int Overflow(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return Overflow(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// An address no process has mapped, kept where the compiler cannot see it.
int *volatile g_unmapped = reinterpret_cast<int *>(16);

__attribute__((no_sanitize("undefined"))) void Crash(const char *kind) {
    HostLog(0, "crashing %s", kind);
    if (std::strcmp(kind, "segv") == 0) {
        *g_unmapped = 1;
    } else if (std::strcmp(kind, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(kind, "fpe") == 0) {
        volatile int zero = 0;
        volatile int seven = 7;
        g_depth_sink = seven / zero;
    } else if (std::strcmp(kind, "ill") == 0) {
        __builtin_trap();
    } else if (std::strcmp(kind, "stack") == 0) {
        g_depth_sink = Overflow(0);
    } else if (std::strcmp(kind, "hook") == 0) {
        HostInstallHandler(PEX_HANDLER_KEY_HOOK, CrashingHook);
        for (;;) HostPollKey();
    } else if (std::strcmp(kind, "service") == 0) {
        HostCompareText(reinterpret_cast<const char *>(g_unmapped), "x");
    }
    HostLog(0, "no crash");
}

void BadHandles() {
    int local = 0;
    PexFree(&local);
    PexFclose(reinterpret_cast<PexFile *>(&local));
    char line[8];
    PexFgets(line, sizeof line, reinterpret_cast<PexFile *>(&local));
    PexFclose(nullptr);
    PexFree(nullptr);
    HostLog(0, "survived");
}

void Data() {
    const PexSystemConfig *config = PexSysConfig();
    HostLog(0, "node %d remote %d", PexNodeNumber(), static_cast<int>(PexRemoteCaller()));
    HostLog(0, "system dir \"%s\" origin \"%s\"", PexSystemDir(), PexReplyText());
    HostLog(0, "sysop \"%s\" system \"%s\" plugins \"%s\"", config->sysop_name,
            config->system_name, config->plugin_dir);
    HostLog(0, "user \"%s\" area %d group %d", PexUser()->name, PexUser()->current_area,
            PexUser()->current_group);
}

// Runs one command from words[0]; returns how many words it took.
int RunCommand(char **words, int count) {
    const char *name = words[0];
    const char *a = count > 1 ? words[1] : "";
    const char *b = count > 2 ? words[2] : "";
    const char *c = count > 3 ? words[3] : "";
    char text[4096];
    if (std::strcmp(name, "readkey") == 0) ReadKeys(Number(a));
    else if (std::strcmp(name, "idle") == 0) Idle(Number(a));
    else if (std::strcmp(name, "echo") == 0) {
        StartKeys();
        for (int i = Number(a); i > 0; --i) HostPutChar(ReadKey() & 0xFF);
    }
    else if (std::strcmp(name, "poll") == 0) Poll(Number(a));
    else if (std::strcmp(name, "nest") == 0) Nest(words + 1, count - 1);
    else if (std::strcmp(name, "fdcheck") == 0) FdCheck(words + 1, count - 1);
    else if (std::strcmp(name, "menu") == 0) HostMenuFunction(Number(a), b);
    else if (std::strcmp(name, "cat") == 0) Cat(a, b);
    else if (std::strcmp(name, "write") == 0) Write(a, b, c);
    else if (std::strcmp(name, "rename") == 0) HostLog(0, "rename %d", PexRename(a, b));
    else if (std::strcmp(name, "remove") == 0) HostLog(0, "remove %d", PexRemove(a));
    else if (std::strcmp(name, "leak") == 0) Leak();
    else if (std::strcmp(name, "deep") == 0) Deep();
    else if (std::strcmp(name, "crash") == 0) Crash(a);
    else if (std::strcmp(name, "badhandles") == 0) BadHandles();
    else if (std::strcmp(name, "print") == 0) {
        Unescape(a, text, sizeof text);
        HostPrintf("%s", text);
    } else if (std::strcmp(name, "puts") == 0) {
        Unescape(a, text, sizeof text);
        for (const char *p = text; *p != '\0'; ++p) HostPutChar(static_cast<unsigned char>(*p));
    } else if (std::strcmp(name, "color") == 0) HostSetColor(static_cast<int>(std::strtol(a, nullptr, 0)));
    else if (std::strcmp(name, "goto") == 0) HostGotoXY(Number(a), Number(b));
    else if (std::strcmp(name, "clreol") == 0) HostClearEol();
    else if (std::strcmp(name, "clear") == 0) ClearScreen();
    else if (std::strcmp(name, "input") == 0) {
        char line[256] = {};
        HostInputLine(line, Number(a), static_cast<int>(std::strtol(b, nullptr, 0)));
        HostLog(0, "input \"%s\"", line);
    } else if (std::strcmp(name, "yesno") == 0) HostLog(0, "yesno %d", HostAskYesNo(Number(a)));
    else if (std::strcmp(name, "waitkeys") == 0) HostLog(0, "waitkeys %c", HostWaitKeys(a));
    else if (std::strcmp(name, "waitenter") == 0) {
        HostWaitEnter();
        HostLog(0, "entered");
    } else if (std::strcmp(name, "time") == 0) HostLog(0, "time %lld", static_cast<long long>(PexTime(nullptr)));
    else if (std::strcmp(name, "delay") == 0) HostDelay(Number(a));
    else if (std::strcmp(name, "carrier") == 0) HostLog(0, "carrier %02X", HostCarrierStatus());
    else if (std::strcmp(name, "data") == 0) Data();
    else if (std::strcmp(name, "access") == 0) {
        HostLog(0, "access %d", HostCheckAccess(Number(a), static_cast<uint32_t>(std::strtoul(b, nullptr, 0))));
    } else if (std::strcmp(name, "compare") == 0) {
        char other[4096];
        Unescape(a, text, sizeof text);
        Unescape(b, other, sizeof other);
        const int full = HostCompareText(text, other);
        const int three = HostCompareTextN(text, other, 3);
        HostLog(0, "compare %d %d", full < 0 ? -1 : full > 0 ? 1 : 0, three < 0 ? -1 : three > 0 ? 1 : 0);
    } else if (std::strcmp(name, "finish") == 0) HostFinishNotice();
    else if (std::strcmp(name, "end") == 0) PexEnd();
    else if (std::strcmp(name, "setarea") == 0) {
        PexUser()->current_area = static_cast<uint16_t>(Number(a));
        PexUser()->current_group = static_cast<uint16_t>(Number(b));
    } else if (std::strcmp(name, "spin") == 0) {
        HostPrintf("spinning\n");
        for (;;) g_depth_sink = g_depth_sink + 1;
    } else if (std::strcmp(name, "log") == 0) {
        Unescape(a, text, sizeof text);
        HostLog(5, "%s", text);
    } else if (std::strcmp(name, "argv0") == 0) HostLog(0, "argv0 %s", g_argv0);
    else if (std::strcmp(name, "counter") == 0) HostLog(0, "counter %d", ++g_counter);
    else HostLog(0, "unknown command %s", name);
    return count;
}

}  // namespace

int PexMain(int argc, char **argv) {
    g_argv0 = argv[0];
    test_plugin::RunCommands(argc, argv, RunCommand);
    HostLog(0, "done");
    return 0;
}
