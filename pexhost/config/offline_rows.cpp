// offline_rows.cpp - the statements of a caller's offline mail rows (offline_rows.h).
#include "pexhost/config/offline_rows.h"

namespace config {
namespace {

constexpr const char *kLeftOut = "SELECT area FROM offline_left_out WHERE user_id = ?";
// OR IGNORE skips a row that would break a uniqueness rule of the table and still succeeds, so a
// repeat is no error.
constexpr const char *kLeaveOut =
    "INSERT OR IGNORE INTO offline_left_out (user_id, area) VALUES (?, ?)";
constexpr const char *kTakeIn = "DELETE FROM offline_left_out WHERE user_id = ? AND area = ?";
constexpr const char *kPosted =
    "SELECT 1 FROM offline_replies WHERE user_id = ? AND hash = ? LIMIT 1";
constexpr const char *kNotePosted =
    "INSERT OR IGNORE INTO offline_replies (user_id, hash, posted) VALUES (?, ?, ?)";
constexpr const char *kDeleteLeftOut = "DELETE FROM offline_left_out WHERE user_id = ?";
constexpr const char *kDeleteReplies = "DELETE FROM offline_replies WHERE user_id = ?";

}  // namespace

// Empties the set first, so old entries never mix with the rows read. After a false return the set
// may hold only part of the areas.
bool LeftOutAreas(UserDb &db, int user_id, std::set<int> *areas) {
    areas->clear();
    Query query(db, kLeftOut);
    query.Bind(user_id);
    while (query.Next()) areas->insert(static_cast<int>(query.Int(0)));
    return query.ok();
}

bool SetLeftOut(UserDb &db, int user_id, int area, bool left_out) {
    // Both statements take the user and then the area, which lets one chain of binds serve either.
    Query query(db, left_out ? kLeaveOut : kTakeIn);
    query.Bind(user_id).Bind(area);
    return query.Run();
}

// `posted` is also false when the lookup fails, so the return value has to be looked at first;
// otherwise a failure reads as a reply not yet posted.
bool ReplyPosted(UserDb &db, int user_id, const std::string &hash, bool *posted) {
    Query query(db, kPosted);
    query.Bind(user_id).Bind(hash);
    *posted = query.Next();
    return query.ok();
}

bool NoteReplyPosted(UserDb &db, int user_id, const std::string &hash, int64_t now) {
    Query query(db, kNotePosted);
    query.Bind(user_id).Bind(hash).Bind(now);
    return query.Run();
}

// Stops at the first failure, which can leave the left-out areas deleted and the replies still
// there; the caller's surrounding transaction is what makes it all or nothing.
bool DeleteOfflineRows(UserDb &db, int user_id) {
    Query left_out(db, kDeleteLeftOut);
    left_out.Bind(user_id);
    if (!left_out.Run()) return false;
    Query replies(db, kDeleteReplies);
    replies.Bind(user_id);
    return replies.Run();
}

}  // namespace config
