// fuzz_packet.cpp - any bytes as a mail packet from the network: the reader never reads past
// the file, each message's fields keep their bounds and its offset grows, a damaged message
// ends the reading; each text taken apart keeps what it held (its body no longer than it), its
// SEEN-BY nodes come back from the lines made of them, and its date parses or is refused.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pexhost/ftn/message.h"
#include "pexhost/ftn/packet.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckText(const ftn::PackedText &m) {
    const ftn::NetText t = ftn::SplitText(m.text);
    Check(t.body.size() <= m.text.size() + 1);
    const std::vector<ftn::NetNode> seen = ftn::ParseNetNodes(t.seen_by);
    Check(ftn::ParseNetNodes(ftn::FormatNetNodes(seen, 9)) == seen);
    uint32_t seconds = 0;
    if (ftn::ParseDate(m.date, &seconds)) {
        uint32_t again = 0;
        Check(ftn::ParseDate(ftn::FormatDate(seconds), &again) && again == seconds);
    }
    msgbase::Address origin;
    ftn::OriginAddress(t.body, &origin);
    msgbase::NewMessage kept;
    ftn::KeepKludges(t, &kept);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = memfd_create("packet", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    ftn::PacketReader reader;
    ftn::PacketInfo info;
    std::string error;
    if (ftn::OpenPacket("/proc/self/fd/" + std::to_string(fd), &reader, &info, &error)) {
        Check(info.password.size() <= ftn::kPasswordField);
        ftn::PackedText m;
        std::string why;
        uint64_t last = 0;
        for (;;) {
            const ftn::NextMessage next = ftn::ReadMessage(reader, &m, &why);
            Check(reader.offset <= size);
            if (next != ftn::NextMessage::Message) break;
            Check(m.offset > last || last == 0);
            last = m.offset;
            Check(m.to.size() < ftn::kNameField && m.from.size() < ftn::kNameField &&
                  m.subject.size() < ftn::kSubjectField && m.date.size() < ftn::kDateField);
            CheckText(m);
        }
    }
    close(fd);
    return 0;
}
