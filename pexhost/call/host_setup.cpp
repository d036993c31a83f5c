// host_setup.cpp - the host set up for one caller (see host_setup.h).
#include "pexhost/call/host_setup.h"

#include "pexhost/actions/actions.h"
#include "pexhost/call/caller.h"
#include "pexhost/call/node.h"
#include "pexhost/config/records_fill.h"
#include "pexhost/menu/menu.h"

namespace call {

// On false, the session and most of the host are already filled in, since nothing is rolled back;
// such a pair is not ready for StartHost.
bool SetUpHost(const config::System &system, const CallerSetup &setup, session::Session *session,
               services::Host *host, std::string *error, std::vector<std::string> *notes) {
    session->remote = setup.remote;
    session->output.cp437 = setup.cp437;
    // A line without a terminal type: a CP437 terminal's 0x7F is its Del key.
    session->delete_7f = config::Delete7f(system.serve.key_7f, setup.cp437);
    // The index is the position in the list 3, 6, 7, not the byte's value: byte 6's setting lands
    // in slot 1.
    session->output.color_bytes[0] = system.color_byte_3;
    session->output.color_bytes[1] = system.color_byte_6;
    session->output.color_bytes[2] = system.color_byte_7;

    host->system = &system;
    host->session = session;
    host->node = setup.node;
    host->remote_caller = setup.remote ? 1 : 0;
    host->origin = system.origin;
    host->system_dir = system.system_dir;
    config::FillSystemConfig(system, &host->system_config);
    // Node 0 skips the drives but still loads the user. A failed node set-up stops here, before
    // the user record is tried.
    return (setup.node == 0 || SetUpNode(system, setup.node, &host->drives, error, notes)) &&
           FillUserRecord(system, setup.user, &host->user, error);
}

bool TakeUpNode(services::Host *host, int node, std::string *error,
                std::vector<std::string> *notes) {
    // SetUpHost must have run first, because the next line reads host->system. The number stays
    // changed even if the set-up then fails.
    host->node = node;
    return SetUpNode(*host->system, node, &host->drives, error, notes);
}

session::LineSettings LineFor(const config::System &system, bool remote, bool screen_changes,
                              std::optional<int> line_speed) {
    session::LineSettings line;
    // A local caller keeps the default mode of LineSettings, whatever screen_changes says.
    if (remote) {
        line.mode = screen_changes && system.screen_changes ? session::LineMode::Changes
                                                             : session::LineMode::Buffered;
    }
    // A given line_speed wins even when it is 0: with a system speed of 2400, a remote caller
    // passed 0 gets 0, and one passed nothing gets 2400.
    line.bits_per_second = line_speed.value_or(remote ? system.line_speed : 0);
    return line;
}

void StartHost(services::Host &host, const std::vector<std::string> &notes) {
    services::InstallHost(&host);
    menu::InstallMenuFunctions(host);
    actions::InstallActions(host);
    for (const auto &note : notes) services::LogLine(host, 0, note);
}

}  // namespace call
