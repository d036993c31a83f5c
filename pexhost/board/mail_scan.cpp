// mail_scan.cpp - the personal mail scan at login: the areas with new mail to the caller.
#include <sstream>

#include "pexhost/mail/area_list.h"
#include "pexhost/board/board.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/services/editors.h"

namespace board {
namespace {

constexpr size_t kLineWidth = 79;
constexpr int kScanAttribute = 0x0B;

std::string Messages(uint32_t count) {
    return std::to_string(count) + " new message" + (count == 1 ? "" : "s");
}

// Words cut into lines of at most kLineWidth columns.
std::string Wrap(const std::string &text) {
    std::istringstream words(text);
    std::string out, line, word;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += line + "\n";
    return out;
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
    if (total == 0) return "You have no new messages addressed to you.\n";
    std::string where;
    for (size_t i = 0; i < areas.size(); ++i) {
        if (i > 0) where += i + 1 == areas.size() ? " and " : ", ";
        where += areas[i].name;
        if (areas.size() > 1) where += " (" + std::to_string(areas[i].count) + ")";
    }
    return Wrap("You have " + Messages(total) + " addressed to you in " + where + ".");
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
    Send(host, "\n" + MailScanText(areas));
    if (list.personal > 0) services::WaitEnter(host);
}

}  // namespace board
