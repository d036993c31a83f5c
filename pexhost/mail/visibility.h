// visibility.h - which messages a caller may see: the private-message rule.
//
// A message is shown to the caller when it is not private, or the caller (his name or his
// alias) is its sender or its addressee, or the caller is the sysop. Names compare as the host
// compares them (caller_rules.h: letter case ignored, blanks and every other byte as they
// stand), and the message's sender and addressee as the plug-ins' message record holds them
// (header_text.h: CP437, control bytes as blanks, cut to the record's field), so that the host
// and the plug-ins, which keep their own copy of this rule (pellix/shared/rules.h), agree on
// every message.
#pragma once

#include <string_view>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"

namespace mail {

// The rule for a sender and an addressee as a message record holds them.
bool MaySee(const config::System &system, const PexUserRecord &user, std::string_view from,
            std::string_view to, bool is_private);

// The rule for a message as its base holds it.
bool MaySee(const config::System &system, const PexUserRecord &user,
            const msgbase::Message &message);

// Whether the caller (his name or alias) is the message's sender or addressee, as the record
// holds them: what shows him a private message when he is not the sysop.
bool NamesCaller(const PexUserRecord &user, const msgbase::Message &message);

}  // namespace mail
