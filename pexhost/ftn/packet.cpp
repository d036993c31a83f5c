// packet.cpp - reading and writing FidoNet packets (packet.h).
#include "pexhost/ftn/packet.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace ftn {

namespace {

// Streams packets in and out through stdio. For reading, OpenPacket checks the header and fills a
// PacketInfo, then ReadMessage is called until it returns End or Broken, with the reader's offset
// keeping the place for error lines. For writing, StartPacket, WriteMessage and FinishPacket must
// follow in that order; a writer destroyed before FinishPacket deletes its file. Headers are
// copied as raw structs, so their layout and the host's byte order must be those of the file.
constexpr size_t kReadBuffer = 65536;

uint16_t ByteSwapped(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

// The bytes of a fixed text field up to its first NUL.
std::string FieldText(const char *field, size_t size) {
    // A field filled to its last byte has no NUL, so the length is bounded by the field's size.
    return std::string(field, strnlen(field, size));
}

void ReadHeader2(const PacketHeader &h, PacketInfo *info) {
    // Starts with what a plain type 2 header offers: the first pair of zones, no points and no
    // domain.
    info->orig = {h.q_orig_zone, h.orig_net, h.orig_node, 0, {}};
    info->dest = {h.q_dest_zone, h.dest_net, h.dest_node, 0, {}};
    info->password = FieldText(h.password, sizeof h.password);
    // The capability word must agree with its byte-swapped copy. This keeps stray bytes in a plain
    // type 2 header from being read as points and zones.
    const bool plus = h.capability_word == ByteSwapped(h.capability_valid) &&
                      (h.capability_word & kCapability2Plus) != 0;
    if (!plus) return;
    info->form = PacketForm::Type2Plus;
    // A zero here means not given, and the zone from the first pair stays.
    if (h.orig_zone != 0) info->orig.zone = h.orig_zone;
    if (h.dest_zone != 0) info->dest.zone = h.dest_zone;
    info->orig.point = h.orig_point;
    info->dest.point = h.dest_point;
    // A point's packet may carry kPointNet in place of its net; the real net then stands in
    // aux_net.
    if (h.orig_point != 0 && h.orig_net == kPointNet) info->orig.net = h.aux_net;
}

void ReadHeader22(const PacketHeader22 &h, PacketInfo *info) {
    info->form = PacketForm::Type22;
    info->orig = {h.orig_zone, h.orig_net, h.orig_node, h.orig_point,
                  FieldText(h.orig_domain, sizeof h.orig_domain)};
    info->dest = {h.dest_zone, h.dest_net, h.dest_node, h.dest_point,
                  FieldText(h.dest_domain, sizeof h.dest_domain)};
    info->password = FieldText(h.password, sizeof h.password);
}

// A NUL-ended field of at most `most` bytes before its NUL into *out; false when the file ends
// first or the field runs longer.
bool TakeField(PacketReader &r, size_t most, std::string *out) {
    out->clear();
    for (;;) {
        // The unlocked read saves a lock for each byte, so a reader must stay with one thread.
        const int c = getc_unlocked(r.file);
        if (c == EOF) return false;
        ++r.offset;
        if (c == 0) return true;
        // Tested after the NUL, so a field of exactly `most` bytes passes. On failure *out holds
        // those bytes, by which ReadMessage tells a text that is too long from one cut off.
        if (out->size() == most) return false;
        out->push_back(static_cast<char>(c));
    }
}

} // namespace

PacketReader::~PacketReader() {
    if (file != nullptr) std::fclose(file);
}

PacketWriter::~PacketWriter() {
    // FinishPacket sets file to null, so a file still open here belongs to a packet that was not
    // ended.
    if (file != nullptr) {
        std::fclose(file);
        std::error_code failure;
        std::filesystem::remove(path, failure); // never finished: no half packet stays
    }
}

bool OpenPacket(const std::filesystem::path &file, PacketReader *reader, PacketInfo *info,
                std::string *error) {
    reader->file = std::fopen(file.c_str(), "rbe");
    if (reader->file == nullptr) {
        *error = "cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    // The buffer must be set before the first read.
    std::setvbuf(reader->file, nullptr, _IOFBF, kReadBuffer);
    // The raw bytes are kept because the same block is read as one of two layouts, chosen only
    // after a look inside. PacketHeader22 must therefore be no larger than PacketHeader.
    unsigned char bytes[sizeof(PacketHeader)];
    if (std::fread(bytes, 1, sizeof bytes, reader->file) != sizeof bytes) {
        *error = "shorter than a packet header (58 bytes)";
        return false;
    }
    reader->offset = sizeof bytes;
    PacketHeader h;
    std::memcpy(&h, bytes, sizeof h);
    if (h.type != kPacketType) {
        *error = "no mail packet (its type is " + std::to_string(h.type) + ", not 2)";
        return false;
    }
    *info = {};
    // Both layouts carry type 2; a type 2.2 header shows itself by this marker where the others
    // have the baud rate.
    if (h.baud == kSubVersion22) {
        PacketHeader22 h22;
        std::memcpy(&h22, bytes, sizeof h22);
        ReadHeader22(h22, info);
    } else {
        ReadHeader2(h, info);
    }
    return true;
}

NextMessage ReadMessage(PacketReader &r, PackedText *m, std::string *why) {
    // Noted before anything is read, so that an error names the start of the message and not the
    // byte where reading stopped.
    m->offset = r.offset;
    const auto broken = [&](const std::string &what) {
        *why = "the message at byte " + std::to_string(m->offset) + " " + what;
        return NextMessage::Broken;
    };
    uint16_t type = 0;
    // The type is read alone because the packet's end is just two zero bytes; asking for the whole
    // fixed part there would look like a cut-off message.
    const size_t got = std::fread(&type, 1, sizeof type, r.file);
    r.offset += got;
    if (got == 0) return NextMessage::End;
    if (got != sizeof type) return broken("is cut off after one byte");
    if (type == 0) return NextMessage::End;
    if (type != kMessageType)
        return broken("has type " + std::to_string(type) + ", not 2: the packet is damaged");
    // The type is already taken from the file, so it is put in place and the rest of the fixed
    // part read in behind it.
    std::memcpy(&m->fixed, &type, sizeof type);
    const size_t rest = sizeof m->fixed - sizeof type;
    if (std::fread(reinterpret_cast<char *>(&m->fixed) + sizeof type, 1, rest, r.file) != rest)
        return broken("is cut off in its header");
    r.offset += rest;
    // The fields follow one another without lengths, so they must be read in this order. After
    // Broken the place in the file is somewhere inside a message and reading cannot go on.
    if (!TakeField(r, kDateField - 1, &m->date)) return broken("has no date field");
    if (!TakeField(r, kNameField - 1, &m->to))
        return broken("has an addressee longer than its 36 bytes, or is cut off there");
    if (!TakeField(r, kNameField - 1, &m->from))
        return broken("has a sender longer than its 36 bytes, or is cut off there");
    if (!TakeField(r, kSubjectField - 1, &m->subject))
        return broken("has a subject longer than its 72 bytes, or is cut off there");
    if (!TakeField(r, kLongestText, &m->text))
        return broken(m->text.size() >= kLongestText
                          ? "has a text longer than " + std::to_string(kLongestText) + " bytes"
                          : "claims more text than the packet holds (it ends without its NUL)");
    return NextMessage::Message;
}

bool StartPacket(const std::filesystem::path &file, const msgbase::Address &orig,
                 const msgbase::Address &dest, const std::string &password, int64_t now,
                 PacketWriter *w, std::string *error) {
    // O_EXCL refuses an existing file, so a name already in use fails here and leaves that packet
    // unharmed.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0 || (w->file = ::fdopen(fd, "wb")) == nullptr) {
        *error = file.string() + ": cannot be made: " + std::strerror(errno);
        // When fdopen fails no stream owns the descriptor, so it must be closed here.
        if (fd >= 0) ::close(fd);
        return false;
    }
    w->path = file;
    const time_t when = static_cast<time_t>(now);
    std::tm local{};
    localtime_r(&when, &local);
    // Zeroed first, so fields not set below are 0 and a short password is padded with NULs.
    PacketHeader h{};
    h.orig_node = orig.node;
    h.dest_node = dest.node;
    h.year = static_cast<uint16_t>(local.tm_year + 1900);
    // The month stays counted from 0, as the packet format has it, while the year is written in
    // full.
    h.month = static_cast<uint16_t>(local.tm_mon);
    h.day = static_cast<uint16_t>(local.tm_mday);
    h.hour = static_cast<uint16_t>(local.tm_hour);
    h.minute = static_cast<uint16_t>(local.tm_min);
    h.second = static_cast<uint16_t>(local.tm_sec);
    h.type = kPacketType;
    h.orig_net = orig.net;
    h.dest_net = dest.net;
    h.product_low = kNoProductCode;
    h.revision_major = 1;
    // A password of 8 bytes fills the field without a NUL, which FieldText allows for.
    std::memcpy(h.password, password.data(), std::min(password.size(), kPasswordField));
    // The zones go into both pairs, so that a reader that knows only plain type 2 finds them too.
    h.q_orig_zone = orig.zone;
    h.q_dest_zone = dest.zone;
    h.capability_word = kCapability2Plus;
    h.capability_valid = ByteSwapped(kCapability2Plus);
    h.orig_zone = orig.zone;
    h.dest_zone = dest.zone;
    h.orig_point = orig.point;
    h.dest_point = dest.point;
    // On failure the stream stays with the writer, whose destructor then closes and removes the
    // file.
    if (std::fwrite(&h, sizeof h, 1, w->file) != 1) {
        *error = file.string() + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteMessage(PacketWriter &w, const PackedText &m, std::string *error) {
    const auto field = [&](const std::string &text, size_t most) {
        // Results are not checked one by one: the stream's error mark stays set, and the ferror
        // below catches a failure of any of these writes.
        std::fwrite(text.data(), 1, std::min(text.size(), most), w.file);
        std::fputc(0, w.file);
    };
    // The fixed part goes out as the caller filled it, its type included; ReadMessage takes
    // nothing but kMessageType there.
    std::fwrite(&m.fixed, sizeof m.fixed, 1, w.file);
    field(m.date, kDateField - 1);
    field(m.to, kNameField - 1);
    field(m.from, kNameField - 1);
    field(m.subject, kSubjectField - 1);
    // The text is not cut. A NUL inside would end it early for a reader, and ReadMessage refuses
    // more than kLongestText bytes.
    field(m.text, m.text.size());
    if (std::ferror(w.file)) {
        *error = w.path.string() + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    ++w.messages;
    return true;
}

bool FinishPacket(PacketWriter &w, std::string *error) {
    const uint16_t end = 0;
    // The order matters: fflush hands stdio's buffer to the system, and only then can fsync put it
    // on the disk.
    const bool written = std::fwrite(&end, sizeof end, 1, w.file) == 1 &&
                         std::fflush(w.file) == 0 && ::fsync(::fileno(w.file)) == 0;
    // Saved because fclose may overwrite it; the message uses it unless closing alone failed.
    const int err = errno;
    const bool closed = std::fclose(w.file) == 0;
    // Cleared on success and failure alike, as the stream is gone and the destructor must neither
    // close it again nor delete a finished packet.
    w.file = nullptr;
    if (written && closed) return true;
    *error = w.path.string() + ": cannot be written: " + std::strerror(written ? errno : err);
    std::error_code failure;
    std::filesystem::remove(w.path, failure);
    return false;
}

} // namespace ftn
