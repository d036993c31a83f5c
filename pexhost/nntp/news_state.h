// news_state.h - the run state of one news connection: who the peer is to the board, the
// group and article selected, and the connection's two ends for the commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/nntp/output.h"

namespace nntp {

// What reading a line of the connection gave.
enum class Got { Line, TooLong, Closed, Idle, Stopped, Flood };

struct NewsState {
    const config::System &system;
    std::string address;             // the peer's, for the log
    Output &out;
    // Reads the next line (without its line end) of at most `longest` bytes with its CR LF.
    std::function<Got(size_t longest, std::string *line)> read_line;

    PexUserRecord user{};     // the caller once logged in; all zero before (a guest)
    bool logged_in = false;
    std::string user_name;    // AUTHINFO USER's name (CP437), until AUTHINFO PASS
    int refused_logins = 0;

    const config::Area *group = nullptr;  // the group selected; nullptr: none
    uint32_t article = 0;                 // the current article's number; 0: none
    bool ending = false;                  // the connection closes after this answer
    Got closed_by = Got::Line;            // what a reading inside a command ended it by
};

// One line of the news door in the system log ("[news]").
void NewsLog(const NewsState &state, const std::string &text);

}  // namespace nntp
