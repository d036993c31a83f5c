// packet.h - FidoNet mail packets read and written (layouts: packet_format.h).
//
// Reading streams the file: the header, then one packed message at a time, every field bounded
// (names, subject and date by their fields, a text by kLongestText), so that a packet of any
// size takes the memory of its largest message. A message that does not end where its fields
// say (the file ends inside it, a name runs past its field) stops the reading with a line that
// says where; the messages before it stand. Writing makes a type 2+ packet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pexhost/ftn/packet_format.h"
#include "pexhost/msgbase/msgbase.h"

namespace ftn {

inline constexpr size_t kLongestText = 8u << 20;
inline constexpr size_t kPasswordField = 8;

enum class PacketForm { Type2, Type2Plus, Type22 };

// What a packet's header says.
struct PacketInfo {
    PacketForm form = PacketForm::Type2;
    msgbase::Address orig, dest;
    std::string password; // its bytes before the first NUL, at most 8
};

// One packed message as it stands in the packet (texts as bytes).
struct PackedText {
    PackedMessage fixed{};
    std::string date, to, from, subject, text;
    uint64_t offset = 0; // where it starts in the packet
};

// An open packet being read. Plain data; the functions below work on it.
struct PacketReader {
    std::FILE *file = nullptr;
    uint64_t offset = 0; // of the next byte
    PacketReader() = default;
    PacketReader(const PacketReader &) = delete;
    PacketReader &operator=(const PacketReader &) = delete;
    ~PacketReader();
};

// Opens the packet and reads its header; false with *error (one line) when it is none.
bool OpenPacket(const std::filesystem::path &file, PacketReader *reader, PacketInfo *info,
                std::string *error);

enum class NextMessage { Message, End, Broken };
// The next packed message; End at the packet's two zero bytes (or at its end right after a
// message, as some writers leave it); Broken with *why saying what and at which byte.
NextMessage ReadMessage(PacketReader &reader, PackedText *message, std::string *why);

// A packet being written. Plain data; the functions below work on it.
struct PacketWriter {
    std::FILE *file = nullptr;
    std::filesystem::path path;
    size_t messages = 0;
    PacketWriter() = default;
    PacketWriter(const PacketWriter &) = delete;
    PacketWriter &operator=(const PacketWriter &) = delete;
    ~PacketWriter();
};

// Creates `file` (never over another) with a type 2+ header from orig to dest, dated `now`
// (Unix seconds, written as local time) and with the password (at most 8 bytes).
bool StartPacket(const std::filesystem::path &file, const msgbase::Address &orig,
                 const msgbase::Address &dest, const std::string &password, int64_t now,
                 PacketWriter *writer, std::string *error);
// Adds a packed message: the names are cut to 35 bytes, the subject to 71, the date to 19.
bool WriteMessage(PacketWriter &writer, const PackedText &message, std::string *error);
// Ends the packet (its two zero bytes), writes it through to the disk and closes it.
bool FinishPacket(PacketWriter &writer, std::string *error);

} // namespace ftn
