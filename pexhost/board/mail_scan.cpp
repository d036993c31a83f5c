// mail_scan.cpp - the personal mail scan at login: the areas with new mail to the caller.
#include "pexhost/board/board.h"
#include "pexhost/mail/area_list.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/services/editors.h"

namespace board {
namespace {

// Tells a caller in which areas new messages are addressed to him. ShowMailScan gathers his areas
// with the personal counts, reports the problems met on the way and keeps the areas with a count
// above 0. MailScanText makes the sentence from names and counts alone, without a host, and Send
// puts it out in the scan's colour and then goes back to the default one.
constexpr int kScanAttribute = 0x0B;

std::string Messages(uint32_t count) {
    return std::to_string(count) + " new message" + (count == 1 ? "" : "s");
}

void Send(services::Host &host, const std::string &text) {
    std::string out;
    terminal::SetColor(host.session->output, kScanAttribute, out);
    terminal::PrintText(host.session->output, text, out);
    terminal::SetColor(host.session->output, terminal::kDefaultAttribute, out);
    session::Send(*host.session, out);
}

}  // namespace

std::string MailScanText(const std::vector<PersonalArea> &areas) {
    uint32_t total = 0;
    for (const PersonalArea &area : areas) total += area.count;
    // An empty list and a list of zero counts both end here, so the joining below has at least one
    // area.
    if (total == 0) return "You have no new messages addressed to you.\n";
    std::string where;
    for (size_t i = 0; i < areas.size(); ++i) {
        // Three areas read "A (2), B (1) and C (4)"; a single one stands without its count, which
        // the total already gives.
        if (i > 0) where += i + 1 == areas.size() ? " and " : ", ";
        where += areas[i].name;
        if (areas.size() > 1) where += " (" + std::to_string(areas[i].count) + ")";
    }
    std::string line = "You have ";
    line += Messages(total);
    line += " addressed to you in ";
    line += where;
    line += '.';
    std::string text = terminal::WrapWords(line);
    text += '\n';
    return text;
}

void ShowMailScan(services::Host &host) {
    const mail::AreaList list =
        mail::GatherAreas(*host.system, host.user, msgbase::Counting::PersonalOnly);
    for (const mail::BaseProblem &problem : list.problems)
        services::ReportBaseProblem(host, *problem.area, problem.text);
    std::vector<PersonalArea> areas;
    for (const mail::AreaGroup &group : list.groups)
        for (const mail::AreaLine &line : group.areas)
            if (line.tally.personal > 0) areas.push_back({line.area->name, line.tally.personal});
    std::string text = "\n";
    text += MailScanText(areas);
    Send(host, text);
    // The screen after the scan clears it: the line stays until the caller has read it, with
    // mail and without.
    services::WaitEnter(host);
}

}  // namespace board
