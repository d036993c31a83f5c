// post_data.h - the data text of menu function 27 (post a message).
//
//   AREA [/T=to] [/S=subject] [/N=zone:net/node[.point]]
//
// The area number comes first. A switch is a slash, a letter (either case) and "="; its value
// is either a double-quoted text (everything up to the next double quote, blanks included) or a
// single word up to the next blank. Switches come in any order; other switches and words are
// ignored. A later switch of the same letter replaces an earlier one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pexhost/msgbase/msgbase.h"

namespace menu {

struct PostData {
    int area = 0;
    std::optional<std::string> to;       // /T=
    std::optional<std::string> subject;  // /S=
    std::optional<msgbase::Address> destination;  // /N=
    bool is_private = false;  // no switch of the data text: the host's own posts (to the sysop)
};

// False and one line saying why when the text names no area or /N= is not an address.
bool ParsePostData(std::string_view text, PostData *data, std::string *error);

}  // namespace menu
