// visibility_test.cpp - one table of cases holds both copies of the private-message rule to the
// same answers: the host's (mail/visibility.h) and the plug-ins' (pellix/shared/rules.h, run as
// VISTEST.PEX on the same messages).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "pexhost/config/description.h"
#include "pexhost/config/records_fill.h"
#include "pexhost/mail/visibility.h"
#include "tests/harness/message_system.h"

namespace message_test {
namespace {

// Posts one message per case into a single area, then collects two sets of answers about who may
// see it. The plug-in runs once for each caller and logs a line per message; the host is asked
// through MaySee with a record built from the same name and alias. Message keys tie an answer back
// to its case, so the Post loop has to fill by_key before either side is compared. A difference
// between the two copies of the rule shows up as a failure naming the side that is wrong.
struct Caller {
    const char *name;
    const char *alias;
};
const Caller kAnn = {"Ann Able", "Annie"};
const Caller kBob = {"Bob Brown", ""};
// The hex escape ends at the r, which is no hex digit. The case below spells the name with \x99,
// the capital of the same letter in CP437, so folding ASCII letters alone would not match it.
const Caller kBjorn = {"Bj\x94rn Berg", ""};  // CP437 o with diaeresis
const Caller kSysopCaller = {kSysop, ""};

// The cases fix a whole-name comparison that ignores letter case but neither trims nor squeezes
// blanks. An empty alias must not match an empty sender or addressee, or Bob would see private
// mail that names nobody.
const struct Case {
    const char *what;
    Caller caller;
    const char *from, *to;
    bool is_private;
    bool visible;
} kCases[] = {
    {"a public message between others", kAnn, "Bob Brown", "Cid Carver", false, true},
    {"a private one between others", kAnn, "Bob Brown", "Cid Carver", true, false},
    {"private, to him", kAnn, "Bob Brown", "Ann Able", true, true},
    {"private, from him", kAnn, "Ann Able", "Bob Brown", true, true},
    {"private, to his alias", kAnn, "Bob Brown", "Annie", true, true},
    {"private, from his alias", kAnn, "Annie", "Bob Brown", true, true},
    {"his name in other letter case", kAnn, "Bob Brown", "aNN aBLE", true, true},
    {"CP437 letters in other case", kBjorn, "Bob Brown", "BJ\x99RN BERG", true, true},
    {"a blank after his name", kAnn, "Bob Brown", "Ann Able ", true, false},
    {"two blanks inside his name", kAnn, "Bob Brown", "Ann  Able", true, false},
    {"a blank before his name", kAnn, " Ann Able", "Bob Brown", true, false},
    {"his name within a longer one", kAnn, "Bob Brown", "Ann Able Jr", true, false},
    {"another caller's alias", kBob, "Cid Carver", "Annie", true, false},
    {"no alias and an empty addressee", kBob, "Cid Carver", "", true, false},
    {"no alias and an empty sender", kBob, "", "Cid Carver", true, false},
    {"the sysop, private between others", kSysopCaller, "Bob Brown", "Cid Carver", true, true},
    {"the sysop, public", kSysopCaller, "Bob Brown", "Cid Carver", false, true},
};

PexUserRecord RecordOf(const Caller &caller) {
    PexUserRecord user{};
    config::CopyField(user.name, sizeof user.name, caller.name);
    config::CopyField(user.alias, sizeof user.alias, caller.alias);
    return user;
}

TEST(Visibility, TheHostAndThePluginsSeeTheSameMessages) {
    MessageSystem system;
    system.fixture().InstallPlugin("VISTEST.PEX");
    system.AddArea(1, "General");
    std::set<std::string> callers;
    for (const Case &c : kCases) {
        // Several cases share a caller, and insert().second is true only the first time a name
        // comes up, so nobody is added twice. Wrapping kSysop in a string compares the text and
        // not two pointers.
        if (c.caller.name != std::string(kSysop) && callers.insert(c.caller.name).second)
            system.AddCaller(c.caller.name, 10, c.caller.alias);
    }
    // The pointers lead into kCases, which lasts as long as the program.
    std::map<int32_t, const Case *> by_key;
    for (const Case &c : kCases) {
        msgbase::NewMessage m;
        m.from = c.from;
        m.to = c.to;
        m.subject = c.what;
        m.date_written = 1700000000;
        m.attributes = jam::kLocal | (c.is_private ? uint32_t{jam::kPrivate} : 0u);
        m.text = "Text\n";
        by_key[static_cast<int32_t>(system.Post(1, m))] = &c;
    }
    const config::LoadResult loaded = config::LoadSystem(system.fixture().root());
    ASSERT_TRUE(loaded.system);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(system.BasePath(1), msgbase::Mode::Read, &base), msgbase::Status::Ok);

    std::map<std::string, std::map<int32_t, bool>> plugin_saw;  // caller -> key -> visible
    for (const Case &c : kCases) {
        std::map<int32_t, bool> &seen = plugin_saw[c.caller.name];
        // Answers already there mean the plug-in has run for this caller. Four callers give four
        // runs over 17 messages, not 17 runs.
        if (!seen.empty()) continue;
        const harness::RunResult run = system.RunPlugin({"vistest", "1"}, c.caller.name);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        for (const std::string &line : run.Logs()) {
            long key = 0;
            int visible = 0;
            if (std::sscanf(line.c_str(), "visible %ld %d", &key, &visible) == 2)
                seen[static_cast<int32_t>(key)] = visible != 0;
        }
        // Needed because the lookup below uses operator[], which adds a missing key as false: a
        // message the plug-in never reported would pass as correctly hidden.
        EXPECT_EQ(seen.size(), by_key.size()) << c.caller.name;
    }
    for (const auto &[key, c] : by_key) {
        msgbase::Message message;
        ASSERT_EQ(msgbase::Read(base, static_cast<uint32_t>(key), &message), msgbase::Status::Ok);
        EXPECT_EQ(mail::MaySee(*loaded.system, RecordOf(c->caller), message), c->visible)
            << "the host: " << c->what;
        EXPECT_EQ(plugin_saw[c->caller.name][key], c->visible) << "the plug-ins: " << c->what;
    }
}

}  // namespace
}  // namespace message_test
