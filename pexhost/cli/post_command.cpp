// post_command.cpp - `pexhost post`: a message written into an area from the shell, as a
// caller's post is written (mail/posting.h): local, of the area's kind, with the system's address
// and, for echomail, the tear and origin lines. The text comes from a file or standard input.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>

#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/ftn/scan.h"
#include "pexhost/mail/posting.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost post [--system DIR] --area N --from NAME --to NAME --subject TEXT\n"
    "                    [--private] [--to-address ZONE:NET/NODE[.POINT]] [--text-file FILE]\n"
    "\n"
    "Writes a message into the area numbered N. The text is read from FILE, else from\n"
    "standard input (UTF-8). A netmail area needs --to-address; netmail is always private.\n";

const std::vector<command::OptionSpec> kOptions = {
    {"--area", true},    {"--from", true},       {"--to", true},        {"--subject", true},
    {"--private", false}, {"--to-address", true}, {"--text-file", true},
};

// At most `most` bytes of the stream; more than that only says there was more.
bool ReadAtMost(std::istream &in, size_t most, std::string *text) {
    text->assign(most + 1, '\0');
    in.read(text->data(), static_cast<std::streamsize>(most + 1));
    text->resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

// The text, read no further than a text the system takes can reach in UTF-8 (four bytes a
// character), so that a huge one costs no memory.
bool ReadText(const command::CommandLine &line, size_t most, std::string *text) {
    if (line.Has("--text-file")) {
        std::ifstream in(line.Value("--text-file"), std::ios::binary);
        return in && ReadAtMost(in, most, text);
    }
    return ReadAtMost(std::cin, most, text);
}

}  // namespace

int PostCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, kOptions, &line, &error))
        return command::UsageError("post", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    for (const char *required : {"--area", "--from", "--to", "--subject"}) {
        if (line.Value(required).empty()) {
            return command::UsageError("post", std::string(required) + " is needed", kUsage);
        }
    }
    // A header field holding a control byte (an escape sequence, say) would act on the
    // terminal of every caller who lists the area.
    for (const char *field : {"--from", "--to", "--subject"}) {
        if (command::HoldsControlByte(line.Value(field))) {
            command::Complain("post", std::string(field) + " must not hold control characters");
            return command::kExitFailed;
        }
    }
    long number = 0;
    if (!command::ParseNumber(line.Value("--area"), 1, 65535, &number) || !line.operands.empty()) {
        return command::UsageError("post", "--area needs one area number, and nothing else follows",
                          kUsage);
    }
    const std::optional<config::System> system = command::LoadSystemFor("post", line.system);
    if (!system) return command::kExitUsage;
    const config::Area *area = config::FindArea(*system, static_cast<int>(number));
    if (area == nullptr) {
        command::Complain("post", "the system has no area " + line.Value("--area"));
        return command::kExitFailed;
    }
    mail::LocalPost post;
    post.from = codepage::Utf8ToCp437(line.Value("--from"));
    post.to = codepage::Utf8ToCp437(line.Value("--to"));
    post.subject = codepage::Utf8ToCp437(line.Value("--subject"));
    post.is_private = line.Has("--private");
    if (area->kind == config::AreaKind::Netmail &&
        !msgbase::ParseAddress(line.Value("--to-address"), &post.dest)) {
        command::Complain("post", "a netmail needs --to-address ZONE:NET/NODE[.POINT]");
        return command::kExitUsage;
    }
    std::string text;
    const size_t most_utf8 = 4 * static_cast<size_t>(system->post_limit);
    const std::string source =
        line.Has("--text-file") ? line.Value("--text-file") : "standard input";
    if (!ReadText(line, most_utf8, &text)) {
        command::Complain("post", "the text cannot be read from " + source);
        return command::kExitFailed;
    }
    const bool cut_short = text.size() > most_utf8;
    post.text = codepage::Utf8ToCp437(text);
    if (cut_short) {
        error = "The text of " + source + " is longer than the " +
                std::to_string(system->post_limit) + " bytes this system takes.";
    }
    if (cut_short || !mail::PostFits(*system, post.text.size(), &error)) {
        command::Complain("post", error + " Nothing was posted (post_limit in system.ini).");
        return command::kExitFailed;
    }
    post.date_written = msgbase::JamTime(static_cast<int64_t>(std::time(nullptr)));
    uint32_t posted = 0;
    if (!mail::AppendToArea(*system, *area, mail::LocalMessage(*system, *area, post), &posted,
                            &error)) {
        command::Complain("post", error);
        return command::kExitFailed;
    }
    std::printf("message %u posted in area %d (%s)\n", posted, area->number,
                codepage::Cp437ToUtf8(area->name).c_str());
    ftn::ScanAfterPost(*system, *area);
    return command::kExitDone;
}

}  // namespace cli
