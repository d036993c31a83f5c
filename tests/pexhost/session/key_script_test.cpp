// The key script language: tokens to steps, and the faults it names.
#include <gtest/gtest.h>

#include "pexhost/session/key_script.h"

namespace session {
namespace {

using Kind = ScriptStep::Kind;

// Turns a step into a short text, so that a table row can list what it expects and a failure
// prints readably. A local key shows its code in four hex digits, a remote key the bytes that go
// over the line: Up is "local 4800" or "remote 1B 5B 41".
std::string Describe(const ScriptStep &step) {
    switch (step.kind) {
        case Kind::Wait: return "wait " + std::to_string(step.wait_ms);
        case Kind::Hangup: return "hangup";
        case Kind::Snap: return "snap";
        // Keys leave the switch here and are described below by their source.
        case Kind::Key: break;
    }
    if (step.source == Source::Local) {
        char code[16];
        std::snprintf(code, sizeof code, "local %04X", step.pc_key);
        return code;
    }
    std::string text = "remote";
    // Unsigned, because a byte from 80 up would otherwise be sign-extended and print as FFFFFFC4
    // instead of C4.
    for (unsigned char ch : step.bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02X", ch);
        text += hex;
    }
    return text;
}

std::vector<std::string> Steps(const std::string &text) {
    KeyScript script;
    std::vector<std::string> errors;
    EXPECT_TRUE(ParseKeyScript(text, "keys.txt", &script, &errors)) << text;
    std::vector<std::string> steps;
    for (const auto &step : script.steps) steps.push_back(Describe(step));
    return steps;
}

TEST(KeyScript, Steps) {
    // Keys are local until the word remote, which holds for all that follow until local: "remote
    // del home" gives two remote keys. Text is read as UTF-8 and split into one CP437 key per
    // character, so ä becomes 0084. Seconds become milliseconds, 0.25 giving 250.
    const struct {
        const char *text;
        std::vector<std::string> steps;
    } rows[] = {
        {"\"ab\"", {"local 0061", "local 0062"}},
        {"up down left right", {"local 4800", "local 5000", "local 4B00", "local 4D00"}},
        {"enter esc tab bksp", {"local 000D", "local 001B", "local 0009", "local 0008"}},
        {"ins del home end altk", {"local 5200", "local 5300", "local 4700", "local 4F00", "local 2500"}},
        {"remote up", {"remote 1B 5B 41"}},
        {"remote del home", {"remote 1B 5B 33 7E", "remote 1B 5B 48"}},
        {"remote enter esc tab bksp altk",
         {"remote 0D", "remote 1B", "remote 09", "remote 08", "remote 1B 6B"}},
        {"remote \"x\" local \"y\"", {"remote 78", "local 0079"}},
        {"\"\\\"\\\\\\e\\r\\n\\x41\"",
         {"local 0022", "local 005C", "local 001B", "local 000D", "local 000A", "local 0041"}},
        {"\"\u00e4\u2500\"", {"local 0084", "local 00C4"}},
        {"wait 2 wait 0.25 wait 0", {"wait 2000", "wait 250", "wait 0"}},
        {"snap hangup", {"snap", "hangup"}},
        {"# a comment \"x\"\n\"a\" # another\n\t up", {"local 0061", "local 4800"}},
        {"\"a b\"", {"local 0061", "local 0020", "local 0062"}},
        {"", {}},
    };
    for (const auto &row : rows) EXPECT_EQ(Steps(row.text), row.steps) << row.text;
}

TEST(KeyScript, FaultsNameTheLine) {
    const struct {
        const char *text;
        const char *error;
    } rows[] = {
        {"\"a\"\nfoo", "keys.txt:2: unknown token 'foo'"},
        {"\"abc", "keys.txt:1: text without its closing quote"},
        {"\"a\nb\"", "keys.txt:1: text without its closing quote"},
        {"wait", "keys.txt:1: wait without its seconds"},
        {"wait x", "keys.txt:1: wait needs seconds, not 'x'"},
        {"wait -1", "keys.txt:1: wait needs seconds, not '-1'"},
        {"\n\nwait 1e99", "keys.txt:3: wait needs seconds, not '1e99'"},
        {"\"\\q\"", "keys.txt:1: unknown escape \\q"},
        {"\"\\x4\"", "keys.txt:1: \\x needs two hex digits (not 00)"},
        {"\"\\x00\"", "keys.txt:1: \\x needs two hex digits (not 00)"},
        {"\"\u2603\"", "keys.txt:1: a character CP437 does not have"},
        {"UP", "keys.txt:1: unknown token 'UP'"},
    };
    for (const auto &row : rows) {
        KeyScript script;
        // New for each row, so that the first entry belongs to this script and not to an earlier
        // one.
        std::vector<std::string> errors;
        EXPECT_FALSE(ParseKeyScript(row.text, "keys.txt", &script, &errors)) << row.text;
        // Must stop the test here, since errors[0] of an empty list is undefined.
        ASSERT_FALSE(errors.empty()) << row.text;
        // Only the first fault is compared; further ones in the list would pass unnoticed.
        EXPECT_EQ(errors[0], row.error) << row.text;
    }
}

}  // namespace
}  // namespace session
