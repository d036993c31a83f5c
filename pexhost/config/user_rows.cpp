// user_rows.cpp - the users table's statements and the mapping of a row to a User (see
// user_rows.h; the table is kSchema in user_db.cpp).
#include "pexhost/config/user_rows.h"

#include "pexhost/codepage/cp437.h"
#include "pexhost/config/user_rules.h"

namespace config {
namespace {

// The columns every SELECT of a user reads, in the order RowUser takes them.
#define PEX_USER_COLUMNS                                                                   \
    "id, name, alias, password_hash, level, flags, flag_word, current_area, current_group, " \
    "first_call, last_call, calls"

// ?1 stands in both comparisons, so one bound key is looked for among names and aliases alike. ?2
// is the number left out of the search: a user being changed passes his own, and 0 leaves nobody
// out, since numbers begin at 1.
constexpr const char *kByName = "SELECT " PEX_USER_COLUMNS
                                " FROM users WHERE (name_key = ?1 OR alias_key = ?1) AND id != ?2"
                                " LIMIT 1";
constexpr const char *kById = "SELECT " PEX_USER_COLUMNS " FROM users WHERE id = ?1";
constexpr const char *kAll = "SELECT " PEX_USER_COLUMNS " FROM users ORDER BY id";
// MAX over an empty table is NULL, which COALESCE turns into 0, so the first user gets 1. With
// users 1, 2 and 7 the answer is 8: gaps are not filled, but the number of a removed last user is
// given out again.
constexpr const char *kNextId = "SELECT COALESCE(MAX(id), 0) + 1 FROM users";
constexpr const char *kInsert =
    "INSERT INTO users (id, name, alias, password_hash, level, flags, flag_word, current_area,"
    " current_group, first_call, last_call, calls, name_key, alias_key)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The parameters are numbered so that BindRow's one sequence of fourteen values serves this
// statement and kInsert. ?1 is both the value set and the row looked for, so a row's number never
// changes here.
constexpr const char *kUpdate =
    "UPDATE users SET id = ?1, name = ?2, alias = ?3, password_hash = ?4, level = ?5, flags = ?6,"
    " flag_word = ?7, current_area = ?8, current_group = ?9, first_call = ?10, last_call = ?11,"
    " calls = ?12, name_key = ?13, alias_key = ?14 WHERE id = ?1";
constexpr const char *kDelete = "DELETE FROM users WHERE id = ?";
constexpr const char *kUpdateCalls =
    "UPDATE users SET first_call = ?, last_call = ?, calls = ? WHERE id = ?";
constexpr const char *kUpdateCurrent =
    "UPDATE users SET current_area = ?, current_group = ? WHERE id = ?";

#undef PEX_USER_COLUMNS

// A name's key as the rows keep it (UTF-8).
std::string Key(const std::string &name) { return codepage::Cp437ToUtf8(FoldedName(name)); }

// The column numbers are positions in PEX_USER_COLUMNS, so a column added or moved there must be
// added or moved here too. Names turn from UTF-8 into CP437 on the way out, the reverse of
// BindRow. The two key columns are not read, as they can be computed from the names.
User RowUser(const Query &row) {
    User u;
    u.id = static_cast<int>(row.Int(0));
    u.name = codepage::Utf8ToCp437(row.Text(1));
    u.alias = codepage::Utf8ToCp437(row.Text(2));
    u.password_hash = row.Text(3);
    u.level = static_cast<int>(row.Int(4));
    u.flags = ParseFlags(row.Text(5), nullptr);
    u.flag_word = static_cast<uint32_t>(row.Int(6));
    u.current_area = static_cast<int>(row.Int(7));
    u.current_group = static_cast<int>(row.Int(8));
    u.first_call = row.Int(9);
    u.last_call = row.Int(10);
    u.calls = row.Int(11);
    return u;
}

// Binds every column of kInsert / kUpdate, in their order.
void BindRow(Query &query, const User &u) {
    // Bind fills the next parameter each time, so the order of this chain is what ties a value to
    // its column; a swap of two numbers would compile and store them in each other's place. The
    // keys are computed afresh from the names at each write, so a renamed user is at once found by
    // his new name.
    query.Bind(u.id)
        .Bind(codepage::Cp437ToUtf8(u.name))
        .Bind(codepage::Cp437ToUtf8(u.alias))
        .Bind(u.password_hash)
        .Bind(u.level)
        .Bind(FormatFlags(u.flags))
        .Bind(int64_t{u.flag_word})
        .Bind(u.current_area)
        .Bind(u.current_group)
        .Bind(u.first_call)
        .Bind(u.last_call)
        .Bind(u.calls)
        .Bind(Key(u.name));
    // NULL equals nothing in SQL, so a row without an alias can't be matched through alias_key.
    // The parameter must still be bound, because every column of the statement has its place.
    if (u.alias.empty()) {
        query.BindNull();
    } else {
        query.Bind(Key(u.alias));
    }
}

// None means either that no row matched or that the step failed; a caller who must tell them apart
// asks query.ok() afterwards, as UserByName does.
std::optional<User> One(Query &query) {
    if (query.Next()) return RowUser(query);
    return std::nullopt;
}

}  // namespace

std::optional<User> UserByName(UserDb &db, const std::string &name, int except, bool *failed) {
    const std::string key = Key(name);
    // A name of nothing but blanks folds to an empty key and is held by nobody. *failed is not
    // written on this path, so the caller sets it to false beforehand, as Refusal does.
    if (key.empty()) return std::nullopt;
    Query query(db, kByName);
    query.Bind(key).Bind(except);
    std::optional<User> found = One(query);
    if (failed != nullptr) *failed = !query.ok();
    return found;
}

std::optional<User> UserById(UserDb &db, int id) {
    Query query(db, kById);
    query.Bind(id);
    return One(query);
}

bool EachUser(UserDb &db, const std::function<void(const User &)> &each) {
    Query query(db, kAll);
    while (query.Next()) each(RowUser(query));
    // Next returns false both at the end and on a failure, and only ok() tells which. When the
    // walk fails midway, `each` has already been given the rows before that point.
    return query.ok();
}

bool NextUserId(UserDb &db, int *id) {
    Query query(db, kNextId);
    // An aggregate without GROUP BY yields exactly one row even from an empty table, so no row
    // here can only mean a failure. *id is then left as it was.
    if (!query.Next()) return false;
    *id = static_cast<int>(query.Int(0));
    return true;
}

bool InsertUser(UserDb &db, const User &user) {
    Query query(db, kInsert);
    BindRow(query, user);
    return query.Run();
}

// A number that no row has is no failure to SQL: the statement changes nothing and this returns
// true. Callers therefore make sure of the row first, in the same transaction.
bool UpdateUser(UserDb &db, const User &user) {
    Query query(db, kUpdate);
    BindRow(query, user);
    return query.Run();
}

bool UpdateCalls(UserDb &db, const User &user) {
    // The temporary Query lives until the whole expression is done, so the statement is reset only
    // after Run has returned. The id is bound last because its placeholder is in the WHERE clause,
    // behind the values.
    return Query(db, kUpdateCalls)
        .Bind(user.first_call)
        .Bind(user.last_call)
        .Bind(user.calls)
        .Bind(user.id)
        .Run();
}

bool UpdateCurrent(UserDb &db, const User &user) {
    return Query(db, kUpdateCurrent)
        .Bind(user.current_area)
        .Bind(user.current_group)
        .Bind(user.id)
        .Run();
}

bool DeleteUser(UserDb &db, int id) {
    Query query(db, kDelete);
    query.Bind(id);
    return query.Run();
}

}  // namespace config
