// user_db.cpp - users.db opened, made or refused; its schema; statements and transactions
// (see user_db.h; the schema is described in docs/system.md, "The user store").
#include "pexhost/config/user_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "pexhost/config/atomic_file.h"
#include "pexhost/config/users_import.h"

namespace config {
namespace fs = std::filesystem;

void (*UserDb::between_statements)() = nullptr;

namespace {

// "PEXU": the host's user store, whatever its schema's version.
constexpr int kApplicationId = 0x50455855;
// The newest schema: version 1 (kSchema) and every step after it (kSteps).
constexpr int kSchemaVersion = 2;
// A new database's mode before the umask: as the host's other data, never for others.
constexpr mode_t kDbMode = 0660;

// Version 1 of the schema. Names are UTF-8; a *_key column is the name as the rules compare it
// (FoldedName), unique, so that no two users share a name or an alias, and the triggers keep a
// name from being another user's alias. Times are Unix seconds (0 or NULL: none).
constexpr const char *kSchema = R"sql(
CREATE TABLE users (
    id            INTEGER PRIMARY KEY CHECK (id >= 1),
    name          TEXT NOT NULL,
    name_key      TEXT NOT NULL UNIQUE,
    alias         TEXT NOT NULL DEFAULT '',
    alias_key     TEXT UNIQUE,
    password_hash TEXT NOT NULL DEFAULT '',
    level         INTEGER NOT NULL DEFAULT 0 CHECK (level BETWEEN 0 AND 32767),
    flags         TEXT NOT NULL DEFAULT '',
    flag_word     INTEGER NOT NULL DEFAULT 0 CHECK (flag_word BETWEEN 0 AND 4294967295),
    current_area  INTEGER NOT NULL DEFAULT 1 CHECK (current_area BETWEEN 0 AND 65535),
    current_group INTEGER NOT NULL DEFAULT 0 CHECK (current_group BETWEEN 0 AND 65535),
    first_call    INTEGER NOT NULL DEFAULT 0,
    last_call     INTEGER NOT NULL DEFAULT 0,
    calls         INTEGER NOT NULL DEFAULT 0
);
CREATE TRIGGER users_names_apart_insert BEFORE INSERT ON users
WHEN EXISTS (SELECT 1 FROM users WHERE alias_key = NEW.name_key OR name_key = NEW.alias_key)
BEGIN SELECT RAISE(ABORT, 'a name or alias equals another user''s'); END;
CREATE TRIGGER users_names_apart_update BEFORE UPDATE OF name_key, alias_key ON users
WHEN EXISTS (SELECT 1 FROM users WHERE id != NEW.id
             AND (alias_key = NEW.name_key OR name_key = NEW.alias_key))
BEGIN SELECT RAISE(ABORT, 'a name or alias equals another user''s'); END;
CREATE TABLE login_failures (
    name_hash TEXT PRIMARY KEY,
    failures  INTEGER NOT NULL,
    since     INTEGER NOT NULL,
    until     INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE calls (
    id        INTEGER PRIMARY KEY,
    node      INTEGER NOT NULL,
    door      TEXT NOT NULL,
    address   TEXT NOT NULL DEFAULT '',
    caller    TEXT NOT NULL DEFAULT '',
    user_id   INTEGER NOT NULL DEFAULT 0,
    process   INTEGER NOT NULL DEFAULT 0,
    started   INTEGER NOT NULL,
    ended     INTEGER,
    how       TEXT NOT NULL DEFAULT ''
);
)sql";

// The steps from one version of the schema to the next: a database of an older version takes
// the steps it lacks in one transaction when it is opened, a new one takes all of them.
struct SchemaStep {
    int version;      // the version the step leads to
    const char *sql;
};
constexpr SchemaStep kSteps[] = {
    // Version 2: offline mail. The areas a caller left out of his packets (an area without a
    // row is packed), and a hash of each reply of his the board posted, which keeps a reply
    // packet uploaded again from being posted twice.
    {2, R"sql(
CREATE TABLE offline_left_out (
    user_id INTEGER NOT NULL,
    area    INTEGER NOT NULL CHECK (area BETWEEN 1 AND 65535),
    PRIMARY KEY (user_id, area)
) WITHOUT ROWID;
CREATE TABLE offline_replies (
    user_id INTEGER NOT NULL,
    hash    TEXT NOT NULL,
    posted  INTEGER NOT NULL,
    PRIMARY KEY (user_id, hash)
) WITHOUT ROWID;
)sql"},
};
static_assert(std::size(kSteps) > 0 && kSteps[std::size(kSteps) - 1].version == kSchemaVersion);

// Runs SQL that returns no rows (several statements may follow each other).
bool Exec(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row of a one-value query; false when it fails.
bool Value(sqlite3 *db, const char *sql, int64_t *value) {
    sqlite3_stmt *statement = nullptr;
    bool got = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
               sqlite3_step(statement) == SQLITE_ROW;
    if (got) *value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return got;
}

std::string Named(const fs::path &path, sqlite3 *db) {
    return path.filename().string() + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

// Opens a database file that exists, with the waits and journal every user of it needs.
sqlite3 *Connect(const fs::path &path, std::string *error) {
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *error = Named(path, db);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

// Whether an open file is the host's user store of a schema this host knows; *error says what
// it is instead. Nothing is written.
bool Recognized(const fs::path &path, sqlite3 *db, std::string *error) {
    int64_t application = 0, version = 0;
    const std::string file = path.filename().string();
    if (!Value(db, "PRAGMA application_id", &application) ||
        !Value(db, "PRAGMA user_version", &version)) {
        *error = Named(path, db) + "; it is not the host's user store, and was left as it is";
        return false;
    }
    if (application != kApplicationId) {
        *error = file + ": this is no user store of pexhost (a database of another program, or "
                        "an empty file); it was left as it is";
        return false;
    }
    if (version > kSchemaVersion) {
        *error = file + ": written by a newer pexhost (schema version " +
                 std::to_string(version) + "; this one knows up to " +
                 std::to_string(kSchemaVersion) + "); it was left as it is";
        return false;
    }
    if (version < 1) {
        *error = file + ": damaged (it has no schema version); it was left as it is";
        return false;
    }
    return true;
}

// Sets the journal and the flushing every connection uses. In WAL mode a commit with
// synchronous FULL is on disk when it returns, as each save of the store always was.
bool Tune(const fs::path &path, sqlite3 *db, std::string *error) {
    sqlite3_stmt *statement = nullptr;
    bool wal = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &statement, nullptr) ==
                   SQLITE_OK &&
               sqlite3_step(statement) == SQLITE_ROW &&
               std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                           "wal") == 0;
    sqlite3_finalize(statement);
    if (!wal || !Exec(db, "PRAGMA synchronous=FULL")) {
        *error = Named(path, db);
        return false;
    }
    return true;
}

// Removes a half-made database and its journal files.
void RemoveMade(const fs::path &made) {
    std::error_code ignored;
    for (const char *end : {"", "-wal", "-shm", "-journal"}) {
        fs::path file = made;
        file += end;
        fs::remove(file, ignored);
    }
}

// Writes the schema (and the users of `old`, when it exists) into the new file `made`, in one
// transaction; *imported counts them, -1 when there was no old store.
bool Fill(const fs::path &made, const fs::path &old, int *imported, std::string *error) {
    sqlite3 *raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(made.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
        *error = Named(made, raw);
        sqlite3_close(raw);
        return false;
    }
    UserDb db(raw, made);
    const std::string header = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                               "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    error->clear();
    *imported = -1;
    bool done = Exec(raw, "BEGIN") && Exec(raw, kSchema);
    for (const SchemaStep &step : kSteps) done = done && Exec(raw, step.sql);
    done = done && Exec(raw, header.c_str()) && ImportUsersIni(db, old, imported, error) &&
           Exec(raw, "COMMIT");
    if (!done && error->empty()) *error = db.Failure();
    // The journal mode is kept in the file; closing the last connection empties the log.
    return done && Tune(made, raw, error);
}

// Takes a database of an older schema to the newest: the steps it lacks in one transaction,
// which waits for any other writer and reads the version again once it has the database, so
// that of two processes opening it at once only one takes the steps.
bool Upgrade(const fs::path &path, sqlite3 *db, std::string *error) {
    int64_t version = 0;
    if (!Value(db, "PRAGMA user_version", &version)) {
        *error = Named(path, db);
        return false;
    }
    if (version >= kSchemaVersion) return true;
    bool done = Exec(db, "BEGIN IMMEDIATE") && Value(db, "PRAGMA user_version", &version);
    for (const SchemaStep &step : kSteps) {
        if (done && step.version > version) done = Exec(db, step.sql);
    }
    const std::string header = "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    done = done && Exec(db, header.c_str()) && Exec(db, "COMMIT");
    if (!done) {
        *error = Named(path, db) + " (taking the user store to schema version " +
                 std::to_string(kSchemaVersion) + ")";
        Exec(db, "ROLLBACK");
    }
    return done;
}

// Makes a missing database under the lock of its making: in "users.db.new", renamed into place
// once whole; a users.ini beside it is taken over and renamed to "users.ini.imported".
bool Make(const fs::path &path, const fs::path &old, std::string *error, std::string *note) {
    FileLock lock(path);
    if (!lock.held(error)) return false;
    std::error_code failure;
    if (fs::exists(path, failure)) return true;  // another process made it meanwhile
    fs::path made = path;
    made += ".new";
    RemoveMade(made);
    const int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kDbMode);
    if (fd < 0) {
        *error = made.string() + ": cannot be created: " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    int imported = -1;
    if (!Fill(made, old, &imported, error)) {
        RemoveMade(made);
        return false;
    }
    fs::rename(made, path, failure);
    if (failure) {
        *error = path.string() + ": cannot be put in place: " + failure.message();
        RemoveMade(made);
        return false;
    }
    if (imported < 0) return true;
    fs::path kept = old;
    kept += ".imported";
    fs::rename(old, kept, failure);
    if (note != nullptr) {
        *note = "The user store " + old.filename().string() + " was taken over into " +
                path.filename().string() + ": " + std::to_string(imported) + " users" +
                (failure ? "; " + old.filename().string() + " could not be renamed (" +
                               failure.message() + ") and is no longer read"
                         : "; the old file is kept as " + kept.filename().string());
    }
    return true;
}

}  // namespace

fs::path UserDbPath(const System &system) {
    fs::path path =
        system.users_file.is_absolute() ? system.users_file : system.root / system.users_file;
    if (path.extension() == ".ini") path.replace_extension(".db");
    return path;
}

fs::path OldUsersPath(const System &system) {
    return UserDbPath(system).replace_extension(".ini");
}

std::shared_ptr<UserDb> UserDb::Open(const System &system, std::string *error,
                                     std::string *note) {
    std::string ignored;
    std::string *why = error != nullptr ? error : &ignored;
    if (note != nullptr) note->clear();
    const fs::path path = UserDbPath(system);
    std::error_code failure;
    if (!fs::exists(path, failure) && !Make(path, OldUsersPath(system), why, note)) {
        return nullptr;
    }
    sqlite3 *db = Connect(path, why);
    if (db == nullptr) return nullptr;
    if (!Recognized(path, db, why) || !Tune(path, db, why) || !Upgrade(path, db, why)) {
        sqlite3_close(db);
        return nullptr;
    }
    return std::shared_ptr<UserDb>(new UserDb(db, path));
}

UserDb::~UserDb() {
    for (auto &[sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
}

sqlite3_stmt *UserDb::Prepared(const char *sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        return nullptr;
    }
    statements_.emplace(sql, statement);
    return statement;
}

std::string UserDb::Failure() const { return Named(path_, db_); }

bool UserDb::Write(const std::function<bool(std::string *why)> &work, std::string *error) {
    std::string ignored;
    std::string *why = error != nullptr ? error : &ignored;
    if (!Exec(db_, "BEGIN IMMEDIATE")) {
        *why = Failure();
        return false;
    }
    why->clear();
    if (work(why) && Exec(db_, "COMMIT")) return true;
    if (why->empty()) *why = Failure();
    Exec(db_, "ROLLBACK");
    return false;
}

Query::Query(UserDb &db, const char *sql)
    : db_(db), statement_(db.Prepared(sql)), ok_(statement_ != nullptr) {}

Query::~Query() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Query &Query::Bind(int64_t value) {
    if (ok_) ok_ = sqlite3_bind_int64(statement_, next_++, value) == SQLITE_OK;
    return *this;
}

Query &Query::Bind(std::string_view text) {
    if (ok_)
        ok_ = sqlite3_bind_text(statement_, next_++, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
}

Query &Query::BindNull() {
    if (ok_) ok_ = sqlite3_bind_null(statement_, next_++) == SQLITE_OK;
    return *this;
}

bool Query::Next() {
    if (!ok_) return false;
    const int step = sqlite3_step(statement_);
    if (step == SQLITE_ROW) return true;
    ok_ = step == SQLITE_DONE;
    if (ok_ && UserDb::between_statements != nullptr && !sqlite3_stmt_readonly(statement_) &&
        sqlite3_get_autocommit(db_.db_) == 0) {
        UserDb::between_statements();
    }
    return false;
}

bool Query::Run() {
    while (Next()) {
    }
    return ok_;
}

int64_t Query::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Query::Text(int column) const {
    const unsigned char *text = sqlite3_column_text(statement_, column);
    if (text == nullptr) return "";
    const int bytes = sqlite3_column_bytes(statement_, column);
    return std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(bytes));
}

bool Query::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

}  // namespace config
