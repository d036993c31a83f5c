// demo_messages.h - the source format of the demo system's sample messages (demo/messages/,
// described in its README.md), which `pexhost init` writes into the areas' JAM bases.
//
// One file per area, "NN-name.txt" (NN the area number, leading zeros allowed; name of a-z, 0-9
// and '-'). Messages start at a line that is exactly "%%" (what stands before the first is a
// comment); then "Key: value" header lines up to the first empty line, then the text up to the
// next "%%" line or the end (empty lines at its end dropped). Keys ignore case and appear once:
// From, To, Subject, Date ("YYYY-MM-DD HH:MM"), Private (yes/no), From-Address, To-Address,
// Reply-To (the index from 1 of an earlier message of the same file), Flags (received, crash,
// file-attach). Line ends are LF; a CR before an LF is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/msgbase/msgbase.h"

namespace cli {

struct DemoMessage {
    int line = 0;                   // the line of its "%%", from 1
    std::string from, to, subject;  // CP437
    uint32_t date_written = 0;      // JAM seconds (the local time as written)
    bool is_private = false;
    std::optional<msgbase::Address> from_address, to_address;
    int reply_to = 0;               // the index of the message answered, 0 = none
    uint32_t flags = 0;             // jam::kRead, kCrash, kFileAttach from Flags
    std::string text;               // CP437, lines ending in LF
};

// The area of a message file's name; false when the name is no message file's.
bool DemoFileArea(std::string_view file_name, int *area);

// Parses a file; false and "LABEL:LINE: what is wrong" at the first fault.
bool ParseDemoMessages(std::string_view text, const std::string &label,
                       std::vector<DemoMessage> *messages, std::string *error);

}  // namespace cli
