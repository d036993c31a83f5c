// header_text.h - a message's header texts (sender, addressee, subject) as a caller is given
// them: in CP437 (converted from the message's charset where its CHRS kludge names another),
// every control byte a blank (the safe-terminal rule for header fields: a header field is one
// line shown in lists and headers), cut to a field.
//
// The plug-ins' message record holds these texts (services/message_record.h), and the rule of
// who may see a private message (visibility.h) is applied to them, as the plug-ins apply it.
#pragma once

#include <cstddef>
#include <string>

namespace mail {

// A header text in CP437: as stored when the message's charset is CP437 or not given, else
// converted from it.
std::string Cp437Header(const std::string &text, const std::string &charset);

// The header text into a field of `size` bytes: at most size - 1 bytes of it, control bytes as
// blanks, the rest of the field zero; without a temporary text when the message is in CP437.
void CopyHeaderText(char *field, size_t size, const std::string &text, const std::string &charset);

}  // namespace mail
