// call.cpp - one caller's call from the node to goodbye (see call.h).
#include "pexhost/call/call.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "pexhost/board/board.h"
#include "pexhost/call/caller.h"
#include "pexhost/call/caller_menu.h"
#include "pexhost/call/host_setup.h"
#include "pexhost/call/login_slots.h"
#include "pexhost/call/node.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/loader/crash_guard.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/session/node_lock.h"

namespace call {
namespace {

constexpr int kColumnsNeeded = 80;
constexpr int kRowsNeeded = 24;
constexpr const char *kCannotTake = "This system cannot take callers now.\r\n";
constexpr const char *kAllBusy = "All nodes are busy. Please call again later.\r\n";
constexpr const char *kAddressLogging =
    "Too many logins from your address are under way. Please call again later.\r\n";
constexpr const char *kAllLogging =
    "Too many callers are logging in now. Please call again later.\r\n";

void Say(services::Host &host, std::string_view text) { services::SendText(host, text); }

// One clear line when the caller's window is smaller than the board's screens.
void CheckWindow(services::Host &host, const Door &door) {
    const int columns = door.columns();
    const int rows = door.rows();
    if (columns <= 0 || rows <= 0 || (columns >= kColumnsNeeded && rows >= kRowsNeeded)) return;
    // Broken at blanks to fit his window, which is narrower than the screens perhaps.
    const std::string text = "\nThis board needs a window of at least " +
                             std::to_string(kColumnsNeeded) + " columns and " +
                             std::to_string(kRowsNeeded) + " rows; yours has " +
                             std::to_string(columns) + " columns and " + std::to_string(rows) +
                             " rows.\n";
    const int width = std::min(columns, kColumnsNeeded) - 1;
    Say(host, terminal::WrapWords(text, static_cast<size_t>(width)));
}

// A refusal of the call in the system log as `who`, and on standard error when the call's
// starter asks for it.
void LogRefusal(const config::System &system, const CallSetup &setup, const std::string &who,
                const std::string &text, int64_t seconds) {
    const std::string line = services::WriteLogLine(system, who, text, seconds);
    if (setup.refusals_on_stderr) std::fputs(line.c_str(), stderr);
}

// The last words to a caller who is still there.
void SayGoodbye(services::Host &host) {
    session::Session &caller = *host.session;
    if (!caller.carrier) return;
    std::string out;
    terminal::SetColor(caller.output, terminal::kDefaultAttribute, out);
    session::Send(caller, out);
    if (caller.end_requested && caller.end_reason == "shutdown") {
        Say(host, "\n\nThe board is shutting down now. Please call again later. Goodbye.\n");
    }
}

// Where the call comes from, for the log: the caller's address, else the door's origin.
std::string From(const Door &door) {
    return door.address().empty() ? door.origin() : door.address();
}

// Tells a caller who cannot be served why, and closes the line.
CallResult Refuse(session::Session &caller, Door &door, std::string_view why, CallResult result) {
    session::Send(caller, why);
    door.Close(caller);
    return result;
}

// Takes the lowest free node for the call; 0 (logged, *error) when there is none or it cannot
// be had, -1 when every one is busy.
int TakeNode(const config::System &system, const CallSetup &setup, const Door &door,
             session::NodeLock &lock, const session::NodeCall &call, int64_t now,
             std::string *error) {
    const std::filesystem::path locks = session::NodeLockDirectory(system.root);
    int node = setup.first_node;
    const bool taken =
        setup.first_node == setup.last_node
            ? lock.Take(locks, node, call, error)
            : lock.TakeLowestFree(locks, setup.first_node, setup.last_node, call, &node, error);
    if (taken) return node;
    const bool busy = session::EveryNodeInUse(locks, setup.first_node, setup.last_node);
    LogRefusal(system, setup, door.name(),
               "A call from " + From(door) + " refused: " + (busy ? "every node is busy" : *error),
               now);
    return busy ? -1 : 0;
}

// Takes the call's login slots (login_slots.h); false, logged, with the words for the caller,
// when his address or the server has as many logins under way as it may.
bool TakeLoginSlots(const config::System &system, const CallSetup &setup, const Door &door,
                    LoginSlots &slots, int64_t now, std::string *refusal, std::string *error) {
    const LoginSlots::Taken taken = slots.Take(system, door.address(), error);
    if (taken == LoginSlots::Taken::Yes) return true;
    if (taken == LoginSlots::Taken::AddressFull) {
        *error = std::to_string(system.serve.logins_per_address) +
                 " logins from this address are under way";
        *refusal = kAddressLogging;
    } else if (taken == LoginSlots::Taken::AllFull) {
        *error = std::to_string(system.serve.logins) + " logins are under way";
        *refusal = kAllLogging;
    } else {
        *refusal = kCannotTake;
    }
    LogRefusal(system, setup, door.name(), "A call from " + From(door) + " refused: " + *error,
               now);
    return false;
}

// The node of a caller who has logged in, his host set up on it; 0 after telling him there is
// none for him (*result says why).
int GiveNode(services::Host &host, const CallSetup &setup, const Door &door,
             session::NodeLock &node_lock, const session::NodeCall &call, CallResult *result) {
    const config::System &system = *host.system;
    const int node = TakeNode(system, setup, door, node_lock, call,
                              host.session->backend->Seconds(), &result->error);
    std::vector<std::string> notes;
    if (node > 0 && TakeUpNode(&host, node, &result->error, &notes)) {
        host.log_name.clear();
        for (const std::string &note : notes) services::LogLine(host, 0, note);
        return node;
    }
    if (node > 0) services::LogLine(host, 0, "The call cannot be taken: " + result->error);
    if (result->error.empty()) result->error = "every node is busy";
    session::Send(*host.session, node < 0 ? kAllBusy : kCannotTake);
    return 0;
}

// Who the caller is: the one the door knows, else the one who logs in; false when nobody did.
bool Identify(services::Host &host, const Door &door, std::string *error) {
    const std::string known = door.known_caller();
    if (known.empty()) return LoginRemoteCaller(host, error);
    if (!FillUserRecord(*host.system, known, &host.user, error)) {
        services::LogLine(host, 0, "No login possible: " + *error);
        Say(host, kCannotTake);
        return false;
    }
    services::LogLine(host, 0, "Login of " + mail::CallerName(host.user) + " by the " +
                                   door.name() + " door");
    return true;
}

// After the login: the mail scan, then the caller's menu or the plug-in the call names; the
// caller's record saved at the end.
loader::Outcome RunForCaller(services::Host &host, const CallSetup &setup,
                             session::NodeLock &node_lock, session::NodeCall call,
                             std::string *refusal) {
    board::ShowMailScan(host);
    loader::Outcome outcome = loader::Outcome::Ran;
    if (setup.plugin.empty()) {
        RunCallerMenu(host, node_lock, call);
    } else if (setup.area_index) {
        outcome = board::BrowseAreas(host, setup.plugin, setup.arguments, refusal);
    } else {
        outcome = loader::RunPlugin(host, setup.plugin, setup.arguments, refusal);
    }
    SaveCaller(host);
    return outcome;
}

}  // namespace

CallResult RunCall(const config::System &system, const CallSetup &setup, Door &door) {
    session::Session caller;
    session::Backend &backend = door.backend();
    caller.backend = &backend;
    session::NodeCall call{"", setup.plugin, door.origin()};
    session::NodeLock node_lock;
    CallResult result;
    // A caller who logs in holds no node until he has (login_slots.h); a call the door knows
    // the caller of, or one on the node it names, takes it at once.
    const bool logs_in = door.known_caller().empty();
    const bool node_first = !logs_in || setup.node_before_login;
    LoginSlots slots;
    std::string refusal;
    if (logs_in && !door.address().empty() &&
        !TakeLoginSlots(system, setup, door, slots, backend.Seconds(), &refusal, &result.error)) {
        result.end = CallResult::End::NoNode;
        return Refuse(caller, door, refusal, result);
    }
    if (node_first) {
        result.node =
            TakeNode(system, setup, door, node_lock, call, backend.Seconds(), &result.error);
    } else if (session::EveryNodeInUse(session::NodeLockDirectory(system.root), setup.first_node,
                                       setup.last_node)) {
        LogRefusal(system, setup, door.name(),
                   "A call from " + From(door) + " refused: every node is busy",
                   backend.Seconds());
        result.node = -1;
    }
    if (result.node < 0 || (node_first && result.node == 0)) {
        result.end = CallResult::End::NoNode;
        if (result.error.empty()) result.error = "every node is busy";
        return Refuse(caller, door, result.node < 0 ? kAllBusy : kCannotTake, result);
    }
    auto host = std::make_unique<services::Host>();
    std::vector<std::string> notes;
    if (!SetUpHost(system, {.node = result.node, .remote = true}, &caller, host.get(),
                   &result.error, &notes)) {
        LogRefusal(system, setup, std::to_string(result.node),
                   "The call from " + From(door) + " cannot be taken: " + result.error,
                   backend.Seconds());
        result.end = CallResult::End::NotTaken;
        return Refuse(caller, door, kCannotTake, result);
    }
    const std::string process = std::to_string(getpid());
    if (!node_first) host->log_name = "login " + process;
    door.Open(caller);
    caller.output.cp437 = door.Cp437(system);
    caller.delete_7f = door.Delete7f(system);
    // The caller's line carries his screen's changes, unless his window is smaller than the
    // screen model's 80 x 24 (then every drawing step, as the board draws it).
    const bool fits = door.columns() <= 0 ||
                      (door.columns() >= kColumnsNeeded && door.rows() >= kRowsNeeded);
    caller.line.Configure(LineFor(system, true, fits && setup.screen_changes, setup.line_speed));
    if (setup.record != nullptr) caller.line.RecordTo(setup.record);
    StartHost(*host, notes);
    loader::InstallCrashGuard();
    const std::string terminal = door.Describe(caller.output.cp437);
    const std::string came = "Call from " + From(door) + " (process " + process + "): " + terminal;
    services::LogLine(*host, 0, node_first ? came : "Call from " + From(door) + ": " + terminal);
    const int64_t call_row =
        StartCallRow(system, result.node, door.name(), door.address(), backend.Seconds());
    CheckWindow(*host, door);
    bool logged_in = Identify(*host, door, &result.error);
    slots.Release();
    call.caller = codepage::Cp437ToUtf8(mail::CallerName(host->user));
    bool no_node = false;
    if (logged_in && !node_first) {
        result.node = GiveNode(*host, setup, door, node_lock, call, &result);
        no_node = result.node == 0;
        logged_in = !no_node;
        if (logged_in) services::LogLine(*host, 0, came);
    }
    if (logged_in) {
        node_lock.Describe(call);
        NameCallRow(*host, call_row);
        result.outcome = RunForCaller(*host, setup, node_lock, call, &result.error);
    }
    result.end = logged_in ? CallResult::End::Done
                 : no_node ? CallResult::End::NoNode
                           : CallResult::End::NoLogin;
    LogCallEnd(*host);
    EndCallRow(*host, call_row, logged_in);
    if (result.node > 0) {
        std::vector<std::string> cleared;
        ClearWorkFiles(system, result.node, host->drives, backend.Seconds(), &cleared);
        for (const std::string &note : cleared) services::LogLine(*host, 0, note);
    }
    SayGoodbye(*host);
    session::Flush(caller);
    door.Close(caller);
    return result;
}

}  // namespace call
