// password_input.cpp - the sysop's new password, typed twice without echo or from standard input.
#include "pexhost/cli/password_input.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "pexhost/codepage/cp437.h"

namespace cli {
namespace {

// One line from the terminal without echo; false when there is no terminal or it ends.
bool ReadHidden(const char *prompt, std::string *line) {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const bool read = static_cast<bool>(std::getline(std::cin, *line));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return read;
}

// The password as given: typed twice, or one line of standard input.
bool ReadPassword(const command::CommandLine &line, std::string *password, std::string *error) {
    if (line.Has(kPasswordStdinOption)) {
        if (!std::getline(std::cin, *password) && std::cin.bad()) {
            *error = "the password cannot be read from standard input";
            return false;
        }
        if (!password->empty() && password->back() == '\r') password->pop_back();
        return true;
    }
    std::string again;
    if (!ReadHidden("Password (empty: none): ", password) || !ReadHidden("Again: ", &again)) {
        Wipe(password);
        *error = "no terminal to ask the password on; use --password-stdin";
        return false;
    }
    const bool same = *password == again;
    Wipe(&again);
    if (!same) {
        Wipe(password);
        *error = "the two passwords differ; nothing was changed";
        return false;
    }
    return true;
}

// Whether a caller's terminal can send every character of the password: the line decodes what
// it sends into CP437, and a login checks the password as the UTF-8 of that.
bool CallersCanType(std::string_view password) {
    while (!password.empty()) {
        char32_t character = 0;
        const int used = codepage::DecodeUtf8(password, &character);
        const int byte = used > 0 ? codepage::UnicodeToCp437(character) : -1;
        if (byte < 0x20 || byte == 0x7F) return false;
        password.remove_prefix(static_cast<size_t>(used));
    }
    return true;
}

}  // namespace

void Wipe(std::string *secret) {
    if (!secret->empty()) sodium_memzero(secret->data(), secret->size());
    secret->clear();
}

// The new password: typed twice, or one line of standard input.
bool AskPassword(const command::CommandLine &line, std::string *password, std::string *error) {
    if (!ReadPassword(line, password, error)) return false;
    if (!CallersCanType(*password)) {
        Wipe(password);
        *error = "the password holds characters a caller's terminal cannot send (only those "
                 "of code page 437 can be typed at the login); nothing was changed";
        return false;
    }
    return true;
}

}  // namespace cli
