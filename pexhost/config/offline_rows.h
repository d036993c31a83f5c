// offline_rows.h - what users.db keeps of a caller's offline mail (tables offline_left_out and
// offline_replies, schema version 2 in user_db.cpp): the areas he left out of his packets, and
// the replies of his the board has posted, by a hash of each (qwk/replies.h makes it).
//
// The rows are the caller's: they go with him when he is deleted (DeleteOfflineRows, in the
// transaction that deletes his row). Each function is one statement; a change of several rows
// is made inside UserDb::Write by its caller.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "pexhost/config/user_db.h"

namespace config {

// The areas user `user_id` left out of his packets; false when the lookup fails.
bool LeftOutAreas(UserDb &db, int user_id, std::set<int> *areas);
// Leaves the area out of his packets, or takes it in again.
bool SetLeftOut(UserDb &db, int user_id, int area, bool left_out);

// Whether a reply of this hash was posted for him before; false when the lookup fails.
bool ReplyPosted(UserDb &db, int user_id, const std::string &hash, bool *posted);
// Keeps the hash of a reply posted for him at `now` (Unix seconds).
bool NoteReplyPosted(UserDb &db, int user_id, const std::string &hash, int64_t now);

// Every offline row of the user.
bool DeleteOfflineRows(UserDb &db, int user_id);

}  // namespace config
