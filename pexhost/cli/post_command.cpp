// post_command.cpp - `pexhost post`: a message written into an area from the shell, as a
// caller's post is written (area_post.h): local, of the area's kind, with the system's address
// and, for echomail, the tear and origin lines. The text comes from a file or standard input.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>

#include "pexhost/cli/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/services/area_post.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost post [--system DIR] --area N --from NAME --to NAME --subject TEXT\n"
    "                    [--private] [--to-address ZONE:NET/NODE[.POINT]] [--text-file FILE]\n"
    "\n"
    "Writes a message into the area numbered N. The text is read from FILE, else from\n"
    "standard input (UTF-8). A netmail area needs --to-address; netmail is always private.\n";

const std::vector<OptionSpec> kOptions = {
    {"--area", true},    {"--from", true},       {"--to", true},        {"--subject", true},
    {"--private", false}, {"--to-address", true}, {"--text-file", true},
};

bool ReadText(const CommandLine &line, std::string *text) {
    if (line.Has("--text-file")) {
        std::ifstream in(line.Value("--text-file"), std::ios::binary);
        if (!in) return false;
        text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }
    text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
}

}  // namespace

int PostCommand(const std::vector<std::string> &words) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(words, kOptions, &line, &error)) return UsageError("post", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    for (const char *required : {"--area", "--from", "--to", "--subject"}) {
        if (line.Value(required).empty()) {
            return UsageError("post", std::string(required) + " is needed", kUsage);
        }
    }
    // A header field holding a control byte (an escape sequence, say) would act on the
    // terminal of every caller who lists the area.
    for (const char *field : {"--from", "--to", "--subject"}) {
        if (HoldsControlByte(line.Value(field))) {
            Complain("post", std::string(field) + " must not hold control characters");
            return kExitFailed;
        }
    }
    long number = 0;
    if (!ParseNumber(line.Value("--area"), 1, 65535, &number) || !line.operands.empty()) {
        return UsageError("post", "--area needs one area number, and nothing else follows",
                          kUsage);
    }
    const std::optional<config::System> system = LoadSystemFor("post", line.system);
    if (!system) return kExitUsage;
    const config::Area *area = services::FindArea(*system, static_cast<int>(number));
    if (area == nullptr) {
        Complain("post", "the system has no area " + line.Value("--area"));
        return kExitFailed;
    }
    services::LocalPost post;
    post.from = codepage::Utf8ToCp437(line.Value("--from"));
    post.to = codepage::Utf8ToCp437(line.Value("--to"));
    post.subject = codepage::Utf8ToCp437(line.Value("--subject"));
    post.is_private = line.Has("--private");
    if (area->kind == config::AreaKind::Netmail &&
        !msgbase::ParseAddress(line.Value("--to-address"), &post.dest)) {
        Complain("post", "a netmail needs --to-address ZONE:NET/NODE[.POINT]");
        return kExitUsage;
    }
    std::string text;
    if (!ReadText(line, &text)) {
        const std::string source =
            line.Has("--text-file") ? line.Value("--text-file") : "standard input";
        Complain("post", "the text cannot be read from " + source);
        return kExitFailed;
    }
    post.text = codepage::Utf8ToCp437(text);
    post.date_written = services::JamLocalTime(static_cast<int64_t>(std::time(nullptr)));
    uint32_t posted = 0;
    if (!services::AppendToArea(*area, services::LocalMessage(*system, *area, post), &posted,
                                &error)) {
        Complain("post", error);
        return kExitFailed;
    }
    std::printf("message %u posted in area %d (%s)\n", posted, area->number,
                codepage::Cp437ToUtf8(area->name).c_str());
    return kExitDone;
}

}  // namespace cli
