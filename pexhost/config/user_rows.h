// user_rows.h - users as rows of the users table of users.db: found by a name's key or by
// number, listed in number order, inserted, updated, deleted. No rule is judged here
// (user_rules.h, users.cpp); names are CP437 here and UTF-8 in the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pexhost/config/user_db.h"
#include "pexhost/config/users.h"

namespace config {

// The user who holds `name` as name or alias (compared by FoldedName), other than user
// `except`; none when nobody does, or when the lookup fails (then *failed, when given, is set).
std::optional<User> UserByName(UserDb &db, const std::string &name, int except = 0,
                               bool *failed = nullptr);
std::optional<User> UserById(UserDb &db, int id);
// Every row in number order; false when the walk fails.
bool EachUser(UserDb &db, const std::function<void(const User &)> &each);
// The number after the highest in use (1 in an empty store).
bool NextUserId(UserDb &db, int *id);
bool InsertUser(UserDb &db, const User &user);
// Every field of the row numbered user.id.
bool UpdateUser(UserDb &db, const User &user);
bool DeleteUser(UserDb &db, int id);
// Only the fields a call changes, so that a call's save touches no name's index.
bool UpdateCalls(UserDb &db, const User &user);
bool UpdateCurrent(UserDb &db, const User &user);

}  // namespace config
