// wildmat.h - the reader protocol's group patterns: "comp.*,!comp.os.*": patterns separated by
// commas, each "*" (any run of characters) and "?" (one character) among literal characters,
// one that starts with "!" a negation; the last pattern that matches a name decides whether
// it matches.
#pragma once

#include <string_view>

namespace nntp {

bool WildmatMatches(std::string_view wildmat, std::string_view name);

}  // namespace nntp
