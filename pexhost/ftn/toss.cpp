// toss.cpp - packets into the board's bases (toss.h): the packet's checks, each message to its
// base with the journal around it, duplicates and replies by the history, the packet removed
// once everything of it is on the disk.
#include "pexhost/common/text.h"
#include "pexhost/ftn/toss.h"

#include <algorithm>
#include <system_error>

#include "pexhost/ftn/toss_run.h"
#include "pexhost/mail/posting.h"
#include "pexhost/services/area_bases.h"

namespace ftn {

using namespace detail;

namespace {

namespace fs = std::filesystem;

constexpr const char *kHistoryFile = "history";
constexpr const char *kJournalFile = "toss-journal";

enum class Outcome { Done, SetAside, Failed };

// The area's base, open for writing (created when the area has none yet); nullptr after a log
// line saying why not.
msgbase::Base *BaseOf(TossRun &run, const config::Area &area) {
    auto found = run.bases.find(area.number);
    if (found != run.bases.end()) return found->second.get();
    std::string error;
    auto base = std::make_unique<msgbase::Base>();
    if (!mail::CreateAreaBase(area, &error) ||
        msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, base.get()) !=
            msgbase::Status::Ok) {
        run.log.Line("area " + std::to_string(area.number) + ": " +
                     (error.empty() ? base->error : error));
        return nullptr;
    }
    return run.bases.emplace(area.number, std::move(base)).first->second.get();
}

// The next number the base gives out, as last seen (a lower bound: others may have appended).
uint32_t NextNumber(const msgbase::Base &base) {
    return static_cast<uint32_t>(base.info.base_msg_num + base.records);
}

// Whether the message a stopped toss was writing got into its base: one from the journal's
// number on with the same key.
bool AlreadyIn(TossRun &run, const Prepared &p, uint32_t *number) {
    const config::Area *area =
        config::FindArea(run.system, static_cast<int>(run.journal.record.pending_area));
    if (area == nullptr) return false;
    msgbase::Base base;
    if (msgbase::Open(area->jam_base.string(), msgbase::Mode::Read, &base) != msgbase::Status::Ok)
        return false;
    msgbase::Message m;
    for (msgbase::Status s = msgbase::First(base, run.journal.record.pending_from, 1, &m);
         s == msgbase::Status::Ok; s = msgbase::Next(base, m.number, 1, &m)) {
        if (StoredKey(base, m, p.scope) == p.key) {
            *number = m.number;
            return true;
        }
    }
    return false;
}

// Mends the base a stopped toss was writing into when the stop left it refusing appends (a
// header without its index record, a repair not finished) or its counters behind (ActiveMsgs):
// the repair keeps the message whole if it got in whole, and AlreadyIn then finds it. False
// after a log line.
bool MendPendingBase(TossRun &run) {
    const config::Area *area =
        config::FindArea(run.system, static_cast<int>(run.journal.record.pending_area));
    if (area == nullptr) return true;
    const msgbase::CheckReport report = msgbase::Check(area->jam_base.string());
    const bool mend = std::any_of(report.entries.begin(), report.entries.end(), [](const auto &e) {
        return e.finding == msgbase::Finding::Unindexed ||
               e.finding == msgbase::Finding::RepairPending ||
               e.finding == msgbase::Finding::ActiveMsgs;
    });
    if (!mend) return true;
    run.bases.erase(area->number);
    msgbase::RepairReport repaired;
    std::string error;
    if (msgbase::Repair(area->jam_base.string(), &repaired, &error) != msgbase::Status::Ok) {
        run.log.Line("area " + std::to_string(area->number) + ": cannot be mended after the toss "
                     "that stopped: " + error);
        return false;
    }
    run.log.Line("area " + std::to_string(area->number) + ": mended after the toss that stopped "
                 "while writing into it");
    return true;
}

// The area the message goes to after the duplicate check: its own, bad mail or duplicates.
const config::Area *Destination(TossRun &run, const Prepared &p, bool *duplicate) {
    uint32_t seen = 0;
    *duplicate = Seen(run.history, p.key, &seen);
    if (*duplicate) return config::FindArea(run.system, run.settings.dupe_area);
    if (!p.bad.empty()) return config::FindArea(run.system, run.settings.bad_area);
    return p.area;
}

// Links a reply to the message its REPLY names, when the history knows it in the same base.
void LinkReply(TossRun &run, msgbase::Base &base, Prepared *p) {
    uint32_t parent = 0;
    if (p->message.replyid.empty() || !Seen(run.history, MsgIdKey(p->scope, p->message.replyid),
                                            &parent) || parent == 0)
        return;
    msgbase::Message m;
    if (msgbase::Read(base, parent, &m) == msgbase::Status::Ok && m.msgid == p->message.replyid)
        p->message.reply_to = parent;
}

// Appends one message under the journal; false after a log line (the toss stops there).
bool Store(TossRun &run, const std::string &where, Prepared &p) {
    bool duplicate = false;
    const config::Area *area = Destination(run, p, &duplicate);
    msgbase::Base *base = area == nullptr ? nullptr : BaseOf(run, *area);
    if (base == nullptr) return false;
    if (!duplicate && p.bad.empty()) LinkReply(run, *base, &p);
    std::string error;
    run.journal.record.pending_area = static_cast<uint32_t>(area->number);
    run.journal.record.pending_from = NextNumber(*base);
    if (!WriteJournal(run.journal, &error)) {
        run.log.Line(error);
        return false;
    }
    uint32_t number = 0;
    if (msgbase::Append(*base, p.message, &number) != msgbase::Status::Ok) {
        run.log.Line(where + ": cannot be written into area " + std::to_string(area->number) +
                     ": " + base->error);
        return false;
    }
    if (!duplicate && !Remember(run.history, p.key, number, &error)) {
        run.log.Line(error);
        return false;
    }
    run.result.areas.insert(area->number);
    if (duplicate) {
        ++run.result.duplicates;
        run.log.Line(where + ": a duplicate (" +
                     (p.message.msgid.empty() ? "its text" : "MSGID " + p.message.msgid) +
                     "), into area " + std::to_string(area->number));
    } else if (!p.bad.empty()) {
        ++run.result.bad;
        run.log.Line(where + ": " + p.bad + "; into the bad mail area " +
                     std::to_string(area->number));
    } else {
        ++run.result.messages;
    }
    return true;
}

// One message of the packet: found in (a stopped toss wrote it) or stored; false after a log
// line when it cannot be.
bool TossMessage(TossRun &run, const Uplink &uplink, const PacketInfo &info,
                 const PackedText &packed, const std::string &where) {
    Prepared p;
    Prepare(run, uplink, info, packed, &p);
    uint32_t number = 0;
    std::string error;
    if (run.journal.record.pending_area != 0 && AlreadyIn(run, p, &number)) {
        const bool kept =
            static_cast<int>(run.journal.record.pending_area) == run.settings.dupe_area ||
            Remember(run.history, p.key, number, &error);
        if (!kept) {
            run.log.Line(error);
            return false;
        }
        run.log.Line(where + ": in its base already (message " + std::to_string(number) + ")");
        ++run.result.messages;
    } else if (!Store(run, where, p)) {
        return false;
    }
    run.journal.record.done += 1;
    run.journal.record.pending_area = 0;
    run.journal.record.pending_from = 0;
    if (!WriteJournal(run.journal, &error)) {
        run.log.Line(error);
        return false;
    }
    return true;
}

// Why a packet's header keeps it from being tossed; empty when it may be.
std::string Refusal(const Settings &settings, const PacketInfo &info, const Uplink **uplink) {
    *uplink = UplinkOf(settings, info.orig);
    const std::string from = msgbase::FormatAddress(info.orig);
    if (*uplink == nullptr) return "a packet from " + from + ", which is no uplink of this board";
    if (!common::EqualNoCase(info.password, (*uplink)->password))
        return "a packet from " + from + " with a wrong password";
    if (!IsOurs(settings, info.dest))
        return "a packet for " + msgbase::FormatAddress(info.dest) + ", not for this board";
    return {};
}

// Writes the bases and the history through to the disk; false after a log line.
bool SyncAll(TossRun &run) {
    for (auto &[number, base] : run.bases) {
        if (msgbase::Sync(*base) != msgbase::Status::Ok) {
            run.log.Line("area " + std::to_string(number) + ": " + base->error);
            return false;
        }
    }
    std::string error;
    if (!SyncHistory(run.history, &error)) {
        run.log.Line(error);
        return false;
    }
    return true;
}

Outcome TossPacket(TossRun &run, const fs::path &file) {
    const std::string name = file.filename().string();
    uint64_t size = 0;
    uint8_t hash[16];
    std::string error;
    if (!PacketIdentity(file, &size, hash, &error)) {
        run.log.Line(name + ": " + error);
        return Outcome::Failed;
    }
    const bool resumed = Resume(run.journal, size, hash);
    PacketReader reader;
    PacketInfo info;
    if (!OpenPacket(file, &reader, &info, &error)) {
        SetAside(run, file, error);
        return Outcome::SetAside;
    }
    // Type 2 packets of older writers leave the zones 0: they are the board's own zone.
    for (msgbase::Address *address : {&info.orig, &info.dest})
        if (address->zone == 0) address->zone = run.settings.akas.front().zone;
    const Uplink *uplink = nullptr;
    const std::string refusal = Refusal(run.settings, info, &uplink);
    if (!refusal.empty()) {
        SetAside(run, file, refusal);
        return Outcome::SetAside;
    }
    run.log.Line(name + ": packet from " + msgbase::FormatAddress(info.orig) +
                 (resumed ? ", tossed on from message " +
                                std::to_string(run.journal.record.done + 1)
                          : ""));
    if (resumed && run.journal.record.pending_area != 0 && !MendPendingBase(run))
        return Outcome::Failed;
    PackedText packed;
    std::string why;
    NextMessage next = NextMessage::End;
    for (uint32_t index = 0; (next = ReadMessage(reader, &packed, &why)) == NextMessage::Message;
         ++index) {
        if (index < run.journal.record.done) continue;
        if (!TossMessage(run, *uplink, info, packed,
                         name + ": message " + std::to_string(index + 1)))
            return Outcome::Failed;
    }
    if (!SyncAll(run)) return Outcome::Failed;
    if (next == NextMessage::Broken) {
        SetAside(run, file, why + " (the messages before it are tossed)");
    } else {
        std::error_code failure;
        fs::remove(file, failure);
        if (failure) {
            run.log.Line(name + ": tossed, but cannot be removed: " + failure.message());
            return Outcome::Failed;
        }
    }
    if (!ClearJournal(run.journal, &error)) {
        run.log.Line(error);
        return Outcome::Failed;
    }
    return next == NextMessage::Broken ? Outcome::SetAside : Outcome::Done;
}

// The packets to toss: those given and those their bundles hold, else the inbound's.
std::vector<fs::path> Packets(TossRun &run, const std::vector<fs::path> &files) {
    std::vector<fs::path> packets, bundles;
    if (files.empty()) {
        InboundFiles(run.settings, &packets, &bundles);
    } else {
        for (const fs::path &file : files) (IsBundle(file) ? bundles : packets).push_back(file);
    }
    for (const fs::path &bundle : bundles) UnpackBundle(run, bundle, &packets);
    // A bundle unpacked again after a stop gives the packets the inbound holds already.
    std::vector<fs::path> once;
    for (const fs::path &packet : packets)
        if (std::find(once.begin(), once.end(), packet) == once.end()) once.push_back(packet);
    return once;
}

// Why the toss cannot run at all; empty when it can.
std::string Unready(const config::System &system, const Settings &settings) {
    if (config::FindArea(system, settings.bad_area) == nullptr)
        return "[ftn] names no bad_area: the area for mail of unknown tags";
    if (config::FindArea(system, settings.dupe_area) == nullptr)
        return "[ftn] names no dupe_area: the area for duplicates";
    return {};
}

} // namespace

void Toss(const config::System &system, const Settings &settings, const Log &log,
          const std::vector<fs::path> &files, TossResult *result) {
    *result = TossResult{};
    TossRun run{system, settings, log, *result, {}, {}, {}};
    std::string error = Unready(system, settings);
    if (error.empty())
        OpenHistory(settings.work / kHistoryFile, static_cast<uint32_t>(settings.dupe_history),
                    &run.history, &error);
    if (error.empty()) OpenJournal(settings.work / kJournalFile, &run.journal, &error);
    if (!error.empty()) {
        log.Line("toss: " + error);
        result->failed = true;
        return;
    }
    for (const fs::path &packet : Packets(run, files)) {
        switch (TossPacket(run, packet)) {
        case Outcome::Done: ++result->packets; break;
        case Outcome::SetAside: break;
        case Outcome::Failed: result->failed = true; break;
        }
        if (result->failed) break;
    }
    for (const int area : result->areas)
        if (const config::Area *a = config::FindArea(system, area)) services::BaseChanged(*a);
}

std::string TossSummary(const TossResult &r) {
    const auto count = [](int n, const char *one, const char *more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
    };
    std::string text = count(r.packets, "packet", "packets") + " tossed, " +
                       count(r.messages + r.duplicates + r.bad, "message", "messages") + ": " +
                       std::to_string(r.messages) + " into their areas, " +
                       count(r.duplicates, "duplicate", "duplicates") + ", " +
                       std::to_string(r.bad) + " bad mail";
    if (r.set_aside > 0) text += "; " + count(r.set_aside, "file", "files") + " set aside";
    if (r.failed) text += "; stopped by an error (what is left stays for the next toss)";
    return text;
}

} // namespace ftn
