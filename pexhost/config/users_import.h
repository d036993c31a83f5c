// users_import.h - the user store's old form, the text file users.ini, read whole and taken
// over into a new users.db (user_db.cpp does so once, when users.db is missing). The format:
// docs/system.md, "The user store before users.db".
#pragma once

#include <filesystem>
#include <string>

#include "pexhost/config/user_db.h"

namespace config {

// Inserts every user of the text store at `path` into `db`, inside the caller's transaction,
// hashes as they are; *imported counts them, and stays -1 when there is no such file. False,
// and "users.ini:LINE: what is wrong" (or why it cannot be read), at the first fault.
bool ImportUsersIni(UserDb &db, const std::filesystem::path &path, int *imported,
                    std::string *error);

}  // namespace config
