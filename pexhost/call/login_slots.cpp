// login_slots.cpp - the login slots of the calls under way (see login_slots.h).
#include "pexhost/call/login_slots.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "pexhost/session/node_lock.h"

namespace call {
namespace {

// More than any limit the description takes, so that the byte ranges never meet.
constexpr off_t kMostSlots = 256;
constexpr off_t kAddressBytes = kMostSlots;
constexpr uint64_t kAddressPlaces = uint64_t{1} << 40;

// FNV-1a: the same for an address in every process.
uint64_t AddressHash(const std::string &address) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : address) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Takes the first free byte of `count` from `first`, without waiting; false when all are held
// (*failed: when a lock could not be tried at all).
bool TakeOne(int fd, off_t first, int count, bool *failed) {
    for (int k = 0; k < count; ++k) {
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = first + k;
        lock.l_len = 1;
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EAGAIN && errno != EACCES) {
            *failed = true;
            return false;
        }
    }
    return false;
}

}  // namespace

LoginSlots::Taken LoginSlots::Take(const config::System &system, const std::string &address,
                                   std::string *error) {
    Release();
    const std::filesystem::path path =
        session::NodeLockDirectory(system.root) / kLoginSlotsFile;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        *error = path.string() + ": cannot be opened: " + std::strerror(errno);
        return Taken::Failed;
    }
    const off_t place =
        kAddressBytes + static_cast<off_t>(AddressHash(address) % kAddressPlaces) * kMostSlots;
    bool failed = false;
    Taken taken = Taken::Yes;
    if (!TakeOne(fd_, place, system.serve.logins_per_address, &failed)) {
        taken = Taken::AddressFull;
    } else if (!TakeOne(fd_, 0, system.serve.logins, &failed)) {
        taken = Taken::AllFull;
    }
    if (failed) {
        *error = path.string() + ": cannot be locked: " + std::strerror(errno);
        taken = Taken::Failed;
    }
    if (taken != Taken::Yes) Release();
    return taken;
}

void LoginSlots::Release() {
    if (fd_ >= 0) ::close(fd_);  // the locks go with the descriptor
    fd_ = -1;
}

}  // namespace call
