// line_door.cpp - the remote line of `pexhost run --remote` as a door (see line_door.h).
#include "pexhost/cli/line_door.h"

#include <cstdlib>

namespace cli {
namespace {

// The SSH client's address ("ADDRESS PORT PORT" in SSH_CLIENT); empty when there is none.
std::string SshAddress() {
    const char *ssh = std::getenv("SSH_CLIENT");
    if (ssh == nullptr) return "";
    const std::string client(ssh);
    return client.substr(0, client.find(' '));
}

}  // namespace

LineDoor::LineDoor(bool cp437) : console_(0, 1, true), cp437_(cp437), ssh_address_(SshAddress()) {}

std::string LineDoor::origin() const {
    return ssh_address_.empty() ? "remote line" : "ssh " + ssh_address_;
}

std::string LineDoor::Describe(bool cp437) const {
    return std::string("a remote line (") + (cp437 ? "CP437" : "UTF-8") + ")";
}

// The shell after the call gets the terminal's own colours on a fresh line (past the screen
// model: the call is over).
void LineDoor::Close(session::Session &session) {
    if (!session.end_requested || session.carrier) console_.Write(session, "\x1b[0m\r\n");
    console_.Stop();
}

}  // namespace cli
