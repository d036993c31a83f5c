// login_slots.h - the logins under way on a server: a call whose caller has not logged in yet
// holds no node, only two login slots, one of his address's and one of the server's.
//
// So callers who connect and stay silent (or type slowly) keep no caller who logs in from a
// node: they hold at most `[serve] logins_per_address` slots of their address and, all of them
// together, at most `logins`. A slot is a write lock (fcntl, open-file description) on one byte
// of the file `logins.lock` in the node lock folder: the server's own slots on bytes 0 to
// kMostSlots - 1, an address's from kAddressBytes on, kMostSlots of them at a place its hash
// chooses. The kernel drops the locks when the call's process ends, however it ends; the call
// gives them back as soon as its caller has logged in.
#pragma once

#include <filesystem>
#include <string>

#include "pexhost/config/system.h"

namespace call {

inline constexpr const char *kLoginSlotsFile = "logins.lock";

class LoginSlots {
public:
    LoginSlots() = default;
    ~LoginSlots() { Release(); }
    LoginSlots(const LoginSlots &) = delete;
    LoginSlots &operator=(const LoginSlots &) = delete;

    enum class Taken { Yes, AddressFull, AllFull, Failed };
    // Takes a slot of `address` and one of the server's, by the system's limits; on Failed,
    // *error says why.
    Taken Take(const config::System &system, const std::string &address, std::string *error);
    // Gives both back (the caller has logged in).
    void Release();

private:
    int fd_ = -1;
};

}  // namespace call
