// description_edit.cpp - options into the keys of a description section; the messages of a
// change not made.
#include "pexhost/cli/description_edit.h"

#include <climits>
#include <cstdio>

#include "pexhost/codepage/cp437.h"

namespace cli {

// Takes `more` by value and appends to it, so the command's own options come first and the table's
// follow, each marked as taking a value.
std::vector<command::OptionSpec> KeyOptionSpecs(const std::vector<KeyOption> &keys,
                                       std::vector<command::OptionSpec> more) {
    for (const KeyOption &key : keys) more.push_back({key.option, true});
    return more;
}

bool GivenEntries(const command::CommandLine &line, const std::vector<KeyOption> &keys,
                  Entries *entries, std::string *error) {
    // Cleared first, so entries left from an earlier use of the vector cannot slip into the
    // section.
    entries->clear();
    for (const KeyOption &key : keys) {
        // An absent option gives no entry and leaves its key alone; one given as "" passes and
        // becomes an entry with an empty value, which ApplyEntries turns into a removal.
        if (!line.Has(key.option)) continue;
        const std::string value = line.Value(key.option);
        if (command::HoldsControlByte(value)) {
            *error = std::string(key.option) + " must not hold control characters";
            return false;
        }
        // Only the table's `text` keys are converted; the check above ran on the bytes as typed.
        entries->emplace_back(key.key, key.text ? codepage::Utf8ToCp437(value) : value);
    }
    return true;
}

void ApplyEntries(config::IniDocument &document, const config::SectionId &section,
                  const Entries &entries) {
    for (const auto &[key, value] : entries) {
        if (value.empty()) {
            document.Remove(section, key);
        } else {
            document.Set(section, key, value);
        }
    }
}

bool OnlyOptions(const command::CommandLine &line, const std::string &command,
                 const std::vector<std::string> &allowed, std::string *error) {
    auto known = [&](const std::string &option) {
        if (option == "--system") return true;
        for (const std::string &name : allowed)
            if (name == option) return true;
        return false;
    };
    // Options with a value and bare flags are kept apart in the command line, so both lists must
    // be gone through.
    for (const auto &[option, value] : line.values) {
        if (known(option)) continue;
        *error = option + " is not an option of `pexhost " + command + "`";
        return false;
    }
    for (const std::string &option : line.flags) {
        if (known(option)) continue;
        *error = option + " is not an option of `pexhost " + command + "`";
        return false;
    }
    return true;
}

bool SectionNumber(const std::string &text, int *number) {
    long value = 0;
    // The bound INT_MAX makes the cast below lossless; "0" is refused and leaves *number
    // untouched.
    if (!command::ParseNumber(text, 1, INT_MAX, &value)) return false;
    *number = static_cast<int>(value);
    return true;
}

int ReportNotMade(const std::string &command, const std::filesystem::path &root,
                  const config::UpdateResult &result) {
    using Outcome = config::UpdateResult::Outcome;
    // A system that does not load gets its errors first and the summary after them; for a change
    // that would break it the summary leads, so that the errors read as its reasons.
    switch (result.outcome) {
        case Outcome::NotLoaded:
            for (const std::string &message : result.errors) {
                std::fprintf(stderr, "%s\n", message.c_str());
            }
            command::Complain(command, "the system in " + root.string() + " cannot be loaded");
            return command::kExitUsage;
        case Outcome::WouldNotLoad:
            command::Complain(command, "not changed: system.ini would not load so");
            for (const std::string &message : result.errors) {
                std::fprintf(stderr, "%s\n", message.c_str());
            }
            return command::kExitFailed;
        // These share the one-line message below. Callers handle Done themselves; it is listed
        // only to make the switch complete.
        case Outcome::Refused:
        case Outcome::NotWritten:
        case Outcome::Done:
            break;
    }
    // Only the first error is shown: NotWritten with "disk full" gives "disk full; system.ini is
    // unchanged", Refused gives its reason alone.
    command::Complain(command, (result.errors.empty() ? std::string("not changed")
                                             : result.errors[0]) +
                          (result.outcome == Outcome::NotWritten ? "; system.ini is unchanged"
                                                                 : ""));
    return command::kExitFailed;
}

}  // namespace cli
