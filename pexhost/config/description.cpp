// description.cpp - the description file "system.ini" into a System (format: docs/system.md).
//
// Data model: the INI reader gives sections of entries with their lines; each known section has
// a table of its keys (name, required, how the value is taken). Every fault is collected as
// "system.ini:LINE: what is wrong"; checks that need the whole file (groups an area names, the
// drive of a DOS path) run once all sections are read. Host paths are made absolute against
// the (absolute) root; DOS paths get their closing backslash.
#include "pexhost/config/description.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <span>

#include "abi/pex_abi.h"
#include "pexhost/config/ini.h"
#include "pexhost/config/shipped_plugins.h"
#include "pexhost/config/user_rules.h"
#include "pexhost/msgbase/msgbase.h"

namespace config {
namespace {

constexpr int kMaxArea = 10000;
constexpr int kMaxGroup = 255;  // an area names its groups in bytes
constexpr int kMaxLevel = 32767;
constexpr size_t kMaxGroupsPerArea = 4;
constexpr int kShortestLogin = 5;
constexpr int kLongestLogin = 3600;
constexpr int kMostLockFailures = 1000;
// 1440 minutes, one day.
constexpr int kLongestLockMinutes = 24 * 60;
constexpr size_t kLongestMenuText = 60;
constexpr int kLeastPostLimit = 1024;
constexpr int kMostPostLimit = 64 << 20;  // far below the 4 GiB a JAM base can address
constexpr int kLeastUploadLimit = 1024;
// 1073741824, which still fits the int that TakeNumber takes its limits in; 1 << 31 would not.
constexpr int kMostUploadLimit = 1 << 30;
constexpr int kMostPacketMessages = 1000000;

struct Parser {
    // Carries the System being built and the notes the whole-file checks need. A fault is recorded
    // and the parse goes on, so one load reports many faults; Parse hands the System out only when
    // `errors` is empty.
    std::filesystem::path root;
    System system;
    std::vector<std::pair<int, std::string>> errors;  // line, what is wrong

    // One use of a drive by a DOS path. The drive is kept in upper case, as the keys of
    // System::drives are, and the key's name is kept for the message.
    struct DosPathUse {
        int line;
        std::string key;
        char drive;
    };
    // One group named by an area. Its section may stand further down in the file, so it cannot be
    // checked when the area is read.
    struct GroupUse {
        int line;
        int group;
    };
    std::vector<DosPathUse> dos_paths;         // checked against [drives] at the end
    std::vector<GroupUse> group_uses;          // checked against the [group N] sections at the end
    std::map<int, int> newsgroup_lines;        // area number -> the line naming its newsgroup
    int guest_areas_line = 0;                  // where [news] lists the guests' areas
    std::map<std::string, int> seen_sections;  // "system", "area 3" -> its line
    int sysop_line = 0;                        // where [system] names the sysop
    int reserved_names_line = 0;               // where [system] lists reserved names

    void Error(int line, const std::string &what) { errors.emplace_back(line, what); }
};

using common::Trim;

// Text that is no number and a number outside its range are kept apart, so that TakeNumber can
// word its message for each.
enum class Number { Ok, NotNumber, OutOfRange };

Number ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t *out) {
    int64_t value = 0;
    const char *begin = text.data();
    const char *end = begin + text.size();
    auto [next, ec] = std::from_chars(begin, end, value);
    // The whole text must be used up, so "12x" and an empty text are no numbers. from_chars takes
    // neither leading blanks nor a '+'.
    if (begin == end || next != end) return Number::NotNumber;
    // A number too large for 64 bits still has all its digits consumed, so it passes the test
    // above and is reported here as out of range, not as bad text.
    if (ec == std::errc::result_out_of_range || value < low || value > high)
        return Number::OutOfRange;
    if (ec != std::errc()) return Number::NotNumber;
    *out = value;
    return Number::Ok;
}

// ---- values ----------------------------------------------------------------------------

bool TakeNumber(Parser &p, const IniEntry &e, int low, int high, int *out) {
    int64_t value = 0;
    // The narrowing cast below loses nothing, since low and high are ints and the value lies
    // between them. On a fault *out keeps what it held.
    switch (ParseNumber(e.value, low, high, &value)) {
        case Number::Ok:
            *out = static_cast<int>(value);
            return true;
        case Number::NotNumber:
            p.Error(e.line, "'" + e.key + "' must be a number, not '" + e.value + "'");
            return false;
        case Number::OutOfRange:
            p.Error(e.line, "'" + e.key + "' = " + e.value + " is out of range " +
                                std::to_string(low) + " to " + std::to_string(high));
            return false;
    }
    return false;
}

// The result can be dropped: after a fault the error is recorded and the level stays as it was.
void TakeLevel(Parser &p, const IniEntry &e, int *out) { TakeNumber(p, e, 0, kMaxLevel, out); }

// yes or no, in any letter case.
void TakeSwitch(Parser &p, const IniEntry &e, bool *out) {
    if (common::EqualNoCase(e.value, "yes") || common::EqualNoCase(e.value, "no")) {
        *out = common::EqualNoCase(e.value, "yes");
        return;
    }
    p.Error(e.line, "'" + e.key + "' must be yes or no, not '" + e.value + "'");
}

// Bits a second: 0 (not paced), or a line's speed from kSlowestLine on.
void TakeLineSpeed(Parser &p, const IniEntry &e, int *out) {
    // Read into a local first, so that a speed refused by the second check does not reach *out.
    int speed = 0;
    if (!TakeNumber(p, e, 0, kFastestLine, &speed)) return;
    // TakeNumber's range has to start at 0 for "not paced", so the gap from 1 to just below
    // kSlowestLine needs its own check.
    if (speed != 0 && speed < kSlowestLine) {
        p.Error(e.line, "'" + e.key + "' = " + e.value + " is no line speed: 0 (not paced) or " +
                            std::to_string(kSlowestLine) + " to " + std::to_string(kFastestLine) +
                            " bits a second");
        return;
    }
    *out = speed;
}

void TakeFlags(Parser &p, const IniEntry &e, uint32_t *out) {
    bool ok = false;
    // Zero flags can be a valid result, so failure comes through `ok` and not through the value.
    uint32_t flags = ParseFlags(e.value, &ok);
    if (!ok) {
        p.Error(e.line,
                "'" + e.key + "' = '" + e.value + "': flags are letters A to Z and digits 1 to 6");
        return;
    }
    *out = flags;
}

void TakeYesNo(Parser &p, const IniEntry &e, bool *out) {
    // Takes the same words as TakeSwitch and differs from it in the message. Any other value
    // leaves *out as it was.
    if (common::EqualNoCase(e.value, "yes")) {
        *out = true;
    } else if (common::EqualNoCase(e.value, "no")) {
        *out = false;
    } else {
        p.Error(e.line, "'" + e.key + "' = '" + e.value + "': yes or no");
    }
}

void TakeText(Parser &p, const IniEntry &e, size_t max, bool required, std::string *out) {
    // An optional text may be given empty, and then replaces the default with an empty one. A
    // refused text leaves *out unchanged.
    if (required && e.value.empty()) {
        p.Error(e.line, "'" + e.key + "' must not be empty");
        return;
    }
    if (e.value.size() > max) {
        p.Error(e.line, "'" + e.key + "' is longer than " + std::to_string(max) + " characters");
        return;
    }
    *out = e.value;
}

std::filesystem::path HostPath(const Parser &p, const std::string &text) {
    std::filesystem::path path(text);
    // p.root is already absolute (Parse sees to that before any section is read), so the result
    // does not depend on the current directory.
    return path.is_absolute() ? path : p.root / path;
}

void TakeHostPath(Parser &p, const IniEntry &e, std::filesystem::path *out) {
    if (e.value.empty()) {
        p.Error(e.line, "'" + e.key + "' must not be empty");
        return;
    }
    *out = HostPath(p, e.value);
}

// "D:\PB" -> "D:\PB\"; the drive letter is upper-cased and must be in [drives].
void TakeDosPath(Parser &p, const IniEntry &e, size_t max, std::string *out) {
    const std::string &v = e.value;
    // An empty value gives 0, which fails the letter test below.
    char drive = v.empty() ? 0 : v[0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    // The size test comes first, because v[1] and v[2] are read after it. The shortest path
    // accepted is a root such as "C:\".
    if (v.size() < 3 || drive < 'A' || drive > 'Z' || v[1] != ':' || v[2] != '\\') {
        p.Error(e.line,
                "'" + e.key + "' = '" + v + "' is not a DOS path with a drive (\"D:\\PB\\\")");
        return;
    }
    std::string path = v;
    path[0] = drive;
    if (path.back() != '\\') path += '\\';
    // Measured after the backslash was added: with a limit of 66, a path of 66 characters without
    // its closing backslash becomes 67 and is refused.
    if (path.size() > max) {
        p.Error(e.line, "'" + e.key + "' is longer than " + std::to_string(max) + " characters");
        return;
    }
    *out = path;
    // [drives] may stand after this section, so the drive is only noted here and CheckWhole looks
    // it up.
    p.dos_paths.push_back({e.line, e.key, drive});
}

// ---- keyed sections --------------------------------------------------------------------

template <typename T>
struct KeyRule {
    // One row of a section's key table; T is the struct the section fills.
    const char *key;
    bool required;
    // A plain function pointer: the lambdas in the tables capture nothing, so whatever they need
    // has to come through the Parser, the target or the entry.
    void (*take)(Parser &, T &, const IniEntry &);
};

// Runs the rule of every entry; unknown, repeated and missing keys are errors.
template <typename T>
void TakeKeys(Parser &p, const IniSection &s, std::span<const KeyRule<T>> rules, T &target) {
    // Filled with the table's spelling of the key, not the file's, so "Name" and "name" count as
    // the same key.
    std::map<std::string, int> given;
    for (const IniEntry &e : s.entries) {
        const KeyRule<T> *rule = nullptr;
        for (const KeyRule<T> &r : rules)
            if (common::EqualNoCase(e.key, r.key)) rule = &r;
        if (!rule) {
            p.Error(e.line, "unknown key '" + e.key + "' in [" + s.name + "]");
            continue;
        }
        // emplace leaves an existing element alone, so the message names the line of the first
        // use, and that first value is the one that stays.
        auto [it, fresh] = given.emplace(rule->key, e.line);
        if (!fresh) {
            p.Error(e.line,
                    "'" + e.key + "' is already given at line " + std::to_string(it->second));
            continue;
        }
        rule->take(p, target, e);
    }
    // A missing key has no line of its own and is reported at the section's. A key given with a
    // bad value is in `given`, so it is not also reported as missing.
    for (const KeyRule<T> &r : rules)
        if (r.required && !given.count(r.key))
            p.Error(s.line, "[" + s.name + "] lacks the key '" + r.key + "'");
}

// Names separated by commas, each as a caller's name could be (at most 35 characters, no
// control bytes); empty items are passed over.
void TakeReservedNames(Parser &p, System &s, const IniEntry &e) {
    std::string_view rest = e.value;
    for (;;) {
        const size_t comma = rest.find(',');
        // Without a comma substr(0, npos) takes the whole rest, so the last name needs no special
        // case.
        const std::string_view name = Trim(rest.substr(0, comma));
        const bool control = std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        });
        // The length is checked on the trimmed name, before CleanName. A bad item is reported and
        // the loop goes on to the next one.
        if (name.size() > 35 || control) {
            p.Error(e.line, "'reserved_names': '" + std::string(name) +
                                "' is no name (at most 35 characters, no control characters)");
        } else if (!CleanName(name).empty()) {
            // The names are stored in the form CleanName gives, as the sysop's name is, so
            // CheckWhole compares like with like.
            s.reserved_names.push_back(CleanName(name));
            p.reserved_names_line = e.line;
        }
        // The break stands after the item was handled, so the text behind the last comma is still
        // taken.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

// The keys of [system]. The value of an optional key left out is the one System starts with; Parse
// has already made the host paths among those absolute.
const KeyRule<System> kSystemKeys[] = {
    {"name", true,
     [](Parser &p, System &s, const IniEntry &e) { TakeText(p, e, 53, true, &s.name); }},
    {"sysop", true,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeText(p, e, 35, true, &s.sysop);
         // Runs after a refused text too, on whatever the field then holds; this does no harm,
         // because the recorded error keeps the System from being handed out.
         s.sysop = CleanName(s.sysop);
         p.sysop_line = e.line;
     }},
    {"address", true,
     [](Parser &p, System &s, const IniEntry &e) {
         msgbase::Address written;
         // The parsed form serves only as the test; the address is kept as the sysop wrote it.
         if (!msgbase::ParseWrittenAddress(e.value, &written))
             p.Error(e.line, "'address' = '" + e.value +
                                 "' is not a FidoNet address zone:net/node[.point]");
         else
             s.address = e.value;
     }},
    {"origin", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeText(p, e, 255, false, &s.origin); }},
    {"system_dir", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeDosPath(p, e, 255, &s.system_dir); }},
    // The system configuration record's field holds 66 characters and a terminator.
    {"plugin_dir", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeDosPath(p, e, 66, &s.plugin_dir); }},
    {"screen_dir", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeDosPath(p, e, 255, &s.screen_dir); }},
    {"work_dir", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeDosPath(p, e, 255, &s.work_dir); }},
    {"download_dir", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeHostPath(p, e, &s.download_dir); }},
    {"log", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeHostPath(p, e, &s.log_file); }},
    {"users", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeHostPath(p, e, &s.users_file); }},
    {"post_limit", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, kLeastPostLimit, kMostPostLimit, &s.post_limit);
     }},
    {"upload_limit", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, kLeastUploadLimit, kMostUploadLimit, &s.upload_limit);
     }},
    {"reserved_names", false, TakeReservedNames},
    {"login_idle_seconds", false,
     [](Parser &p, System &s, const IniEntry &e) {
         // The upper limit comes from the plug-in interface's header, so it moves with that
         // constant.
         TakeNumber(p, e, 1, PEX_INACTIVITY_SECONDS, &s.login_idle_seconds);
     }},
    {"login_seconds", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, kShortestLogin, kLongestLogin, &s.login_seconds);
     }},
    {"login_lock_failures", false,
     [](Parser &p, System &s, const IniEntry &e) {
         // The lowest value here is 0, while the minutes below start at 1.
         TakeNumber(p, e, 0, kMostLockFailures, &s.login_lock_failures);
     }},
    {"login_lock_minutes", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, 1, kLongestLockMinutes, &s.login_lock_minutes);
     }},
    {"password_checks", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, 1, kMostPasswordChecks, &s.password_checks);
     }},
    {"registration", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeYesNo(p, e, &s.registration); }},
    {"new_user_level", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeLevel(p, e, &s.new_user_level); }},
    {"new_user_flags", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeFlags(p, e, &s.new_user_flags); }},
};

// "HOST:PORT" or "[IPv6]:PORT", port 0 to 65535 (0: any free port); the host is looked up
// when the server starts. Into *out; an error naming the key when it is none.
void TakeAddress(Parser &p, const IniEntry &e, std::string *out) {
    const std::string &v = e.value;
    // The last colon divides host and port, because an IPv6 host has colons itself: in "[::]:2323"
    // it is at offset 4, with the ']' before it at 3.
    const size_t colon = v.rfind(':');
    int64_t port = 0;
    const bool bracketed = !v.empty() && v.front() == '[';
    // Three rules: the host is not empty (":2323" fails), a bracketed host ends with ']' right
    // before the colon, and an unbracketed one holds no further colon, so an IPv6 address without
    // brackets is refused and not cut at the wrong place.
    const bool host_ok = colon != std::string::npos && colon > 0 &&
                         (!bracketed || (colon >= 2 && v[colon - 1] == ']')) &&
                         (bracketed || v.find(':') == colon);
    // The port is parsed only when a colon was found; otherwise colon + 1 would wrap to 0 and the
    // whole text would be read as a port.
    if (!host_ok ||
        ParseNumber(std::string_view(v).substr(colon + 1), 0, 65535, &port) != Number::Ok) {
        p.Error(e.line, "'" + e.key + "' = '" + v +
                            "' is not HOST:PORT (\"0.0.0.0:2323\", \"[::]:2323\", "
                            "port 0 to 65535)");
        return;
    }
    *out = v;
}

// Origins separated by commas, each "http://HOST[:PORT]" or "https://HOST[:PORT]" (what a
// browser sends as a page's Origin).
void TakeOrigins(Parser &p, System &s, const IniEntry &e) {
    std::string_view rest = e.value;
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string_view origin = Trim(rest.substr(0, comma));
        const bool scheme = origin.starts_with("http://") || origin.starts_with("https://");
        // Without "://" this sum wraps round to a small number, but `scheme` is then false and the
        // test below stops before it uses the offset.
        const size_t host_at = origin.find("://") + 3;
        if (!scheme || origin.size() <= host_at ||
            origin.find_first_of("/?#@ \t", host_at) != std::string_view::npos) {
            p.Error(e.line, "'web_origins': '" + std::string(origin) +
                                "' is no origin (\"https://bbs.example.org\", "
                                "\"http://bbs.example.org:8080\")");
        } else {
            s.serve.web_origins.emplace_back(origin);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

// The rules take the whole System and reach into its `serve` part, so that this table has the same
// type as the other System tables.
const KeyRule<System> kServeKeys[] = {
    {"listen", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeAddress(p, e, &s.serve.listen); }},
    {"web", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeAddress(p, e, &s.serve.web); }},
    {"web_page", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeHostPath(p, e, &s.serve.web_page); }},
    {"web_origins", false, TakeOrigins},
    {"nntp", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeAddress(p, e, &s.serve.nntp); }},
    {"nodes", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, 1, kMostNodes, &s.serve.nodes);
     }},
    {"per_address", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, 1, kMostNodes, &s.serve.per_address);
     }},
    {"resume_minutes", false,
     [](Parser &p, System &s, const IniEntry &e) {
         // 0 is allowed here, unlike for the counts around it, which start at 1.
         TakeNumber(p, e, 0, kMostResumeMinutes, &s.serve.resume_minutes);
     }},
    {"logins_per_address", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, 1, kMostNodes, &s.serve.logins_per_address);
     }},
    {"logins", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, 1, kMostNodes, &s.serve.logins);
     }},
    {"charset", false,
     [](Parser &p, System &s, const IniEntry &e) {
         // The words are compared without letter case; an unknown one is reported and leaves the
         // charset as it was.
         if (common::EqualNoCase(e.value, "auto"))
             s.serve.charset = Charset::ByTerminal;
         else if (common::EqualNoCase(e.value, "cp437"))
             s.serve.charset = Charset::Cp437;
         else if (common::EqualNoCase(e.value, "utf-8") || common::EqualNoCase(e.value, "utf8"))
             s.serve.charset = Charset::Utf8;
         else
             p.Error(e.line, "'charset' = '" + e.value + "': auto, cp437 or utf-8");
     }},
    {"key_7f", false,
     [](Parser &p, System &s, const IniEntry &e) {
         if (common::EqualNoCase(e.value, "auto"))
             s.serve.key_7f = Key7f::ByTerminal;
         else if (common::EqualNoCase(e.value, "backspace"))
             s.serve.key_7f = Key7f::Backspace;
         else if (common::EqualNoCase(e.value, "delete"))
             s.serve.key_7f = Key7f::Delete;
         else
             p.Error(e.line, "'key_7f' = '" + e.value + "': auto, backspace or delete");
     }},
};

// Area numbers separated by commas; each must be an area of the file (checked at the end).
void TakeGuestAreas(Parser &p, System &s, const IniEntry &e) {
    std::string_view rest = e.value;
    // The key replaces the list as a whole, so an empty value means no areas.
    s.news.guest_areas.clear();
    p.guest_areas_line = e.line;
    // The test on the rest lets a list end in a comma: "1,2," gives areas 1 and 2. In "1,,2" the
    // rest ",2" is not blank, its first item is empty, and that is an error.
    while (!Trim(rest).empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = Trim(rest.substr(0, comma));
        int64_t number = 0;
        if (ParseNumber(item, 1, kMaxArea, &number) != Number::Ok) {
            p.Error(e.line, "'guest_areas': '" + std::string(item) +
                                "' is not an area number from 1 to " + std::to_string(kMaxArea));
            // The numbers before the bad item stay in the list. The error recorded above keeps
            // them from being used.
            return;
        }
        s.news.guest_areas.push_back(static_cast<int>(number));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

const KeyRule<System> kNewsKeys[] = {
    {"guest_areas", false, TakeGuestAreas},
    {"lastread", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeYesNo(p, e, &s.news.lastread); }},
    {"path_host", false,
     [](Parser &p, System &s, const IniEntry &e) {
         // A name of letters, digits, '.', '-' and '_', as the Path header carries one.
         const bool plain = !e.value.empty() && e.value.size() <= 253 &&
                            std::all_of(e.value.begin(), e.value.end(), [](char c) {
                                // isalnum is undefined for negative values, which a char from 0x80
                                // up can be, hence the cast.
                                return std::isalnum(static_cast<unsigned char>(c)) ||
                                       c == '.' || c == '-' || c == '_';
                            });
         if (!plain) {
             p.Error(e.line, "'path_host' = '" + e.value +
                                 "': a host name of letters, digits, '.', '-' and '_'");
             return;
         }
         s.news.path_host = e.value;
     }},
    {"idle_seconds", false,
     [](Parser &p, System &s, const IniEntry &e) {
         // Shares its upper limit with login_seconds: 3600 seconds, one hour.
         TakeNumber(p, e, 1, kLongestLogin, &s.news.idle_seconds);
     }},
};

// These keys fill fields of System itself, not a struct of their own. The colours are bytes, so
// they run from 0 to 255.
const KeyRule<System> kTerminalKeys[] = {
    {"color3", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeNumber(p, e, 0, 255, &s.color_byte_3); }},
    {"color6", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeNumber(p, e, 0, 255, &s.color_byte_6); }},
    {"color7", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeNumber(p, e, 0, 255, &s.color_byte_7); }},
    {"screen_changes", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeSwitch(p, e, &s.screen_changes); }},
    {"line_speed", false,
     [](Parser &p, System &s, const IniEntry &e) { TakeLineSpeed(p, e, &s.line_speed); }},
};

// The board's id: 1 to 8 letters and digits (a DOS file name), kept in upper case.
void TakeBbsId(Parser &p, System &s, const IniEntry &e) {
    const bool fits = !e.value.empty() && e.value.size() <= kLongestBbsId &&
                      std::all_of(e.value.begin(), e.value.end(), [](char c) {
                          // What isalnum calls a letter depends on the locale; the test for values
                          // below 0x80 keeps the id to ASCII whatever the locale says.
                          return std::isalnum(static_cast<unsigned char>(c)) &&
                                 static_cast<unsigned char>(c) < 0x80;
                      });
    if (!fits) {
        p.Error(e.line, "'bbs_id' = '" + e.value + "' is no board id (1 to " +
                            std::to_string(kLongestBbsId) + " letters A-Z and digits)");
        return;
    }
    s.qwk.bbs_id = e.value;
    // Upper-cased only after the check, so each byte is known to be an ASCII letter or digit.
    for (char &c : s.qwk.bbs_id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

const KeyRule<System> kQwkKeys[] = {
    {"bbs_id", false, TakeBbsId},
    {"most_per_area", false,
     [](Parser &p, System &s, const IniEntry &e) {
         // Both counts have the same range, and each is checked by itself.
         TakeNumber(p, e, 1, kMostPacketMessages, &s.qwk.most_per_area);
     }},
    {"most_messages", false,
     [](Parser &p, System &s, const IniEntry &e) {
         TakeNumber(p, e, 1, kMostPacketMessages, &s.qwk.most_messages);
     }},
};

// The group's number comes from the section's name, so it is no key here.
const KeyRule<Group> kGroupKeys[] = {
    {"name", true,
     [](Parser &p, Group &g, const IniEntry &e) { TakeText(p, e, 79, true, &g.name); }},
    {"level", false, [](Parser &p, Group &g, const IniEntry &e) { TakeLevel(p, e, &g.level); }},
    {"flags", false, [](Parser &p, Group &g, const IniEntry &e) { TakeFlags(p, e, &g.flags); }},
};

void TakeKind(Parser &p, Area &a, const IniEntry &e) {
    // An area without this key keeps the kind that Area starts with.
    if (common::EqualNoCase(e.value, "local"))
        a.kind = AreaKind::Local;
    else if (common::EqualNoCase(e.value, "echomail"))
        a.kind = AreaKind::Echomail;
    else if (common::EqualNoCase(e.value, "netmail"))
        a.kind = AreaKind::Netmail;
    else
        p.Error(e.line, "'kind' = '" + e.value + "': an area is local, echomail or netmail");
}

// "all", or up to four group numbers separated by commas; empty is no group.
void TakeAreaGroups(Parser &p, Area &a, const IniEntry &e) {
    if (common::EqualNoCase(e.value, "all")) {
        // `groups` stays empty and nothing is noted for CheckWhole, as "all" names no group that
        // could be undefined.
        a.all_groups = true;
        return;
    }
    // Only a wholly empty value means no group. An empty item in a list is an error, a closing
    // comma included: "1," fails on the empty text after it.
    if (e.value.empty()) return;
    // Collected apart, so that the area gets the list only when all of it is good.
    std::vector<int> groups;
    std::string_view rest = e.value;
    while (true) {
        size_t comma = rest.find(',');
        std::string_view item = Trim(rest.substr(0, comma));
        int64_t number = 0;
        if (ParseNumber(item, 1, kMaxGroup, &number) != Number::Ok) {
            p.Error(e.line, "'groups': '" + std::string(item) +
                                "' is not a group number from 1 to " + std::to_string(kMaxGroup));
            return;
        }
        // Compared as numbers, so "2, 02" names group 2 twice.
        for (int g : groups)
            if (g == number) {
                p.Error(e.line, "'groups' names group " + std::to_string(g) + " twice");
                return;
            }
        groups.push_back(static_cast<int>(number));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Counted after the loop, so a bad or repeated item in a long list is reported before its
    // length: "1,2,3,4,5" gets this message, "1,1,2,3,4" the one about group 1.
    if (groups.size() > kMaxGroupsPerArea) {
        p.Error(e.line, "'groups' names more than four groups");
        return;
    }
    // Whether the groups exist is settled in CheckWhole, since their sections may follow this one.
    for (int g : groups) p.group_uses.push_back({e.line, g});
    a.groups = groups;
}

// Name and JAM base are required; for the rest, an area that leaves a key out keeps what Area
// starts with, and its newsgroup is filled in by NameNewsgroups.
const KeyRule<Area> kAreaKeys[] = {
    {"name", true,
     [](Parser &p, Area &a, const IniEntry &e) { TakeText(p, e, 80, true, &a.name); }},
    {"kind", false, TakeKind},
    {"tag", false,
     [](Parser &p, Area &a, const IniEntry &e) { TakeText(p, e, 59, false, &a.echo_tag); }},
    {"jam", true, [](Parser &p, Area &a, const IniEntry &e) { TakeHostPath(p, e, &a.jam_base); }},
    {"read_level", false,
     [](Parser &p, Area &a, const IniEntry &e) { TakeLevel(p, e, &a.read_level); }},
    {"write_level", false,
     [](Parser &p, Area &a, const IniEntry &e) { TakeLevel(p, e, &a.write_level); }},
    {"read_flags", false,
     [](Parser &p, Area &a, const IniEntry &e) { TakeFlags(p, e, &a.read_flags); }},
    {"write_flags", false,
     [](Parser &p, Area &a, const IniEntry &e) { TakeFlags(p, e, &a.write_flags); }},
    {"groups", false, TakeAreaGroups},
    {"newsgroup", false,
     [](Parser &p, Area &a, const IniEntry &e) {
         if (!IsNewsgroupName(e.value)) {
             p.Error(e.line, "'newsgroup' = '" + e.value + "' is no newsgroup name: 1 to " +
                                 std::to_string(kLongestNewsgroup) +
                                 " lower-case letters, digits, '+', '-' and '_' in parts "
                                 "separated by dots (\"saltmarsh.general\")");
             return;
         }
         a.newsgroup = e.value;
         // Relies on a.number, which TakeSection sets before it runs these rules. The line is kept
         // for the error about two areas with one newsgroup.
         p.newsgroup_lines[a.number] = e.line;
     }},
};

// ---- sections with free keys -------------------------------------------------------------

// Rejects a key given twice (ignoring case) in one section; true when it is new.
bool FirstTime(Parser &p, std::map<std::string, int> &given, const IniEntry &e) {
    // Serves the sections whose keys are not in a KeyRule table. The first line stays in the map,
    // as emplace does not overwrite.
    auto [it, fresh] = given.emplace(common::AsciiLower(e.key), e.line);
    if (!fresh)
        p.Error(e.line, "'" + e.key + "' is already given at line " + std::to_string(it->second));
    return fresh;
}

void TakeDrives(Parser &p, const IniSection &s) {
    std::map<std::string, int> given;
    for (const IniEntry &e : s.entries) {
        // A key of any length but one becomes 0 and fails the letter test, so "CD" is not taken
        // for drive C.
        char letter = e.key.size() == 1 ? e.key[0] : 0;
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') {
            p.Error(e.line, "'" + e.key + "' is not a drive letter A to Z");
            continue;
        }
        if (!FirstTime(p, given, e)) continue;
        if (e.value.empty()) {
            p.Error(e.line, "drive " + std::string(1, letter) + ": needs a host directory");
            continue;
        }
        // The directory is stored as text with nothing replaced in it; a "%n", as in the default
        // for drive C, stays as it is.
        p.system.drives[letter] = HostPath(p, e.value).string();
    }
}

void TakeDevices(Parser &p, const IniSection &s) {
    static const char *const kDevices[] = {"PRN", "LPT1", "LPT2", "LPT3", "AUX"};
    std::map<std::string, int> given;
    for (const IniEntry &e : s.entries) {
        const char *device = nullptr;
        // `device` gets the table's spelling, so "prn" and "PRN" end up under one key of the map.
        for (const char *d : kDevices)
            if (common::EqualNoCase(e.key, d)) device = d;
        if (!device) {
            p.Error(e.line, "unknown device '" + e.key + "' (PRN, LPT1 to LPT3, AUX)");
            continue;
        }
        if (!FirstTime(p, given, e)) continue;
        // A '|' alone names no command. The test for an empty value also makes the look at its
        // first character below sound.
        if (e.value.empty() || e.value == "|") {
            p.Error(e.line, std::string(device) + " needs a host file or '|command'");
            continue;
        }
        // A command keeps its '|' and is not joined to the root; a file path is made absolute like
        // the other host paths.
        p.system.devices[device] = e.value[0] == '|' ? e.value : HostPath(p, e.value).string();
    }
}

// ---- the caller's menu -----------------------------------------------------------------------

// The host's own lines of the menu of a system whose description has no [menu], after those of
// the shipped plug-ins: writing a message, writing to the sysop, goodbye last.
constexpr std::pair<char, const char *> kHostMenuLines[] = {
    {'W', "Write a new message | post"},
    {'M', "Write to the sysop | comment"},
    {'Q', "Goodbye | goodbye"},
};
// The caller's way to his offline mail, on a board that has set it up ([qwk] bbs_id): in the
// built-in menu before its last line.
constexpr char kOfflineMailKey = 'O';
// Joined from two literals when compiled, so PEX_RUN_OFFLINE_MAIL has to be a string literal, and
// one that ParseMenuValue takes as a plug-in name.
constexpr const char *kOfflineMailEntry = "Offline mail (QWK packets) | plugin " PEX_RUN_OFFLINE_MAIL;

// What an action takes after its word.
enum class Takes {
    // WrongWords checks the count of words against this, and ParseMenuValue decides by it which
    // word is a name and which are arguments.
    Nothing,
    Name,        // one name (a text screen's)
    Plugin,      // a plug-in's name and its arguments
    MaybeArea,   // an area number, or nothing
};

struct MenuAction {
    // One action a menu entry can have: the word in the file, what it becomes in the MenuEntry,
    // and what may follow it.
    const char *word;
    MenuEntry::Action action;
    Takes takes;
};
// A word added here must also go into the message of ParseMenuValue that lists the actions.
constexpr MenuAction kMenuActions[] = {
    {"index", MenuEntry::Action::Index, Takes::Plugin},
    {"plugin", MenuEntry::Action::Plugin, Takes::Plugin},
    {"search", MenuEntry::Action::Search, Takes::Plugin},
    {"post", MenuEntry::Action::Post, Takes::Nothing},
    {"comment", MenuEntry::Action::Comment, Takes::MaybeArea},
    {"scan", MenuEntry::Action::Scan, Takes::Nothing},
    {"screen", MenuEntry::Action::Screen, Takes::Name},
    {"goodbye", MenuEntry::Action::Goodbye, Takes::Nothing},
};

// What is wrong with the words after an action's word; empty when they are what it takes.
std::string WrongWords(const MenuAction &action, const std::vector<std::string> &words) {
    // words[0] is the action's own word and is counted: "plugin pellix" has two words, "goodbye"
    // has one.
    const std::string name = std::string("'") + action.word + "' ";
    switch (action.takes) {
        case Takes::Nothing:
            return words.size() == 1 ? "" : name + "takes nothing after it";
        case Takes::Name:
            return words.size() == 2 ? "" : name + "takes one name";
        case Takes::Plugin:
            return words.size() >= 2 ? "" : name + "takes one name (and the plug-in's arguments)";
        case Takes::MaybeArea: {
            int64_t number = 0;
            // The size is tested first, so words[1] is read only when it exists. "comment 3"
            // passes, "comment 3 4" does not.
            const bool area = words.size() == 2 &&
                              ParseNumber(words[1], 1, kMaxArea, &number) == Number::Ok;
            // The condition groups as (one word || area) ? "" : message, since ?: binds more
            // loosely than ||.
            return words.size() == 1 || area ? "" : name + "takes an area number, or nothing";
        }
    }
    return "";
}

// Unlike common::Words this returns strings of its own, which can be kept in a MenuEntry after the
// line they came from is gone.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        // The last word runs to the end of the text, where find_first_of gives npos; min turns
        // that into the size.
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// "TEXT | ACTION [NAME [ARGUMENTS...]]" into *entry; false with what is wrong.
bool ParseMenuValue(std::string_view value, MenuEntry *entry, std::string *what) {
    // The first bar divides, so the caller's text cannot hold one, while the arguments behind it
    // can.
    const size_t bar = value.find('|');
    if (bar == std::string_view::npos) {
        *what = "a menu entry is 'TEXT | ACTION', for instance 'Read mail | plugin pellix'";
        return false;
    }
    const std::string_view text = Trim(value.substr(0, bar));
    // The length is that of the trimmed text, so blanks around the bar do not count.
    if (text.empty() || text.size() > kLongestMenuText || HasControl(text)) {
        *what = "the text of a menu entry has 1 to " + std::to_string(kLongestMenuText) +
                " characters, no control characters";
        return false;
    }
    std::vector<std::string> words = Words(value.substr(bar + 1));
    const MenuAction *action = nullptr;
    for (const MenuAction &known : kMenuActions) {
        // With nothing after the bar there is no first word; `action` then stays null and the
        // message below is given.
        if (!words.empty() && common::EqualNoCase(words[0], known.word)) action = &known;
    }
    if (action == nullptr) {
        *what = "the action of a menu entry is index, plugin, search, post, comment, scan, "
                "screen or goodbye";
        return false;
    }
    // From here on the number of words is right for the action, so words[1] exists wherever
    // `named` is true.
    if (std::string wrong = WrongWords(*action, words); !wrong.empty()) {
        *what = wrong;
        return false;
    }
    const bool named = action->takes == Takes::Name || action->takes == Takes::Plugin;
    // Separators and the drive colon are refused, so the name cannot lead out of the directory it
    // is looked up in by giving a path.
    if (named && words[1].find_first_of("\\/:") != std::string::npos) {
        *what = "'" + words[1] + "' is a name in the plug-in or screen directory, not a path";
        return false;
    }
    // The entry is filled only after the last check, so a refused value leaves it as it was.
    entry->text = std::string(text);
    entry->action = action->action;
    entry->name = named ? words[1] : "";
    // Skips the action's word and, where there is one, the name: "plugin pellix a b" gives the
    // name "pellix" and the arguments "a" and "b".
    entry->arguments.assign(words.begin() + (named ? 2 : 1), words.end());
    if (action->takes == Takes::MaybeArea) {
        int64_t number = 0;
        // WrongWords has already accepted this number, so the result need not be looked at.
        // Without a number the area stays 0, which no area section can have.
        if (words.size() == 2) ParseNumber(words[1], 1, kMaxArea, &number);
        entry->area = static_cast<int>(number);
        // The assign above put the area's number among the arguments; it belongs in `area` alone.
        entry->arguments.clear();
    }
    return true;
}

// [menu]: "title = TEXT" and one "KEY = TEXT | ACTION ..." per entry, KEY a letter or digit.
void TakeMenu(Parser &p, const IniSection &s) {
    std::map<std::string, int> given;
    bool goodbye = false;
    for (const IniEntry &e : s.entries) {
        // FirstTime ignores letter case, which fits the upper-casing below: "r" and "R" would be
        // one menu key, and the second is refused.
        if (!FirstTime(p, given, e)) continue;
        if (common::EqualNoCase(e.key, "title")) {
            TakeText(p, e, kLongestMenuText, true, &p.system.menu_title);
            continue;
        }
        // 0 stands for a key that is not one character long; isalnum refuses it.
        const char key = e.key.size() == 1 ? e.key[0] : 0;
        if (!std::isalnum(static_cast<unsigned char>(key))) {
            p.Error(e.line, "'" + e.key + "' is no menu key: a letter or a digit, or 'title'");
            continue;
        }
        MenuEntry entry;
        // Set before the value is parsed, so that the message about a bad value can name the key;
        // ParseMenuValue does not touch it.
        entry.key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
        std::string what;
        if (!ParseMenuValue(e.value, &entry, &what)) {
            p.Error(e.line, "menu key " + std::string(1, entry.key) + ": " + what);
            continue;
        }
        // Only an entry that parsed counts, so a faulty goodbye line brings the error below as
        // well.
        goodbye = goodbye || entry.action == MenuEntry::Action::Goodbye;
        p.system.menu.push_back(std::move(entry));
    }
    if (!goodbye) p.Error(s.line, "[menu] has no entry to leave the board (an action 'goodbye')");
}

// The menu of a system whose description has no [menu]: the built-in one.
void DefaultMenu(System &system) {
    for (const ShippedMenuLine &line : BuiltInMenu()) {
        MenuEntry entry;
        entry.key = line.key;
        std::string what;
        // The built-in lines go through the same parser as the sysop's, so both obey one syntax. A
        // line it refused would be left out without a message.
        if (ParseMenuValue(line.entry, &entry, &what)) system.menu.push_back(std::move(entry));
    }
    MenuEntry offline;
    offline.key = kOfflineMailKey;
    std::string what;
    // The test for an empty menu guards the end() - 1 below.
    if (!system.qwk.bbs_id.empty() && !system.menu.empty() &&
        ParseMenuValue(kOfflineMailEntry, &offline, &what)) {
        // The last entry is the goodbye line, which BuiltInMenu puts at the end; inserting before
        // it keeps it last.
        system.menu.insert(system.menu.end() - 1, std::move(offline));
    }
}

// ---- the file ------------------------------------------------------------------------------

// "area 12" -> ("area", "12"); "system" -> ("system", "").
std::pair<std::string, std::string> SplitSectionName(const std::string &name) {
    // The word is lower-cased, so the comparisons of TakeSection can be exact. The rest is only
    // trimmed and may hold anything; SectionNumber judges it.
    size_t blank = name.find_first_of(" \t");
    if (blank == std::string::npos) return {common::AsciiLower(name), ""};
    return {common::AsciiLower(name.substr(0, blank)),
            std::string(Trim(std::string_view(name).substr(blank)))};
}

// The number of "[area N]" / "[group N]"; 0 after an error.
int SectionNumber(Parser &p, const IniSection &s, const std::string &word, const std::string &text,
                  int high) {
    int64_t number = 0;
    if (text.empty()) {
        p.Error(s.line, "[" + s.name + "] needs a number: [" + word + " N]");
        return 0;
    }
    // The range starts at 1, which leaves 0 free to mean that an error was reported.
    if (ParseNumber(text, 1, high, &number) != Number::Ok) {
        p.Error(s.line, "[" + s.name + "]: the " + word + " number must be from 1 to " +
                            std::to_string(high));
        return 0;
    }
    return static_cast<int>(number);
}

// False (and an error) when a section of this key was seen before.
bool FirstSection(Parser &p, const IniSection &s, const std::string &key) {
    // The callers build the key from the parsed word and number, not from the text in the
    // brackets, so "[area 3]" and "[AREA 03]" are the same section.
    auto [it, fresh] = p.seen_sections.emplace(key, s.line);
    if (!fresh)
        p.Error(s.line, "[" + s.name + "] is already given at line " + std::to_string(it->second));
    return fresh;
}

// A section kept for another part of the host (system.h); false when it is of no such word.
bool TakeKeptSection(Parser &p, const IniSection &s, const std::string &word,
                     const std::string &number_text) {
    for (const KeptSectionKind &kind : kKeptSections) {
        // True means that the word was recognised, not that the section was good: after an error
        // it is true as well, or TakeSection would go on to call the section unknown.
        if (word != kind.word) continue;
        int number = 0;
        if (kind.numbered) {
            number = SectionNumber(p, s, word, number_text, kMaxKeptNumber);
            if (number == 0) return true;
        } else if (!number_text.empty()) {
            p.Error(s.line, "[" + s.name + "] takes no number: [" + word + "]");
            return true;
        }
        // The key is "word N" for a numbered kind and the bare word otherwise. The section goes
        // along unread with its lines, so the part that uses it can name them in its own errors.
        if (FirstSection(p, s, kind.numbered ? word + " " + std::to_string(number) : word))
            p.system.kept.push_back({word, number, s});
        return true;
    }
    return false;
}

void TakeSection(Parser &p, const IniSection &s) {
    auto [word, number_text] = SplitSectionName(s.name);
    // Asked first, so a word in kKeptSections wins over the sections known below.
    if (TakeKeptSection(p, s, word, number_text)) return;
    bool numbered = word == "area" || word == "group";
    // One of these words followed by a number, as in "[system 2]", fails the test on number_text
    // and ends up as an unknown section.
    if (!numbered && number_text.empty() &&
        (word == "system" || word == "drives" || word == "terminal" || word == "devices" ||
         word == "serve" || word == "news" || word == "menu" || word == "qwk")) {
        if (!FirstSection(p, s, word)) return;
        // T is named in these calls, because it cannot be deduced through the conversion of an
        // array to a span. `word` is a single value, so one of the lines runs.
        if (word == "system") TakeKeys<System>(p, s, kSystemKeys, p.system);
        if (word == "terminal") TakeKeys<System>(p, s, kTerminalKeys, p.system);
        if (word == "serve") TakeKeys<System>(p, s, kServeKeys, p.system);
        if (word == "news") TakeKeys<System>(p, s, kNewsKeys, p.system);
        if (word == "qwk") TakeKeys<System>(p, s, kQwkKeys, p.system);
        if (word == "menu") TakeMenu(p, s);
        if (word == "drives") TakeDrives(p, s);
        if (word == "devices") TakeDevices(p, s);
        return;
    }
    if (!numbered) {
        p.Error(s.line, "unknown section [" + s.name + "]");
        return;
    }
    int number = SectionNumber(p, s, word, number_text, word == "area" ? kMaxArea : kMaxGroup);
    // Number 0 has had its error already. The test must come first, or faulty sections would be
    // recorded as "area 0" and reported again as repeated.
    if (number == 0 || !FirstSection(p, s, word + " " + std::to_string(number))) return;
    if (word == "area") {
        Area area;
        // Set before the keys are taken, as the newsgroup rule files its line under this number.
        area.number = number;
        TakeKeys<Area>(p, s, kAreaKeys, area);
        // An area with faults is kept too, so that the checks on the whole file still find it and
        // do not report it as undefined.
        p.system.areas.push_back(std::move(area));
    } else {
        Group group;
        group.number = number;
        TakeKeys<Group>(p, s, kGroupKeys, group);
        p.system.groups.push_back(std::move(group));
    }
}

// Every area's newsgroup, unique: the names the description gives (two areas of one name are
// an error), then the default names in area order (one another area has already gets ".N").
void NameNewsgroups(Parser &p) {
    // Two passes: names from the description are taken first, so that a default name gives way to
    // them even when its area has the lower number.
    std::map<std::string, int> taken;  // name -> area number
    for (const Area &area : p.system.areas) {
        if (area.newsgroup.empty()) continue;
        auto [it, fresh] = taken.emplace(area.newsgroup, area.number);
        if (!fresh)
            p.Error(p.newsgroup_lines[area.number],
                    "'newsgroup' = '" + area.newsgroup + "' is area " +
                        std::to_string(it->second) + "'s newsgroup already");
    }
    // The order of the areas decides who gets the plain default name, which is why CheckWhole
    // sorts them first.
    for (Area &area : p.system.areas) {
        if (!area.newsgroup.empty()) continue;
        // If areas 3 and 7 had the same default name "x.general", area 3 would get it and area 7
        // "x.general.7"; were that taken too, the loop would add ".7" again.
        std::string name = DefaultNewsgroup(area);
        while (taken.count(name) != 0) name += "." + std::to_string(area.number);
        area.newsgroup = name;
        taken.emplace(name, area.number);
    }
}

void CheckWhole(Parser &p) {
    System &sys = p.system;
    if (!p.seen_sections.count("system")) p.Error(1, "the file has no [system] section");
    if (sys.origin.empty()) sys.origin = sys.name;
    // Runs after all sections, because the built-in menu depends on [qwk]'s bbs_id. A [menu] with
    // faults counts as given and is not replaced.
    if (!p.seen_sections.count("menu")) DefaultMenu(sys);
    // The board's own names are nobody's; "Sysop" may be the sysop's name.
    if (common::EqualNoCase(sys.sysop, kEveryone))
        p.Error(p.sysop_line, "the sysop cannot be named '" + sys.sysop + "': it is the board's");
    for (const std::string &name : sys.reserved_names)
        if (common::EqualNoCase(name, sys.sysop))
            p.Error(p.reserved_names_line,
                    "'reserved_names' holds the sysop's name '" + name + "', which is his");
    // The defaults for C and D are put in before the drives of the DOS paths are checked, so paths
    // on these two pass without a [drives] section.
    if (!sys.drives.count('C')) sys.drives['C'] = (p.root / "nodes/%n/C").string();
    if (!sys.drives.count('D')) sys.drives['D'] = (p.root / "D").string();
    // Holds only paths read from the description; the defaults of System are not checked here.
    for (const auto &use : p.dos_paths)
        if (!sys.drives.count(use.drive))
            p.Error(use.line, "'" + use.key + "': drive " + std::string(1, use.drive) +
                                  ": is not in [drives]");
    // Asks for the section, not for an entry in sys.groups; the key must have the form TakeSection
    // builds, "group N".
    for (const auto &use : p.group_uses)
        if (!p.seen_sections.count("group " + std::to_string(use.group)))
            p.Error(use.line,
                    "'groups' names group " + std::to_string(use.group) + ", which is not defined");
    // Sections may stand in any order in the file; from here on areas and groups are in the order
    // of their numbers.
    std::sort(sys.areas.begin(), sys.areas.end(),
              [](const Area &a, const Area &b) { return a.number < b.number; });
    std::sort(sys.groups.begin(), sys.groups.end(),
              [](const Group &a, const Group &b) { return a.number < b.number; });
    for (int number : sys.news.guest_areas)
        if (!FindArea(sys, number))
            p.Error(p.guest_areas_line, "'guest_areas' names area " + std::to_string(number) +
                                            ", which is not defined");
    // Must stay after the sort of the areas, since default names are given in area order.
    NameNewsgroups(p);
}

std::filesystem::path AbsoluteRoot(const std::filesystem::path &root) {
    // The form with an error code does not throw; if the current directory cannot be found, the
    // root is used as given.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    return ec ? root : absolute;
}

LoadResult Parse(const std::filesystem::path &root, const std::string &text) {
    Parser p;
    p.root = AbsoluteRoot(root);
    p.system.root = p.root;
    p.system.description = p.root / kDescriptionFile;
    // The defaults are made absolute before the sections are read; a key in the file then replaces
    // them with a path that went through HostPath. Joining with a path that is absolute already
    // gives that path.
    p.system.download_dir = p.root / p.system.download_dir;
    p.system.log_file = p.root / p.system.log_file;
    p.system.users_file = p.root / p.system.users_file;
    p.system.serve.web_page = p.root / p.system.serve.web_page;

    // Section 0 holds the entries before the first header, so entries found there are errors and
    // the loop over the real sections starts at 1.
    IniText ini = ParseIni(text);
    for (const IniProblem &problem : ini.problems) p.Error(problem.line, problem.what);
    for (const IniEntry &e : ini.sections[0].entries)
        p.Error(e.line, "'" + e.key + "' stands before any [section]");
    for (size_t i = 1; i < ini.sections.size(); ++i) TakeSection(p, ini.sections[i]);
    CheckWhole(p);

    // The reader's problems, the sections' faults and the whole-file checks come in separate
    // runs; the sysop reads them in the order of the file.
    std::stable_sort(p.errors.begin(), p.errors.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    LoadResult result;
    for (const auto &[line, what] : p.errors)
        result.errors.push_back(std::string(kDescriptionFile) + ":" + std::to_string(line) + ": " +
                                what);
    // One error is enough to withhold the System, so a half-read one does not get out; that is why
    // the functions above may leave faulty values behind. The move comes last, as p is not used
    // after it.
    if (p.errors.empty()) result.system = std::move(p.system);
    return result;
}

}  // namespace

std::vector<ShippedMenuLine> BuiltInMenu() {
    std::vector<ShippedMenuLine> lines;
    // The order matters: the plug-ins' lines first in the order ShippedPlugins gives, then the
    // host's own with goodbye at the end, which DefaultMenu counts on.
    for (const ShippedPlugin &plugin : ShippedPlugins())
        lines.insert(lines.end(), plugin.menu.begin(), plugin.menu.end());
    for (const auto &[key, entry] : kHostMenuLines) lines.push_back({key, entry});
    return lines;
}

LoadResult ParseSystem(const std::filesystem::path &root, const std::string &text) {
    // An exception, for instance from a path operation, becomes an error in the result, so callers
    // have one kind of failure to handle. It has no line number.
    try {
        return Parse(root, text);
    } catch (const std::exception &e) {
        LoadResult result;
        result.errors.push_back(std::string(kDescriptionFile) + ": " + e.what());
        return result;
    }
}

LoadResult LoadSystem(const std::filesystem::path &root) {
    try {
        // Binary mode hands the bytes to the INI reader without any translation of line ends.
        std::ifstream in(root / kDescriptionFile, std::ios::binary);
        if (!in) {
            LoadResult result;
            result.errors.push_back(std::string(kDescriptionFile) + ": cannot be read in " +
                                    root.string());
            return result;
        }
        // The extra parentheses around the first iterator are needed: without them this line would
        // declare a function.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            LoadResult result;
            result.errors.push_back(std::string(kDescriptionFile) + ": read error in " +
                                    root.string());
            return result;
        }
        return ParseSystem(root, text);
    } catch (const std::exception &e) {
        // ParseSystem catches its own exceptions; this one covers opening and reading the file.
        LoadResult result;
        result.errors.push_back(std::string(kDescriptionFile) + ": " + e.what());
        return result;
    }
}

}  // namespace config
