// call_log.cpp - the calls table's statements (see call_log.h; the table is kSchema in
// user_db.cpp).
#include "pexhost/config/call_log.h"

#include <functional>

namespace config {
namespace {

// The order of the question marks here and below is the order of the Bind calls in the functions
// that use the statement.
constexpr const char *kStart =
    "INSERT INTO calls (node, door, address, process, started) VALUES (?, ?, ?, ?, ?)";
constexpr const char *kName = "UPDATE calls SET user_id = ?, caller = ?, node = ? WHERE id = ?";
constexpr const char *kEnd = "UPDATE calls SET ended = ?, how = ? WHERE id = ?";
constexpr const char *kLast =
    "SELECT id, node, door, address, caller, user_id, process, started, ended, how"
    " FROM calls ORDER BY id DESC LIMIT ?";
constexpr const char *kLastId = "SELECT last_insert_rowid()";

// Runs one statement that changes the log as its own transaction.
bool Change(UserDb &db, const char *sql, const std::function<void(Query &)> &bind,
            std::string *error) {
    // Write's result is passed on: `bind` fills in the values, and a false from Run makes the
    // change fail.
    return db.Write(
        [&](std::string *) {
            Query query(db, sql);
            bind(query);
            return query.Run();
        },
        error);
}

}  // namespace

int64_t StartCall(UserDb &db, const CallRow &call, std::string *error) {
    int64_t id = 0;
    // Insert and id query run inside one Write on the same connection, because last_insert_rowid()
    // tells the last insert of its connection; another insert between them would give the wrong
    // call's number.
    const bool written = db.Write(
        [&](std::string *) {
            Query insert(db, kStart);
            insert.Bind(call.node).Bind(call.door).Bind(call.address).Bind(call.process)
                .Bind(call.started);
            if (!insert.Run()) return false;
            Query last(db, kLastId);
            if (!last.Next()) return false;
            id = last.Int(0);
            return true;
        },
        error);
    // `id` may have been set before the write as a whole failed, so it is returned only when Write
    // succeeded.
    return written ? id : 0;
}

bool NameCaller(UserDb &db, int64_t call, int user_id, const std::string &caller, int node,
                std::string *error) {
    // The node is written again together with the caller, as the row of a network caller began
    // with node 0.
    return Change(
        db, kName, [&](Query &q) { q.Bind(user_id).Bind(caller).Bind(node).Bind(call); }, error);
}

bool EndCall(UserDb &db, int64_t call, int64_t ended, const std::string &how,
             std::string *error) {
    // Both columns are set by one statement, so a row does not show an end without its reason.
    return Change(
        db, kEnd, [&](Query &q) { q.Bind(ended).Bind(how).Bind(call); }, error);
}

bool LastCalls(UserDb &db, int count, std::vector<CallRow> *calls, std::string *error) {
    // Emptied first, so that the rows of an earlier call do not stay in front; after a failure it
    // holds the rows read until then.
    calls->clear();
    Query query(db, kLast);
    query.Bind(count);
    while (query.Next()) {
        CallRow row;
        // The column numbers follow the SELECT list of kLast; a column added there in the middle
        // shifts those after it.
        row.id = query.Int(0);
        row.node = static_cast<int>(query.Int(1));
        row.door = query.Text(2);
        row.address = query.Text(3);
        row.caller = query.Text(4);
        row.user_id = static_cast<int>(query.Int(5));
        row.process = query.Int(6);
        row.started = query.Int(7);
        // A NULL end stays an empty optional, which tells a call without an end from one that
        // ended at second 0.
        if (!query.IsNull(8)) row.ended = query.Int(8);
        row.how = query.Text(9);
        calls->push_back(std::move(row));
    }
    // Next returns false at the last row and on a failure alike; ok() tells the two apart.
    if (!query.ok() && error != nullptr) *error = db.Failure();
    return query.ok();
}

}  // namespace config
