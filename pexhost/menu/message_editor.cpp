// message_editor.cpp - the choice of editor, and the sysop's own editor ($EDITOR) at the local
// console (see message_editor.h).
//
// The editor runs as `sh -c '$EDITOR "$1"' sh FILE` on a private temporary file, with the
// terminal in the mode the sysop's shell left it and the host's interrupt handling put aside
// while it runs (as system() does); the host's raw mode comes back afterwards. An editor that
// fails (exits with a non-zero status, or cannot be started) fails the message: it is logged
// here, and menu function 27 tells the caller.
#include "pexhost/menu/message_editor.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "pexhost/codepage/cp437.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/session/console.h"
#include "pexhost/session/program.h"

namespace menu {
namespace {

// The exit status of `sh -c 'COMMAND "$1"' sh file`; -1 when it could not run.
int RunEditor(const std::string &command, const std::string &file) {
    struct sigaction ignore{}, old_interrupt{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_interrupt);
    sigaction(SIGQUIT, &ignore, &old_quit);
    const std::string script = command + " \"$1\"";
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        execl("/bin/sh", "sh", "-c", script.c_str(), "sh", file.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    const int status = session::WaitForExit(child);
    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return status;
}

Edited ExternalEditor(services::Host &host, session::ConsoleBackend &console,
                      const std::string &command, std::string *text) {
    char path[] = "/tmp/pexhost-message-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        services::LogLine(host, 0, "No temporary file for the editor; the line editor is used");
        return LineEditor(host, text);
    }
    const std::string draft = codepage::Cp437ToUtf8(*text);
    const bool written =
        write(fd, draft.data(), draft.size()) == static_cast<ssize_t>(draft.size());
    close(fd);
    int status = -1;
    if (written) {
        session::Flush(*host.session);
        console.Stop();
        status = RunEditor(command, path);
        console.Start();
        session::ScreenUnknown(*host.session);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string edited((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    in.close();
    unlink(path);
    if (status != 0) {
        services::LogLine(host, 0, "The editor '" + command + "' failed (status " +
                                       std::to_string(status) + "); nothing posted");
        return Edited::Failed;
    }
    *text = codepage::Utf8ToCp437(edited);
    return Edited::Saved;
}

}  // namespace

Edited EditMessage(services::Host &host, std::string *text) {
    auto *console = dynamic_cast<session::ConsoleBackend *>(host.session->backend);
    const char *editor = std::getenv("EDITOR");
    if (console != nullptr && !host.session->remote && isatty(STDIN_FILENO) &&
        editor != nullptr && *editor != '\0') {
        return ExternalEditor(host, *console, editor, text);
    }
    return LineEditor(host, text);
}

}  // namespace menu
