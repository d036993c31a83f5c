// call_log.h - the callers' log: one row per call in the table calls of users.db, written when
// the call begins (with its node, or 0 for a network caller, who takes one once he has logged
// in) and completed when it ends, so that a call whose process was killed still shows (with no
// end). `pexhost who --last N` lists the newest rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/user_db.h"

namespace config {

// One call as the log keeps it. Texts are UTF-8.
struct CallRow {
    int64_t id = 0;
    int node = 0;
    std::string door;     // "console", "line", "telnet", "web", "headless"
    std::string address;  // the caller's address where the door knows one
    std::string caller;   // empty until he has logged in
    int user_id = 0;
    int64_t process = 0;
    int64_t started = 0;  // Unix seconds
    std::optional<int64_t> ended;
    std::string how;      // how it ended: "goodbye", "hangup", "no login", ...
};

// Writes the row of a call that starts now; its number, 0 when it cannot be written.
int64_t StartCall(UserDb &db, const CallRow &call, std::string *error);
// The caller the call is from, once he has logged in, and his node (a network caller takes
// his node only then: until that, his call's row says node 0).
bool NameCaller(UserDb &db, int64_t call, int user_id, const std::string &caller, int node,
                std::string *error);
// The end of the call and how it ended.
bool EndCall(UserDb &db, int64_t call, int64_t ended, const std::string &how, std::string *error);
// The newest `count` calls, newest first.
bool LastCalls(UserDb &db, int count, std::vector<CallRow> *calls, std::string *error);

}  // namespace config
