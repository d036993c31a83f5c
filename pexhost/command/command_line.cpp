// command_line.cpp - the maintenance commands' options, system and messages.
#include "pexhost/command/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "pexhost/config/description.h"

namespace command {
namespace {

// The match is exact, letter case included. The pointer returned points into `options`, so it is
// good only while that vector is not changed.
const OptionSpec *Find(const std::vector<OptionSpec> &options, const std::string &name) {
    for (const OptionSpec &option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

size_t Characters(const std::string &utf8) {
    size_t count = 0;
    // Continuation bytes of UTF-8 have the form 10xxxxxx and are not counted: "é" is C3 A9, where
    // C3 & C0 is C0 (counted) and A9 & C0 is 80 (not), so the length is 1.
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace

// The width is in characters, not bytes, so that columns with accented names line up: "é" padded
// to 3 gets two blanks although it already has two bytes.
std::string PadRight(const std::string &utf8, size_t width) {
    const size_t length = Characters(utf8);
    return length >= width ? utf8 : utf8 + std::string(width - length, ' ');
}

std::string PadLeft(const std::string &utf8, size_t width) {
    const size_t length = Characters(utf8);
    return length >= width ? utf8 : std::string(width - length, ' ') + utf8;
}

bool ParseCommandLine(const std::vector<std::string> &words,
                      const std::vector<OptionSpec> &options, CommandLine *line,
                      std::string *error) {
    // A copy, so that --system can be added for each command. Find's pointers stay good because
    // nothing is added after this.
    std::vector<OptionSpec> known = options;
    known.push_back({"--system", true});
    bool only_operands = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // A lone "-" is an operand. A word such as "-5" is looked up as an option unless "--"
        // stands before it.
        if (only_operands || word.size() < 2 || word[0] != '-') {
            line->operands.push_back(word);
            continue;
        }
        if (word == "--") {
            only_operands = true;
            continue;
        }
        // Help ends the parse at once: later words are not checked and `system` is not set, so
        // callers look at `help` first.
        if (word == "--help" || word == "-h") {
            line->help = true;
            return true;
        }
        // Without '=' find gives npos and the name is the whole word. Only the first '=' divides:
        // "--to=a=b" gives the value "a=b".
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const OptionSpec *option = Find(known, name);
        if (option == nullptr) {
            *error = "unknown option " + name;
            return false;
        }
        if (!option->takes_value) {
            if (equals != std::string::npos) {
                *error = name + " takes no value";
                return false;
            }
            line->flags.insert(name);
            continue;
        }
        if (equals != std::string::npos) {
            line->values[name] = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is taken whatever it looks like, and ++i keeps the loop from reading
            // it again: "--area --help" gives --area the value "--help".
            line->values[name] = words[++i];
        } else {
            *error = name + " needs a value";
            return false;
        }
    }
    if (line->Has("--system")) {
        line->system = line->Value("--system");
    } else if (const char *from_environment = std::getenv("PEXHOST_SYSTEM");
               from_environment != nullptr && *from_environment != '\0') {
        line->system = from_environment;
    } else {
        line->system = std::filesystem::current_path();
    }
    return true;
}

void Complain(const std::string &command, const std::string &message) {
    std::fprintf(stderr, "pexhost %s: %s\n", command.c_str(), message.c_str());
}

int UsageError(const std::string &command, const std::string &message, const char *usage) {
    std::fprintf(stderr, "pexhost %s: %s\n\n%s", command.c_str(), message.c_str(), usage);
    return kExitUsage;
}

std::optional<config::System> LoadSystemFor(const std::string &command,
                                            const std::filesystem::path &root) {
    config::LoadResult loaded = config::LoadSystem(root);
    if (!loaded.system) {
        for (const std::string &message : loaded.errors) {
            std::fprintf(stderr, "%s\n", message.c_str());
        }
        Complain(command, "the system in " + root.string() + " cannot be loaded");
    }
    // When loading failed this moves an empty optional, which is the nullopt the caller tests.
    return std::move(loaded.system);
}

bool HoldsControlByte(std::string_view text) {
    for (const char ch : text) {
        // The cast matters where char is signed: a UTF-8 byte from 0x80 up would be negative and
        // count as a control byte.
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return true;
    }
    return false;
}

bool ParseNumber(const std::string &text, long low, long high, long *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    // strtol reports an overflow only through errno and does not clear it, so an older value would
    // fail a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // `end` must reach the end of the text, which refuses "12x". *value is written only on
    // success.
    if (errno != 0 || end != text.c_str() + text.size() || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace command
