// offline_mail.cpp - __RUNQWK, the caller's offline mail: a packet of his new mail to download
// (qwk/packet.h), his reply packet to upload (qwk/import.h), the areas his packets hold.
//
// The screen says how many of his areas his packets hold and how much new mail waits there,
// and takes D (download), U (upload), A (areas) and Q (back). A download packs his new mail in
// a work folder of the node, sends it as every download goes (menu/transfer.h; a web caller's
// page must fetch it whole), and only once it reached him moves his lastread past what it
// holds; a transfer that failed or that he gave up moves nothing. An upload takes the file into
// the node's upload folder, imports it as him and tells him what was posted where; the
// areas posted in are told to the plug-in services and to the network's scan. Every outcome is
// logged.
#include <algorithm>

#include "pexhost/actions/actions.h"
#include "pexhost/config/user_db.h"
#include "pexhost/ftn/scan.h"
#include "pexhost/mail/area_list.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/menu/transfer.h"
#include "pexhost/qwk/import.h"
#include "pexhost/qwk/packet.h"
#include "pexhost/qwk/qwk_format.h"
#include "pexhost/qwk/work_folder.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/services/editors.h"

namespace actions {
namespace {

constexpr int kKeyAttribute = 0x0E;  // yellow, as the caller's menu has its keys
constexpr int kTextAttribute = 0x07;

// "1 message", "2 messages".
std::string Counted(uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct Choice {
    char key;
    std::string text;
};

// New messages waiting in the areas the caller's packets hold.
uint64_t Waiting(services::Host &host, const std::vector<qwk::OfferedArea> &areas) {
    const mail::AreaList list = mail::GatherAreas(*host.system, host.user, msgbase::Counting::All);
    uint64_t waiting = 0;
    for (const mail::AreaGroup &group : list.groups) {
        for (const mail::AreaLine &line : group.areas) {
            const bool packed = std::any_of(areas.begin(), areas.end(), [&](const auto &offered) {
                return offered.area == line.area && offered.packed;
            });
            if (packed) waiting += line.tally.fresh;
        }
    }
    return waiting;
}

std::string Summary(services::Host &host, const std::vector<qwk::OfferedArea> &areas) {
    const auto packed = std::count_if(areas.begin(), areas.end(),
                                      [](const qwk::OfferedArea &offered) { return offered.packed; });
    const uint64_t waiting = Waiting(host, areas);
    return "  Your packets hold " + std::to_string(packed) + " of the " +
           Counted(areas.size(), "area", "areas") + " you may read.\n  " +
           Counted(waiting, "new message waits", "new messages wait") + " there.\n\n";
}

void Draw(services::Host &host, const std::string &summary, const std::vector<Choice> &choices) {
    terminal::OutputState &state = host.session->output;
    std::string out = menu::ScreenFrame(state, host.system->name, "Offline mail");
    terminal::PrintText(state, summary, out);
    for (const Choice &choice : choices) {
        terminal::PrintText(state, "    ", out);
        terminal::SetColor(state, kKeyAttribute, out);
        terminal::PrintText(state, std::string(1, choice.key), out);
        terminal::SetColor(state, kTextAttribute, out);
        terminal::PrintText(state, "  " + choice.text + "\n", out);
    }
    terminal::PrintText(state, "\n  Your choice: ", out);
    session::Send(*host.session, out);
}

// Packs the caller's new mail and sends it; his lastread moves once it reached him.
void Download(services::Host &host, config::UserDb &db) {
    const config::System &system = *host.system;
    std::vector<qwk::OfferedArea> areas;
    std::string error;
    qwk::WorkFolder work(menu::NodeFolder(host));
    qwk::Packet packet;
    menu::Tell(host, "\n\nPacking your new mail ...\n");
    if (!qwk::CallersAreas(system, host.user, db, &areas, &error) || !work.ok() ||
        !qwk::PackNewMail(system, host.user, areas, work.path(),
                          host.session->backend->Seconds(), &packet, &error)) {
        if (error.empty()) error = work.error();
        menu::Tell(host, "Your packet cannot be made now.\n");
        services::LogLine(host, 0, "Offline mail packet not made: " + error);
        menu::WaitEnter(host);
        return;
    }
    for (const std::string &problem : packet.problems) {
        services::LogLine(host, 0, "Offline mail packet: " + problem);
    }
    if (packet.messages == 0) {
        menu::Tell(host, "There is no new mail in the areas your packets hold.\n");
        menu::WaitEnter(host);
        return;
    }
    menu::Tell(host, Counted(packet.messages, "new message", "new messages") + " from " +
                         Counted(packet.areas.size(), "area", "areas") + " packed (" +
                         std::to_string(packet.bytes) + " bytes)" +
                         (packet.cut ? "; more waits for your next packet" : "") + ".\n");
    const std::string what = "offline mail packet " + packet.file.filename().string();
    if (!menu::SendToCaller(host, what, packet.file, true)) {
        if (host.session->end_requested) return;
        menu::Tell(host, "The packet did not reach you; your new mail stays new.\n");
        menu::WaitEnter(host);
        return;
    }
    std::vector<std::string> problems;
    qwk::MarkPacketTaken(host.user, packet, &problems);
    for (const qwk::PackedArea &packed : packet.areas) services::BaseChanged(*packed.area);
    for (const std::string &problem : problems) {
        services::LogLine(host, 0, "Offline mail packet: lastread not kept: " + problem);
    }
    services::LogLine(host, 0, "Offline mail packet taken: " + std::to_string(packet.messages) +
                                   " messages from " + std::to_string(packet.areas.size()) +
                                   " areas");
    if (host.session->end_requested) return;
    menu::Tell(host, "Your new mail now counts as read up to what the packet holds.\n");
    menu::WaitEnter(host);
}

// Receives the caller's reply packet and posts it as him.
void Upload(services::Host &host, config::UserDb &db) {
    const std::optional<std::filesystem::path> file = menu::ReceiveFromCaller(host, "reply packet");
    if (!file) {
        menu::WaitEnter(host);
        return;
    }
    qwk::WorkFolder work(menu::NodeFolder(host));
    qwk::ImportOutcome outcome;
    std::string error;
    const bool imported =
        work.ok() && qwk::ImportReplyPacket(*host.system, host.user, db, *file, work.path(),
                                            host.session->backend->Seconds(), &outcome, &error);
    menu::ClearUploads(host);
    for (const qwk::ImportOutcome::Posted &posted : outcome.areas) {
        services::BaseChanged(*posted.area);
        ftn::ScanAfterPost(*host.system, *posted.area);
        for (uint32_t number : posted.numbers) {
            services::LogLine(host, 0, "Posted message " + std::to_string(number) + " in area " +
                                           std::to_string(posted.area->number) +
                                           " from a reply packet");
        }
    }
    for (const std::string &problem : outcome.problems) {
        services::LogLine(host, 0, "Reply packet: " + problem);
    }
    const std::string summary = qwk::ImportSummary(outcome);
    if (!imported) {
        if (error.empty()) error = work.error();
        menu::Tell(host, "\nThe reply packet was not taken: " + error + ".\n" +
                             (outcome.posted > 0 ? summary : "Nothing was posted.") + "\n");
        services::LogLine(host, 0, "Reply packet refused: " + error);
    } else {
        menu::Tell(host, "\n" + summary + "\n");
        services::LogLine(host, 0, "Reply packet imported: " + summary);
    }
    menu::WaitEnter(host);
}

}  // namespace

void OfflineMail(services::Host &host, const std::vector<std::string> &) {
    const config::System &system = *host.system;
    std::string error;
    std::shared_ptr<config::UserDb> db = config::UserDb::Open(system, &error);
    if (system.qwk.bbs_id.empty() || db == nullptr) {
        session::Send(*host.session, menu::ScreenFrame(host.session->output, system.name,
                                                       "Offline mail"));
        menu::Tell(host, "  Offline mail is not to be had on this board now.\n\n");
        services::LogLine(host, 0, system.qwk.bbs_id.empty()
                                       ? "Offline mail asked for: [qwk] bbs_id is not set"
                                       : "Offline mail asked for: " + error);
        menu::WaitEnter(host);
        return;
    }
    const std::string id = system.qwk.bbs_id;
    const std::vector<Choice> choices = {
        {'D', "Download a packet of your new mail (" + id + qwk::kPacketEnd + ")"},
        {'U', "Upload your reply packet (" + id + qwk::kReplyPacketEnd + ")"},
        {'A', "Choose the areas your packets hold"},
        {'Q', "Back"},
    };
    while (!host.session->end_requested) {
        std::vector<qwk::OfferedArea> areas;
        if (!qwk::CallersAreas(system, host.user, *db, &areas, &error)) {
            services::LogLine(host, 0, "Offline mail: " + error);
            return;
        }
        Draw(host, Summary(host, areas), choices);
        const int key = services::WaitKeys(host, "DUAQ");
        if (key == 0 || key == 'Q') return;
        menu::Tell(host, std::string(1, static_cast<char>(key)));
        if (key == 'D') Download(host, *db);
        if (key == 'U') Upload(host, *db);
        if (key == 'A') ChooseAreas(host, *db);
    }
}

}  // namespace actions
