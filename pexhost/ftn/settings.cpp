// settings.cpp - [ftn] and [uplink N] read and checked (settings.h).
//
// Data model: each key has a rule that takes its value into Settings or an Uplink, or says
// what is wrong; checks that need every section (areas named, addresses given twice) run once
// all are read.
#include "pexhost/common/text.h"
#include "pexhost/ftn/settings.h"

#include <charconv>

#include "pexhost/config/description.h"
#include "pexhost/ftn/message.h"

namespace ftn {

namespace {

// What the rules write into while the sections are read. Errors are gathered and not thrown, so
// that a sysop sees all faults of the file in one go, and the settings reach the caller only if
// there are none.
struct Reader {
    const config::System &system;
    Settings settings;
    std::vector<std::string> errors;
    // Filled only when the number itself was accepted, so CheckWhole does not complain a second
    // time about a value already refused.
    std::map<std::string, int> area_keys; // "bad_area" -> its line, for the whole-file checks

    void Error(int line, const std::string &what) {
        errors.push_back(std::string(config::kDescriptionFile) + ":" + std::to_string(line) +
                         ": " + what);
    }
};

// Blank-separated words.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        // The last word has no blank after it: find_first_of gives npos, the largest size_t, and
        // std::min turns it into the end of the text. "arj e  -y %a" gives four words, the double
        // blank adding none.
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// Takes the value if all of it is a number within the limits, both included. On failure the output
// keeps its default.
bool TakeNumber(Reader &r, const config::IniEntry &e, int low, int high, int *out) {
    int value = 0;
    const char *begin = e.value.data(), *end = begin + e.value.size();
    auto [next, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character that is no digit, so "12x" gives 12 without an error
    // code; comparing next with the end is what refuses it. A leading blank or plus sign fails as
    // well.
    if (ec != std::errc() || next != end || value < low || value > high) {
        r.Error(e.line, "'" + e.key + "' must be a number from " + std::to_string(low) +
                            " to " + std::to_string(high) + ", not '" + e.value + "'");
        return false;
    }
    *out = value;
    return true;
}

// Either word in any case; with another value the switch keeps what it had.
void TakeSwitch(Reader &r, const config::IniEntry &e, bool *out) {
    if (common::EqualNoCase(e.value, "yes") || common::EqualNoCase(e.value, "no"))
        *out = common::EqualNoCase(e.value, "yes");
    else
        r.Error(e.line, "'" + e.key + "' must be yes or no, not '" + e.value + "'");
}

bool TakeAddress(Reader &r, const config::IniEntry &e, const std::string &text,
                 msgbase::Address *out) {
    // A parsed address with zone 0 is refused too, because routing and the choice of our own
    // address go by zone.
    if (text.find_first_of(" \t") == std::string::npos && msgbase::ParseAddress(text, out) &&
        out->zone != 0)
        return true;
    r.Error(e.line, "'" + e.key + "': '" + text +
                        "' is not a FidoNet address zone:net/node[.point][@domain]");
    return false;
}

void TakePath(Reader &r, const config::IniEntry &e, std::filesystem::path *out) {
    if (e.value.empty()) {
        r.Error(e.line, "'" + e.key + "' must not be empty");
        return;
    }
    // A relative path is taken from the system's root and not from the directory the program was
    // started in, so all programs of the board find the same place.
    const std::filesystem::path path(e.value);
    *out = path.is_absolute() ? path : r.system.root / path;
}

// Adds to the list, which already starts with the system's own address if that one is valid;
// akas.front() therefore stays the main address. An empty part, as in "2:250/1,,2:250/2", is an
// error here, unlike in 'areas'.
void TakeAkas(Reader &r, const config::IniEntry &e) {
    std::string_view rest = e.value;
    for (;;) {
        const size_t comma = rest.find(',');
        // Without a comma substr gets npos and takes all the rest, so the last address goes
        // through the same steps before the loop ends.
        const std::vector<std::string> words = Words(rest.substr(0, comma));
        msgbase::Address address;
        if (words.size() == 1 && TakeAddress(r, e, words[0], &address))
            r.settings.akas.push_back(address);
        else if (words.size() != 1)
            r.Error(e.line, "'akas' is a list of addresses separated by commas");
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

void TakeUnpacker(Reader &r, const config::IniEntry &e, archive::Kind kind) {
    std::vector<std::string> words = Words(e.value);
    // The %a must be a word by itself: "arj e %a" passes, "arj e file=%a" does not.
    if (words.empty() || std::find(words.begin(), words.end(), "%a") == words.end()) {
        r.Error(e.line, "'" + e.key + "' is a command and its words, one of them %a for the "
                        "archive (\"arj e -y %a\")");
        return;
    }
    r.settings.unpackers[kind] = std::move(words);
}

using Rule = void (*)(Reader &, const config::IniEntry &);
// Ties a key to the function that takes its value. The lambdas in the table capture nothing, which
// is what lets them become plain function pointers.
struct KeyRule {
    const char *key;
    Rule take;
};

// To add a key, add a line here; ReadFtn compares names without regard to case. The unpack_ keys
// are not in the table, since their names come from the archive kinds.
const KeyRule kFtnKeys[] = {
    {"akas", TakeAkas},
    {"domain",
     [](Reader &r, const config::IniEntry &e) {
         // Borrows the address parser's own rule for domains by parsing a made-up address.
         // Comparing the result with the value catches text the parser accepted in another form or
         // only in part.
         msgbase::Address probe;
         if (!msgbase::ParseAddress("1:1/1@" + e.value, &probe) || probe.domain != e.value)
             r.Error(e.line, "'domain' is one word of at most 32 letters, digits, '.', '-' "
                             "or '_', not '" + e.value + "'");
         else
             r.settings.domain = e.value;
     }},
    {"inbound", [](Reader &r, const config::IniEntry &e) { TakePath(r, e, &r.settings.inbound); }},
    {"outbound",
     [](Reader &r, const config::IniEntry &e) { TakePath(r, e, &r.settings.outbound); }},
    {"bad_area",
     [](Reader &r, const config::IniEntry &e) {
         // The range starts at 1 because 0 in the settings stands for an area not given. Whether
         // the area exists is asked later, in CheckWhole, with the line noted here.
         if (TakeNumber(r, e, 1, 10000, &r.settings.bad_area)) r.area_keys["bad_area"] = e.line;
     }},
    {"dupe_area",
     [](Reader &r, const config::IniEntry &e) {
         if (TakeNumber(r, e, 1, 10000, &r.settings.dupe_area))
             r.area_keys["dupe_area"] = e.line;
     }},
    {"netmail_area",
     [](Reader &r, const config::IniEntry &e) {
         if (TakeNumber(r, e, 1, 10000, &r.settings.netmail_area))
             r.area_keys["netmail_area"] = e.line;
     }},
    {"pack",
     [](Reader &r, const config::IniEntry &e) {
         if (common::EqualNoCase(e.value, "zip") || common::EqualNoCase(e.value, "none"))
             r.settings.pack_zip = common::EqualNoCase(e.value, "zip");
         else
             r.Error(e.line, "'pack' is zip or none, not '" + e.value + "'");
     }},
    {"scan_after_post",
     [](Reader &r, const config::IniEntry &e) { TakeSwitch(r, e, &r.settings.scan_after_post); }},
    {"direct_netmail",
     [](Reader &r, const config::IniEntry &e) { TakeSwitch(r, e, &r.settings.direct_netmail); }},
    {"dupe_history",
     [](Reader &r, const config::IniEntry &e) {
         TakeNumber(r, e, kLeastHistory, kMostHistory, &r.settings.dupe_history);
     }},
    {"binkp",
     [](Reader &r, const config::IniEntry &e) {
         // The last colon divides host and port, so a host may contain colons itself:
         // "[::1]:24554" gives port 24554. Without a colon the port text is empty, and from_chars
         // reports an error for it.
         const size_t colon = e.value.rfind(':');
         int port = 0;
         const std::string port_text = colon == std::string::npos ? "" : e.value.substr(colon + 1);
         auto [next, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(),
                                           port);
         if (colon == 0 || colon == std::string::npos || ec != std::errc() ||
             next != port_text.data() + port_text.size() || port < 1 || port > 65535 ||
             e.value.find_first_of(" \t\"") != std::string::npos)
             r.Error(e.line, "'binkp' is HOST:PORT (\"0.0.0.0:24554\"), not '" + e.value + "'");
         else
             r.settings.binkp = e.value;
     }},
};

using UplinkRule = void (*)(Reader &, Uplink &, const config::IniEntry &);
// As KeyRule, with the uplink being filled as a further argument and a note whether the section
// must have the key.
struct UplinkKeyRule {
    const char *key;
    bool required;
    UplinkRule take;
};

// Printable ASCII without blanks and quotes: what a packet, binkd.conf and a sysop can all
// carry.
bool PlainWord(std::string_view text) {
    // Bytes above 127 fail whether char is signed or not: they are either negative, below the
    // blank, or above '~'. An empty text passes, so callers that need a value check that
    // themselves.
    for (char c : text)
        if (c <= ' ' || c > '~' || c == '"') return false;
    return true;
}

void TakeAreas(Reader &r, Uplink &u, const config::IniEntry &e) {
    // The star counts only as the sole word of the value; then the list stays empty and Carries
    // goes by all_areas.
    if (Words(e.value) == std::vector<std::string>{"*"}) {
        u.all_areas = true;
        return;
    }
    std::string_view rest = e.value;
    for (;;) {
        const size_t comma = rest.find(',');
        const std::vector<std::string> words = Words(rest.substr(0, comma));
        // Tags are stored in upper case because Carries compares them so. An empty part, such as
        // after a trailing comma, is passed over without an error; two words between commas are
        // refused.
        if (words.size() == 1 && PlainTag(words[0]))
            u.areas.push_back(UpperTag(words[0]));
        else if (!words.empty())
            r.Error(e.line, "'areas' is * or echo tags separated by commas (each 1 to " +
                                std::to_string(kLongestTag) + " characters, no blanks)");
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

const UplinkKeyRule kUplinkKeys[] = {
    {"address", true,
     [](Reader &r, Uplink &u, const config::IniEntry &e) {
         TakeAddress(r, e, e.value, &u.address);
     }},
    // The value is never repeated in a message: it is a secret.
    {"password", false,
     [](Reader &r, Uplink &u, const config::IniEntry &e) {
         // Eight is the size of the password field in the packet header, which a password may fill
         // completely. An empty value is accepted and means no password.
         if (e.value.size() > 8 || !PlainWord(e.value))
             r.Error(e.line, "'password' has at most 8 characters, printable, without blanks "
                             "or quotes (the packet's field)");
         else
             u.password = e.value;
     }},
    {"areas", false, TakeAreas},
    {"host", false,
     [](Reader &r, Uplink &u, const config::IniEntry &e) {
         // The empty value is tested separately because PlainWord accepts it.
         if (e.value.empty() || !PlainWord(e.value))
             r.Error(e.line, "'host' is HOST[:PORT], - or *, without blanks");
         else
             u.host = e.value;
     }},
};

// Rejects a key given twice in one section; true when it is new.
bool FirstTime(Reader &r, std::map<std::string, int> &given, const config::IniEntry &e) {
    // Keys are compared in lower case, so "Areas" and "areas" count as the same key. The first one
    // stands; callers skip the repeated entry, and the error names the line of the first.
    std::string key = e.key;
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto [it, fresh] = given.emplace(key, e.line);
    if (!fresh)
        r.Error(e.line, "'" + e.key + "' is already given at line " + std::to_string(it->second));
    return fresh;
}

void ReadFtn(Reader &r, const config::IniSection &s) {
    // Made anew for each section, so the same key in two sections is not taken for a repetition.
    std::map<std::string, int> given;
    for (const config::IniEntry &e : s.entries) {
        if (!FirstTime(r, given, e)) continue;
        bool known = false;
        for (const KeyRule &rule : kFtnKeys) {
            if (!common::EqualNoCase(e.key, rule.key)) continue;
            rule.take(r, e);
            known = true;
        }
        // The key is put together from the kind's name, so a kind added to the archive code gets
        // its unpack_ key without a change here.
        for (archive::Kind kind : archive::ExternalKinds()) {
            if (!common::EqualNoCase(e.key, std::string("unpack_") + archive::KindName(kind)))
                continue;
            TakeUnpacker(r, e, kind);
            known = true;
        }
        if (!known) r.Error(e.line, "unknown key '" + e.key + "' in [" + s.name + "]");
    }
}

// Builds one uplink from its section and adds it even if something in it was wrong, so that the
// later checks still see it; any error keeps the settings from the caller anyway.
void ReadUplink(Reader &r, const config::KeptSection &kept) {
    Uplink uplink;
    uplink.number = kept.number;
    uplink.line = kept.section.line;
    std::map<std::string, int> given;
    for (const config::IniEntry &e : kept.section.entries) {
        if (!FirstTime(r, given, e)) continue;
        const UplinkKeyRule *rule = nullptr;
        for (const UplinkKeyRule &known : kUplinkKeys)
            if (common::EqualNoCase(e.key, known.key)) rule = &known;
        if (rule == nullptr)
            r.Error(e.line, "unknown key '" + e.key + "' in [" + kept.section.name + "]");
        else
            rule->take(r, uplink, e);
    }
    // Looks at whether the key was given, not at its value: a malformed address has its own error
    // and is not also reported as lacking. The lookup works because the rule keys are in lower
    // case, as FirstTime stores them.
    for (const UplinkKeyRule &rule : kUplinkKeys)
        if (rule.required && !given.count(rule.key))
            r.Error(uplink.line, "[" + kept.section.name + "] lacks the key '" + rule.key + "'");
    r.settings.uplinks.push_back(std::move(uplink));
}

// Runs after all sections are read and the uplinks sorted, because an uplink may be compared with
// an address given further down in the file.
void CheckWhole(Reader &r) {
    Settings &s = r.settings;
    if (s.akas.empty()) r.Error(1, "[system] address is no FidoNet address of this board");
    for (const auto &[key, line] : r.area_keys) {
        const int number = key == "bad_area"    ? s.bad_area
                           : key == "dupe_area" ? s.dupe_area
                                                : s.netmail_area;
        const config::Area *area = config::FindArea(r.system, number);
        if (area == nullptr)
            r.Error(line, "'" + key + "' names area " + std::to_string(number) +
                              ", which is not defined");
        else if (key == "netmail_area" && area->kind != config::AreaKind::Netmail)
            r.Error(line, "'netmail_area' names area " + std::to_string(number) +
                              ", which is not of kind netmail");
    }
    if (s.bad_area != 0 && s.bad_area == s.dupe_area)
        r.Error(r.area_keys["dupe_area"], "'dupe_area' and 'bad_area' name the same area");
    for (size_t i = 0; i < s.uplinks.size(); ++i) {
        const Uplink &u = s.uplinks[i];
        // An uplink whose address was missing or refused already has its error; compared here, two
        // such uplinks would look like duplicates of each other.
        if (u.address.Empty()) continue;
        // Comparing with earlier uplinks alone reports a pair once, at the one with the higher
        // number, since the list is sorted by number and not by line.
        for (size_t j = 0; j < i; ++j)
            if (s.uplinks[j].address.SameSystem(u.address))
                r.Error(u.line, "uplink " + msgbase::FormatAddress(u.address) +
                                    " is already given at line " +
                                    std::to_string(s.uplinks[j].line));
        if (IsOurs(s, u.address))
            r.Error(u.line, "uplink " + msgbase::FormatAddress(u.address) +
                                " is an address of this board");
    }
}

} // namespace

// Defaults come first, then the sections, which may overwrite them. The error list is replaced in
// any case, the settings only on success, so a caller keeps its old settings when the file is
// faulty.
bool LoadSettings(const config::System &system, Settings *settings,
                  std::vector<std::string> *errors) {
    Reader r{system, {}, {}, {}};
    r.settings.inbound = system.root / "inbound";
    r.settings.outbound = system.root / "outbound";
    r.settings.work = system.root / "ftn";
    msgbase::Address own;
    // Put in before [ftn] is read, so that 'akas' adds to it. If it does not parse, a valid
    // address in 'akas' is enough to pass CheckWhole.
    if (msgbase::ParseAddress(system.address, &own)) r.settings.akas.push_back(own);
    for (const config::KeptSection &kept : system.kept) {
        if (kept.word == "ftn") ReadFtn(r, kept.section);
        if (kept.word == "uplink") ReadUplink(r, kept);
    }
    // The order counts beyond neat messages: netmail routing takes the first uplink that fits,
    // which is thus the one with the lowest number, wherever it stands in the file.
    std::sort(r.settings.uplinks.begin(), r.settings.uplinks.end(),
              [](const Uplink &a, const Uplink &b) { return a.number < b.number; });
    CheckWhole(r);
    *errors = std::move(r.errors);
    if (!errors->empty()) return false;
    *settings = std::move(r.settings);
    return true;
}

// Runs the full load for its errors and throws the settings away, so the check cannot differ from
// what a real load accepts.
std::vector<std::string> CheckSettings(const config::System &system) {
    Settings settings;
    std::vector<std::string> errors;
    LoadSettings(system, &settings, &errors);
    return errors;
}

// The pointer leads into settings.uplinks and holds as long as that list is neither changed nor
// destroyed; a scan keeps such pointers in its hops.
const Uplink *UplinkOf(const Settings &settings, const msgbase::Address &address) {
    for (const Uplink &u : settings.uplinks)
        if (u.address.SameSystem(address)) return &u;
    return nullptr;
}

bool IsOurs(const Settings &settings, const msgbase::Address &address) {
    for (const msgbase::Address &aka : settings.akas)
        if (aka.SameSystem(address)) return true;
    return false;
}

// The first of our addresses in the other side's zone, else the main one. With 2:250/1 and 1:100/5
// as ours, mail to 1:200/3 comes from 1:100/5 and mail to 3:640/7 from 2:250/1. The list must not
// be empty, which LoadSettings ensures.
const msgbase::Address &OurAddressFor(const Settings &settings, const msgbase::Address &to) {
    for (const msgbase::Address &aka : settings.akas)
        if (aka.zone == to.zone) return aka;
    return settings.akas.front();
}

bool Carries(const Uplink &uplink, std::string_view tag) {
    if (uplink.all_areas) return true;
    // The stored tags are in upper case already, so only the one asked for needs converting.
    const std::string upper = UpperTag(tag);
    return std::find(uplink.areas.begin(), uplink.areas.end(), upper) != uplink.areas.end();
}

// The configured area wins; without one it is the first of kind netmail in the system's order. The
// result is nullptr when the board has no such area, which callers must expect.
const config::Area *NetmailArea(const config::System &system, const Settings &settings) {
    if (settings.netmail_area != 0) return config::FindArea(system, settings.netmail_area);
    for (const config::Area &area : system.areas)
        if (area.kind == config::AreaKind::Netmail) return &area;
    return nullptr;
}

} // namespace ftn
