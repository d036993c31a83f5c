// messages_command.cpp - `pexhost messages AREA`: the messages of an area as a caller would
// find them (deleted ones are not shown), one a line: number, sender, addressee, subject, date
// of writing, private.
#include <cstdio>

#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/common/local_time.h"
#include "pexhost/mail/header_text.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/terminal/safe_text.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost messages [--system DIR] AREA\n"
    "\n"
    "Lists the messages of the area numbered AREA: number, sender, addressee, subject, the\n"
    "date of writing and whether it is private. Damaged messages are passed over and named on\n"
    "standard error.\n";

// Takes text for each column, the number too, so that the heading and the messages go through the
// same widths and line up. The last column is not padded; with fields that fit their widths it
// starts after 102 characters (6 + 20 + 20 + 30 + 16, and five gaps of 2).
std::string Row(const std::string &number, const std::string &from, const std::string &to,
                const std::string &subject, const std::string &date, const std::string &secret) {
    return command::PadLeft(number, 6) + "  " + command::PadRight(from, 20) + "  " +
           command::PadRight(to, 20) + "  " + command::PadRight(subject, 30) + "  " +
           command::PadRight(date, 16) + "  " + secret;
}

// A header field as the sysop's terminal may show it: control bytes become blanks.
std::string Header(const msgbase::Message &message, const std::string &text) {
    // The order matters: the field is first brought from the message's charset to CP437, then made
    // safe while a character is still one byte, and only then turned into UTF-8 for the terminal.
    return codepage::Cp437ToUtf8(
        terminal::SafeHeader(mail::Cp437Header(text, message.charset)));
}

// DateWritten holds local time as seconds since 1970: broken down as if it were UTC.
std::string Date(uint32_t jam_seconds) {
    // Using the UTC breakdown keeps the host's time zone out of it: 3600 gives 1970-01-01 01:00 on
    // every host. The format fills the 16 characters of the date column exactly.
    return common::UtcTimeText(jam_seconds, "%Y-%m-%d %H:%M");
}

void Print(const msgbase::Message &message) {
    const bool is_private = (message.attributes & jam::kPrivate) != 0;
    std::printf("%s\n", Row(std::to_string(message.number), Header(message, message.from),
                            Header(message, message.to), Header(message, message.subject),
                            Date(message.date_written), is_private ? "yes" : "no")
                            .c_str());
}

}  // namespace

// Checks the command line, loads the system, finds the area and opens its base for reading, each
// step returning with its own message on failure. Nothing goes to standard output until the base
// is open, so a failed start leaves no lone heading there.
int MessagesCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, {}, &line, &error))
        return command::UsageError("messages", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    long number = 0;
    // The range keeps the later cast to int lossless. Zero, a word that is no number and a second
    // operand all end in the usage error.
    if (line.operands.size() != 1 || !command::ParseNumber(line.operands[0], 1, 65535, &number)) {
        return command::UsageError("messages", "give one area number", kUsage);
    }
    const std::optional<config::System> system = command::LoadSystemFor("messages", line.system);
    if (!system) return command::kExitUsage;
    const config::Area *area = config::FindArea(*system, static_cast<int>(number));
    if (area == nullptr) {
        command::Complain("messages", "the system has no area " + line.operands[0]);
        // The command line was well formed here, so the status is kExitFailed; kExitUsage is kept
        // for bad words and a system that does not load.
        return command::kExitFailed;
    }
    msgbase::Base base;
    if (msgbase::Open(area->jam_base.string(), msgbase::Mode::Read, &base) !=
        msgbase::Status::Ok) {
        command::Complain("messages", base.error);
        return command::kExitFailed;
    }
    std::printf("%s\n", Row("NUMBER", "FROM", "TO", "SUBJECT", "DATE", "PRIVATE").c_str());
    msgbase::Message message;
    msgbase::Status status = msgbase::First(base, 1, 1, &message);
    // Each search continues from the number of the message just printed, so message must stay
    // untouched between Print and Next. Any status but Ok ends the loop.
    for (; status == msgbase::Status::Ok;
         status = msgbase::Next(base, message.number, 1, &message)) {
        Print(message);
        for (const std::string &skipped : base.skipped) command::Complain("messages", skipped);
    }
    // The loop body does not run for the search that ended the loop, so what that last search
    // passed over is named here. This also covers an area where First already finds nothing to
    // show.
    for (const std::string &skipped : base.skipped) command::Complain("messages", skipped);
    // Only Error makes the command fail; another status is taken as the end of the list. Rows
    // printed before the error stay on standard output. Messages passed over do not change the
    // exit status.
    if (status == msgbase::Status::Error) {
        command::Complain("messages", base.error);
        return command::kExitFailed;
    }
    return command::kExitDone;
}

}  // namespace cli
