// user_db.h - users.db, the SQLite database that holds a system's callers, their failed logins
// and the callers' log: its path, its opening (made, taken over from users.ini, or refused), its
// schema, its statements and its write transactions.
//
// The schema is written once, in user_db.cpp (kSchema), and described in docs/system.md. The
// file carries the host's application id and the schema's version (PRAGMA application_id,
// user_version): a file of another program, of a newer schema or no database at all is refused
// with one line naming it, and nothing is written to it. A missing database is made whole in
// "users.db.new" (with the users of an old "users.ini", when there is one) and renamed into
// place under the lock of "users.db.lock", so that no process ever sees half of one. The
// journal is a write-ahead log (users.db-wal, users.db-shm), readers never wait for a writer,
// and a writer waits for another up to kBusyMilliseconds; every change is one transaction, so
// a process killed in the middle of one leaves the old rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pexhost/config/system.h"

struct sqlite3;
struct sqlite3_stmt;

namespace config {

// How long a change waits for another process's change to finish before it fails.
inline constexpr int kBusyMilliseconds = 10000;

// The database's path for a system: System::users_file, or, when that names an ".ini" file (a
// description written while the store was a text file), the same name ending in ".db".
std::filesystem::path UserDbPath(const System &system);
// The text store a database takes over: its path with ".ini" in place of ".db".
std::filesystem::path OldUsersPath(const System &system);

class UserDb {
public:
    // Opens the system's database, making it when it is missing; null and one line in *error
    // when it cannot be used. *note (when given) gets what a take-over of users.ini did, for
    // the log; empty when nothing was taken over.
    static std::shared_ptr<UserDb> Open(const System &system, std::string *error,
                                        std::string *note = nullptr);
    // Takes over an open connection to the database at `path` (closed when this goes).
    UserDb(sqlite3 *db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
    ~UserDb();
    UserDb(const UserDb &) = delete;
    UserDb &operator=(const UserDb &) = delete;

    // Runs `work` as one write transaction: committed when it returns true, rolled back
    // (nothing changed) when it returns false or a statement fails. *error gets the reason.
    bool Write(const std::function<bool(std::string *why)> &work, std::string *error);
    // "users.db: " and SQLite's account of the last failure.
    std::string Failure() const;
    const std::filesystem::path &path() const { return path_; }

    // Called after each statement that changes a row inside a transaction; the tests stop a
    // process there to see what a kill in the middle of a change leaves.
    static void (*between_statements)();

private:
    friend class Query;
    sqlite3_stmt *Prepared(const char *sql);

    sqlite3 *db_;
    std::filesystem::path path_;
    std::unordered_map<const char *, sqlite3_stmt *> statements_;  // by their text's address
};

// One use of a prepared statement: values bound in order, rows read, reset when it goes.
class Query {
public:
    Query(UserDb &db, const char *sql);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &Bind(int64_t value);
    Query &Bind(std::string_view text);
    Query &BindNull();
    // Steps to the next row; false at the end or on a failure (then ok() is false).
    bool Next();
    // Runs the statement to its end; false on a failure.
    bool Run();
    bool ok() const { return ok_; }
    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    UserDb &db_;
    sqlite3_stmt *statement_;
    int next_ = 1;
    bool ok_;
};

}  // namespace config
