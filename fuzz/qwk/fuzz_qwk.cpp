// fuzz_qwk.cpp - any bytes as the replies of a reply packet after its first block (and as its
// TODOOR.EXT): the reader reads within the file, hands on replies in order with a conference,
// header fields without control bytes, a hash and a text of CR-ended lines no longer than
// their blocks, or stops with one line; every area line names an area number.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pexhost/qwk/reply_packet.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool HasControl(const std::string &text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The bytes in a file of their own; its path, empty when it cannot be made.
std::string AsFile(const std::string &bytes, int *fd) {
    *fd = memfd_create("replies", MFD_CLOEXEC);
    if (*fd < 0) return "";
    if (write(*fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return "";
    return "/proc/self/fd/" + std::to_string(*fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes = "FUZZ";
    bytes.resize(128, ' ');
    bytes.append(reinterpret_cast<const char *>(data), size);
    int fd = -1;
    const std::string path = AsFile(bytes, &fd);
    if (!path.empty()) {
        int last = 0;
        std::string error;
        const bool read = qwk::ReadReplies(
            path, "FUZZ",
            [&](const qwk::Reply &reply, std::string *) {
                Check(reply.index == last + 1);
                last = reply.index;
                Check(reply.conference >= 1 && reply.conference <= 0xFFFF);
                Check(!HasControl(reply.to) && !HasControl(reply.from) &&
                      !HasControl(reply.subject));
                Check(reply.hash.size() == 64);
                Check(reply.text.size() <= 2 * bytes.size());  // a CR a line at most
                Check(reply.text.empty() || reply.text.back() == '\r');
                Check(reply.text.find('\n') == std::string::npos);
                return true;
            },
            &error);
        Check(read || (!error.empty() && error.find('\n') == std::string::npos));
        for (const qwk::AreaChoice &choice : qwk::ReadToDoor(path)) {
            Check(choice.area >= 1 && choice.area <= 0xFFFF);
        }
    }
    if (fd >= 0) close(fd);
    return 0;
}
