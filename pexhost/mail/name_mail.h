// name_mail.h - the private mail that names a name already: what a name that is to become a
// caller's would open to him.
//
// The visibility rule (the plug-ins' and the host's alike) shows a private message to its
// sender, its addressee and the sysop, by name: whoever takes a name takes the private mail that
// names it. Mail that names someone who is no caller here (a remote FidoNet user sent netmail
// here, a caller deleted since) must not become a newcomer's by his choice of name. So a new
// caller may not register a name that private mail in any area's base is from or to (as the
// visibility rule compares them: visibility.h, NamesCaller), and the sysop's commands that give
// a name (`user add`, `user set --name`/`--alias`) refuse it unless he says the mail is his.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pexhost/config/system.h"

namespace mail {

// The private messages from or to a name in one area.
struct NamedMail {
    int area = 0;
    std::string area_name;
    uint64_t count = 0;
};

// Every area of the system whose base holds private mail (not deleted) from or to `name` (a
// name made normal, CP437). Areas without a base, or whose base cannot be read, hold none.
std::vector<NamedMail> PrivateMailNaming(const config::System &system, const std::string &name);

// "area 2 (Netmail: 3 messages) and area 5 (Staff: 1 message)", for the sysop's commands.
std::string DescribeNamedMail(const std::vector<NamedMail> &mail);

}  // namespace mail
