// scan.cpp - local echomail and netmail out to the network (scan.h): the walk from the marks,
// each message's packed copy for its next hops, the packets placed in the outbound, the
// messages marked SENT.
#include "pexhost/common/local_time.h"
#include "pexhost/ftn/scan.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "pexhost/archive/archive.h"
#include "pexhost/ftn/history.h"
#include "pexhost/ftn/message.h"
#include "pexhost/ftn/outbound.h"
#include "pexhost/ftn/packet.h"
#include "pexhost/mail/posting.h"
#include "pexhost/services/area_bases.h"

namespace ftn {

namespace {

namespace fs = std::filesystem;

// Both files live in the work directory. The marks file holds how far earlier scans got in each
// base, the history the keys of messages sent. A lost marks file costs a longer walk, since
// messages already SENT are passed over by their attribute.
constexpr const char *kMarksFile = "scan-marks";
constexpr const char *kHistoryFile = "history";
// SendEcho uses this word and the next for their lengths alone: 9 characters here, and 7 for the
// PATH word, whose first character is the control byte 1.
constexpr const char *kSeenByWord = "SEEN-BY: ";
constexpr const char *kPathWord = "\x01PATH: ";
// HopFor gives up on a next hop after this many packet names, so a directory that cannot be
// written ends in a log line and not in an endless loop.
constexpr int kNamesTried = 1000;

// JAM attribute bits a netmail's packed copy carries as well.
constexpr std::pair<uint32_t, uint16_t> kNetmailBits[] = {
    {jam::kPrivate, kPrivate},          {jam::kCrash, kCrash},
    {jam::kHold, kHold},                {jam::kFileRequest, kFileRequest},
    {jam::kReceiptReq, kReturnReceiptRequest},
};

// The packet of this scan for one next hop.
struct Hop {
    msgbase::Address address;
    // Also decides the packet's password: HopFor takes the uplink's, or an empty one when this is
    // nullptr.
    const Uplink *uplink = nullptr; // nullptr: the destination itself
    Flavour flavour = Flavour::Normal;
    bool echomail = false;
    // The stem is the node's place in the outbound, from which its busy flag, flow file and bundle
    // name are made. The packet grows in temp, in the stem's directory, until Place renames it or
    // zips it.
    fs::path stem, temp;
    std::string name; // the packet's name without extension
    PacketWriter writer;
    // Set by Finish before it looks at the first Outgoing, which needs the outcome of all its
    // hops.
    bool placed = false;
};

// One message written into hops' packets, marked SENT once all of them are placed.
struct Outgoing {
    int area = 0;
    uint32_t number = 0;
    // Worked out by SendMessage while the base is open for reading. MarkSent leaves the history
    // alone when it is 0.
    uint64_t key = 0;
    // Indices into ScanRun::hops, which stay right because hops are added at the end and not
    // removed during a scan. An echomail may have kNoHop among them, which keeps it from being
    // marked SENT.
    std::vector<size_t> hops;
};

// Where the last scan left an area's base: its creation date (a new base starts again) and the
// highest number up to which no local message waits.
struct Mark {
    // The pair belongs together: done means nothing for a base with another creation date, and
    // ScanArea then starts again from 0.
    uint32_t created = 0, done = 0;
};

// The state of one scan, handed to each step. ScanArea fills hops, outgoing and the two maps by
// area; Finish turns them into placed packets, SENT marks and new scan marks. Scan initialises it
// by position, so a field added or moved here must be added or moved there too.
struct ScanRun {
    const config::System &system;
    const Settings &settings;
    const Log &log;
    ScanResult &result;
    History history;
    // Held by pointer, so that a growing vector does not move a Hop whose packet is being written.
    std::vector<std::unique_ptr<Hop>> hops;
    std::vector<Outgoing> outgoing;
    std::map<std::string, Mark> marks;         // by base path
    std::map<int, uint32_t> lowest_waiting;    // by area: the first local message left unsent
    std::map<int, uint32_t> highest_walked;    // by area
};

// ---- marks ------------------------------------------------------------------------------

// "DONE CREATED PATH" a line.
std::map<std::string, Mark> LoadMarks(const Settings &settings) {
    std::map<std::string, Mark> marks;
    // A file that is not there reads as no lines: the map stays empty and each area is walked from
    // its start.
    std::ifstream in(settings.work / kMarksFile);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Mark mark;
        std::string path;
        // The path comes last and takes the rest of the line, so it may contain blanks: "30
        // 1704164645 /bbs/my mail/general" gives done 30 and the path "/bbs/my mail/general". A
        // line lacking one of the three parts is dropped.
        if (words >> mark.done >> mark.created && std::getline(words >> std::ws, path))
            marks[path] = mark;
    }
    return marks;
}

// Writes the marks beside the old file and then renames them over it, so that a reader does not
// meet a half-written list. Marks of areas this scan did not walk are written back as they were
// loaded.
void SaveMarks(ScanRun &run) {
    const fs::path file = run.settings.work / kMarksFile;
    fs::path temp = file;
    temp += ".new";
    {
        // The inner block closes the stream before the rename, which needs the whole text in the
        // file.
        std::ofstream out(temp, std::ios::trunc);
        for (const auto &[path, mark] : run.marks)
            out << mark.done << ' ' << mark.created << ' ' << path << '\n';
        if (!out) {
            run.log.Line(temp.string() + ": cannot be written; the next scan walks from the start");
            return;
        }
    }
    std::error_code failure;
    fs::rename(temp, file, failure);
}

// ---- hops -------------------------------------------------------------------------------

constexpr size_t kNoHop = SIZE_MAX;

// The index of the hop's packet in run.hops, started at its first message; kNoHop after a log
// line.
size_t HopFor(ScanRun &run, const msgbase::Address &to, const Uplink *uplink, Flavour flavour,
              bool echomail) {
    for (size_t i = 0; i < run.hops.size(); ++i) {
        const Hop &hop = *run.hops[i];
        // Flavour and kind are part of the match: one node's crash netmail, normal netmail and
        // echomail go into three packets, since a flow file has one flavour and only echomail is
        // bundled.
        if (hop.address.SameSystem(to) && hop.flavour == flavour && hop.echomail == echomail)
            return i;
    }
    auto hop = std::make_unique<Hop>();
    hop->address = to;
    hop->uplink = uplink;
    hop->flavour = flavour;
    hop->echomail = echomail;
    hop->stem = NodeStem(run.settings, to);
    std::error_code failure;
    fs::create_directories(hop->stem.parent_path(), failure);
    std::string error;
    // Tries new names until StartPacket leaves an open file in the writer. A name whose .pkt is
    // already in the directory is skipped, because Place would rename over it. The error is
    // cleared before each attempt, so the log line tells of the last one.
    for (int tried = 0; tried < kNamesTried && hop->writer.file == nullptr; ++tried) {
        hop->name = UniqueStem();
        hop->temp = hop->stem.parent_path() / (hop->name + ".tmp");
        if (fs::exists(hop->stem.parent_path() / (hop->name + ".pkt"), failure)) continue;
        error.clear();
        // The packet is addressed to the next hop and comes from our address in that hop's zone.
        // The sender and destination of a routed netmail stand in its packed message instead.
        StartPacket(hop->temp, OurAddressFor(run.settings, to), to,
                    uplink == nullptr ? "" : uplink->password, std::time(nullptr), &hop->writer,
                    &error);
    }
    if (hop->writer.file == nullptr) {
        run.log.Line("scan: a packet for " + msgbase::FormatAddress(to) + ": " + error);
        return kNoHop;
    }
    // The hop joins the list after its packet has been started, so a failed start leaves no entry
    // behind and the next message for that node tries again.
    run.hops.push_back(std::move(hop));
    return run.hops.size() - 1;
}

// Writes a packed message into the hop's packet; the hop's index, or kNoHop after a log line.
size_t Write(ScanRun &run, size_t hop, const PackedText &packed) {
    std::string error;
    // Lets callers pass HopFor's result straight in; its failure is already logged and comes back
    // unchanged.
    if (hop == kNoHop) return kNoHop;
    if (WriteMessage(run.hops[hop]->writer, packed, &error)) return hop;
    run.log.Line("scan: " + error);
    return kNoHop;
}

// Places the hop's packet in the outbound (a bundle or the packet, named in a flow file) under
// its busy flag; false after a log line (its messages wait).
bool Place(ScanRun &run, Hop &hop) {
    std::string error;
    const std::string to = msgbase::FormatAddress(hop.address);
    // The packet is finished before the busy flag is asked for, so the flag is not held while the
    // file is completed.
    if (!FinishPacket(hop.writer, &error)) {
        run.log.Line("scan: " + error);
        return false;
    }
    BusyFlag busy;
    std::error_code failure;
    // A false return with an empty error means that someone else holds the flag, which is ordinary
    // and gets its own wording; with a text it is a real failure. Either way the temporary packet
    // goes, and its messages are packed afresh by the next scan.
    if (!TakeBusy(hop.stem, &busy, &error)) {
        run.log.Line("scan: " + to + (error.empty() ? " is busy (a mailer's session is on); "
                                                      "its mail waits for the next scan"
                                                    : ": " + error));
        fs::remove(hop.temp, failure);
        return false;
    }
    const fs::path dir = hop.stem.parent_path();
    fs::path sent = dir / (hop.name + ".pkt");
    // Only echomail is zipped, and only with pack = zip. Inside the bundle the packet gets its
    // .pkt name, though it was written under .tmp.
    if (hop.echomail && run.settings.pack_zip) {
        sent = BundleName(hop.stem, OurAddressFor(run.settings, hop.address), hop.address,
                          std::time(nullptr));
        if (sent.empty()) error = "every bundle name of the day is taken in " + dir.string();
        else archive::WriteZip(sent, {{hop.name + ".pkt", hop.temp}}, &error);
        // The bundle holds a copy by now, or could not be made; the loose packet is of no use in
        // either case.
        fs::remove(hop.temp, failure);
    } else {
        fs::rename(hop.temp, sent, failure);
        if (failure) error = sent.string() + ": " + failure.message();
    }
    // The flow line comes after the file is in its place, so that the flow file does not name
    // something that is not there yet. An earlier error skips it.
    if (error.empty()) AddToFlow(hop.stem, hop.flavour, sent, &error);
    if (!error.empty()) {
        run.log.Line("scan: the packet for " + to + " cannot be placed: " + error);
        fs::remove(hop.temp, failure);
        return false;
    }
    run.log.Line("scan: " + std::to_string(hop.writer.messages) +
                 (hop.echomail ? " echomail" : " netmail") + " for " + to + " in " +
                 sent.lexically_relative(run.settings.outbound).string());
    return true;
}

// ---- messages ---------------------------------------------------------------------------

void Waits(ScanRun &run, const config::Area &area, uint32_t number) {
    // Counts the message and keeps the area's lowest waiting number. Calls do not come in order:
    // the walk may report 37 for lack of an address, and Finish later 31 because its node was
    // busy; the result is 31.
    ++run.result.waiting;
    uint32_t &lowest = run.lowest_waiting.try_emplace(area.number, number).first->second;
    lowest = std::min(lowest, number);
}

// The 2D address the board adds to SEEN-BY and PATH (a point adds none: its boss does).
bool OwnNetNode(const msgbase::Address &own, NetNode *out) {
    if (own.point != 0) return false;
    *out = {own.net, own.node};
    return true;
}

// Collects the data of all subfields with this id in their stored order, which matters for PATH,
// where the order is the route. SEEN-BY is sorted later.
std::vector<std::string> Values(const std::vector<msgbase::Subfield> &subfields, uint16_t id) {
    std::vector<std::string> values;
    for (const msgbase::Subfield &s : subfields)
        if (s.id == id) values.push_back(s.data);
    return values;
}

// Fills the record from a stored message. The addresses here are those of the message header,
// which for routed netmail are not the packet's; the zone has no field in it, and the cost is 0.
PackedText Packed(const msgbase::Message &m, const msgbase::Address &from,
                  const msgbase::Address &to, uint16_t attribute, std::string text) {
    PackedText p;
    p.fixed = {kMessageType, from.node, to.node, from.net, to.net, attribute, 0};
    p.date = FormatDate(m.date_written);
    p.to = m.to;
    p.from = m.from;
    p.subject = m.subject;
    p.text = std::move(text);
    return p;
}

// An echomail into the packet of each uplink of its area; false when none carries it.
bool SendEcho(ScanRun &run, const config::Area &area, const msgbase::Message &m,
              const std::vector<msgbase::Subfield> &subfields, const std::string &body,
              Outgoing *out) {
    std::vector<const Uplink *> carriers;
    for (const Uplink &u : run.settings.uplinks)
        if (Carries(u, area.echo_tag)) carriers.push_back(&u);
    // ScanArea has already asked whether any uplink carries the area, so this guards the function
    // by itself: without carriers there would be no hop to wait for.
    if (carriers.empty()) return false;
    std::vector<NetNode> seen = ParseNetNodes(Values(subfields, jam::kSeenBy));
    std::vector<NetNode> path = ParseNetNodes(Values(subfields, jam::kPath));
    NetNode own;
    if (OwnNetNode(run.settings.akas.front(), &own)) {
        seen.push_back(own);
        // The board is not written twice in a row: a path ending in 250/1 stays as it is when
        // 250/1 is our own address, while "250/1 250/9" gets another 250/1 at its end.
        if (path.empty() || path.back() != own) path.push_back(own);
    }
    // All carriers are named before the text is built, so each uplink sees from the one shared
    // text who else gets the message. Sorting then brings equal entries together, which
    // std::unique needs to drop them.
    for (const Uplink *u : carriers) seen.push_back({u->address.net, u->address.node});
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    OutText text;
    text.tag = area.echo_tag;
    text.seen_by = FormatNetNodes(seen, std::string(kSeenByWord).size());
    text.path = FormatNetNodes(path, std::string(kPathWord).size());
    const std::string joined = JoinText(text, m, subfields, body);
    for (const Uplink *u : carriers) {
        const PackedText packed =
            Packed(m, OurAddressFor(run.settings, u->address), u->address, 0, joined);
        // A packet that fails leaves kNoHop in the list and the other uplinks still get theirs
        // written. The message then counts as sent from here but is not marked SENT by Finish.
        out->hops.push_back(
            Write(run, HopFor(run, u->address, u, Flavour::Normal, true), packed));
    }
    return true;
}

// "Via 2:250/1 @20240102.030405.UTC pexhost".
std::string ViaLine(const msgbase::Address &own) {
    // The time is UTC, as the ".UTC" after it says; local time here would make the line untrue.
    const std::string when =
        common::UtcTimeText(static_cast<int64_t>(std::time(nullptr)), "%Y%m%d.%H%M%S");
    return "Via " + msgbase::FormatAddress(own) + " @" + when + ".UTC " + mail::kProgramId;
}

// The next hop of a netmail and its uplink (nullptr: the destination itself); false when
// there is none.
bool Route(const Settings &settings, const msgbase::Message &m, msgbase::Address *hop,
           const Uplink **uplink) {
    *uplink = UplinkOf(settings, m.dest);
    // A destination that is itself an uplink keeps that uplink, and with it the password, whatever
    // the direct settings say. Other direct mail goes out with uplink nullptr.
    if (*uplink != nullptr || settings.direct_netmail || (m.attributes & jam::kDirect)) {
        *hop = m.dest;
        return true;
    }
    // Keeps the first uplink of the zone and passes over later ones. LoadSettings sorts them by
    // number, so with uplinks 1 (zone 2), 2 (zone 1) and 3 (zone 1), mail for zone 1 goes to 2,
    // and mail for zone 3 falls back to 1.
    for (const Uplink &u : settings.uplinks)
        if (u.address.zone == m.dest.zone) *uplink = *uplink == nullptr ? &u : *uplink;
    if (*uplink == nullptr && !settings.uplinks.empty()) *uplink = &settings.uplinks.front();
    if (*uplink == nullptr) return false;
    *hop = (*uplink)->address;
    return true;
}

// The order settles messages with several bits: crash wins over hold, hold over direct. A message
// marked both crash and direct therefore goes out as Crash.
Flavour FlavourOf(uint32_t attributes) {
    if (attributes & jam::kCrash) return Flavour::Crash;
    if (attributes & jam::kHold) return Flavour::Hold;
    if (attributes & (jam::kDirect | jam::kImmediate)) return Flavour::Direct;
    return Flavour::Normal;
}

// A netmail into its next hop's packet; false when it cannot go (a log line says why).
bool SendNetmail(ScanRun &run, const config::Area &area, const msgbase::Message &m,
                 const std::vector<msgbase::Subfield> &subfields, const std::string &body,
                 Outgoing *out) {
    const std::string which = "area " + std::to_string(area.number) + ": netmail " +
                              std::to_string(m.number);
    if (m.dest.Empty()) {
        run.log.Line("scan: " + which + " has no destination address; it waits");
        return false;
    }
    msgbase::Address to;
    const Uplink *uplink = nullptr;
    if (!Route(run.settings, m, &to, &uplink)) {
        run.log.Line("scan: " + which + ": no uplink to route it to; it waits");
        return false;
    }
    // A netmail without an origin goes out under the board's first address. That one is used for
    // the header, INTL and FMPT alike, so that they agree.
    const msgbase::Address orig = m.orig.Empty() ? run.settings.akas.front() : m.orig;
    OutText text;
    // The packed message has no zones or points, so they travel as control lines, destination
    // first. From 2:250/1.5 to 3:640/7 this gives "INTL 3:640/7 2:250/1" and "FMPT 5", with no
    // TOPT as the destination is no point.
    text.leading.push_back("INTL " + std::to_string(m.dest.zone) + ":" +
                           std::to_string(m.dest.net) + "/" + std::to_string(m.dest.node) + " " +
                           std::to_string(orig.zone) + ":" + std::to_string(orig.net) + "/" +
                           std::to_string(orig.node));
    if (orig.point != 0) text.leading.push_back("FMPT " + std::to_string(orig.point));
    if (m.dest.point != 0) text.leading.push_back("TOPT " + std::to_string(m.dest.point));
    text.trailing.push_back(ViaLine(OurAddressFor(run.settings, m.dest)));
    uint16_t attribute = 0;
    // Copies just the bits in the table; LOCAL, SENT and other notes of the board's own base do
    // not leave it.
    for (const auto &[jam_bit, packet_bit] : kNetmailBits)
        if (m.attributes & jam_bit) attribute |= packet_bit;
    const size_t hop = Write(run, HopFor(run, to, uplink, FlavourOf(m.attributes), false),
                             Packed(m, orig, m.dest, attribute, JoinText(text, m, subfields, body)));
    // A netmail has a single hop, so a failed write is reported at once and the message waits,
    // unlike an echomail with its several uplinks.
    if (hop == kNoHop) return false;
    out->hops.push_back(hop);
    return true;
}

// One local message not yet sent into its packets; false when it waits.
bool SendMessage(ScanRun &run, const config::Area &area, msgbase::Base &base,
                 const msgbase::Message &m) {
    std::vector<msgbase::Subfield> subfields;
    std::string body;
    if (msgbase::ReadSubfields(base, m, &subfields) != msgbase::Status::Ok ||
        msgbase::ReadText(base, m, &body) != msgbase::Status::Ok) {
        run.log.Line("scan: area " + std::to_string(area.number) + ": " + base.error);
        return false;
    }
    Outgoing out{area.number, m.number, 0, {}};
    const bool echo = area.kind == config::AreaKind::Echomail;
    // The scope goes into the key: the upper-case echo tag, so that the spelling of the tag's case
    // does not matter, or one common scope for all netmail.
    const std::string scope = echo ? UpperTag(area.echo_tag) : kNetmailScope;
    out.key = StoredKey(base, m, scope);
    const bool written = echo ? SendEcho(run, area, m, subfields, body, &out)
                              : SendNetmail(run, area, m, subfields, body, &out);
    // The message joins outgoing only when written. Otherwise ScanArea counts it as waiting, and
    // Finish does not count it again.
    if (!written) return false;
    run.outgoing.push_back(std::move(out));
    return true;
}

// Walks one area from its mark for local messages not yet sent.
void ScanArea(ScanRun &run, const config::Area &area) {
    msgbase::Base base;
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &base) != msgbase::Status::Ok) {
        // Without a header path in the base there is nothing to name, and the area is passed over
        // silently. Returning before highest_walked is set makes Finish leave this area's mark
        // alone.
        if (!base.jhr_path.empty()) run.log.Line("scan: area " + std::to_string(area.number) +
                                                 ": " + base.error);
        return;
    }
    Mark &mark = run.marks[area.jam_base.string()];
    // A mark is dropped when the base was created anew or when it points past the base's end. With
    // first number 1 and 5 records the messages are 1 to 5: done 5 is kept, done 6 starts again
    // from 0.
    if (mark.created != base.info.date_created ||
        mark.done >= base.info.base_msg_num + base.records)
        mark = {base.info.date_created, 0};
    uint32_t &walked = run.highest_walked[area.number];
    walked = mark.done;
    // Netmail is routed message by message, so its area always counts as carried; an echomail area
    // needs an uplink that takes its tag.
    bool carried = area.kind == config::AreaKind::Netmail;
    for (const Uplink &u : run.settings.uplinks) carried = carried || Carries(u, area.echo_tag);
    msgbase::Message m;
    msgbase::Status s = msgbase::First(base, int64_t(mark.done) + 1, 1, &m);
    for (; s == msgbase::Status::Ok; s = msgbase::Next(base, m.number, 1, &m)) {
        // Counted before the checks, so that foreign and already sent messages move the mark
        // forward as well.
        walked = m.number;
        if (!(m.attributes & jam::kLocal) || (m.attributes & jam::kSent)) continue;
        if (!carried || !SendMessage(run, area, base, m)) Waits(run, area, m.number);
    }
    if (s == msgbase::Status::Error) {
        run.log.Line("scan: area " + std::to_string(area.number) + ": " + base.error);
        // Holds the mark at the last message read, so that the next scan tries again from the
        // place of the error.
        Waits(run, area, walked + 1);
    }
    if (!carried && run.lowest_waiting.count(area.number))
        run.log.Line("scan: area " + std::to_string(area.number) + " (" + area.echo_tag +
                     "): no uplink carries it; its local messages wait");
}

// Marks a message SENT and remembers it; false after a log line.
bool MarkSent(ScanRun &run, const Outgoing &out) {
    const config::Area *area = config::FindArea(run.system, out.area);
    msgbase::Base base;
    std::string error;
    // The base is opened for writing here and not during the walk, because SENT may be set only
    // once the packets are placed. If it cannot be set, the key is not remembered either, and the
    // caller lets the message wait.
    if (area == nullptr ||
        msgbase::Open(area->jam_base.string(), msgbase::Mode::Write, &base) != msgbase::Status::Ok ||
        msgbase::ChangeAttributes(base, out.number, jam::kSent, 0) == msgbase::Status::Error) {
        run.log.Line("scan: message " + std::to_string(out.number) + " of area " +
                     std::to_string(out.area) + " is sent but cannot be marked so: " + base.error);
        return false;
    }
    // A failure here is logged but does not undo the mark: the message has gone out and must not
    // be sent again.
    if (out.key != 0 && !Remember(run.history, out.key, out.number, &error)) run.log.Line(error);
    services::BaseChanged(*area);
    return true;
}

// The order matters: first all packets are placed, then messages are marked by the outcome, then
// the marks are moved, since the last step needs the waiting numbers the second one adds.
void Finish(ScanRun &run) {
    for (const auto &hop : run.hops) {
        hop->placed = Place(run, *hop);
        if (hop->placed) ++run.result.hops;
    }
    for (const Outgoing &out : run.outgoing) {
        // One missing or unplaced packet is enough to leave the whole message unsent.
        const bool placed = std::all_of(out.hops.begin(), out.hops.end(), [&](size_t h) {
            return h != kNoHop && run.hops[h]->placed;
        });
        const config::Area *area = config::FindArea(run.system, out.area);
        // MarkSent runs only for placed messages. When it returns true the area was found, so the
        // count below may use the pointer without a check. A message merely not placed is no
        // failure; one that went out but could not be marked is.
        if (!placed || !MarkSent(run, out)) {
            if (area != nullptr) Waits(run, *area, out.number);
            if (!placed) continue;
            run.result.failed = true;
            continue;
        }
        (area->kind == config::AreaKind::Echomail ? run.result.echomail : run.result.netmail) += 1;
    }
    for (const config::Area &area : run.system.areas) {
        const auto walked = run.highest_walked.find(area.number);
        if (walked == run.highest_walked.end()) continue;
        const auto waiting = run.lowest_waiting.find(area.number);
        // With 40 as the last number walked and 31 and 37 waiting, done becomes 30: the next scan
        // starts at 31 and passes over those marked SENT in between. With none waiting it becomes
        // 40.
        run.marks[area.jam_base.string()].done =
            waiting == run.lowest_waiting.end() ? walked->second : waiting->second - 1;
    }
    SaveMarks(run);
}

} // namespace

// Starts from an empty result, so one object can serve several scans. The history is opened before
// any area is walked: if that fails, nothing has been packed and the saved marks are untouched.
void Scan(const config::System &system, const Settings &settings, const Log &log,
          ScanResult *result) {
    *result = ScanResult{};
    ScanRun run{system, settings, log, *result, {}, {}, {}, LoadMarks(settings), {}, {}};
    std::string error;
    if (!OpenHistory(settings.work / kHistoryFile, static_cast<uint32_t>(settings.dupe_history),
                     &run.history, &error)) {
        log.Line("scan: " + error);
        result->failed = true;
        return;
    }
    for (const config::Area &area : system.areas) {
        // Messages in the bad mail and duplicates areas came from the tosser and must not go back
        // out, even when the area's kind is echomail.
        if (area.kind == config::AreaKind::Local || area.number == settings.bad_area ||
            area.number == settings.dupe_area)
            continue;
        ScanArea(run, area);
    }
    Finish(run);
}

// Picks singular or plural for messages and packets separately, and leaves out the waiting part at
// 0: one echomail in one packet reads "1 message sent (1 echomail, 0 netmail) in 1 packet".
std::string ScanSummary(const ScanResult &r) {
    const int sent = r.echomail + r.netmail;
    std::string text = std::to_string(sent) + (sent == 1 ? " message" : " messages") +
                       " sent (" + std::to_string(r.echomail) + " echomail, " +
                       std::to_string(r.netmail) + " netmail) in " + std::to_string(r.hops) +
                       (r.hops == 1 ? " packet" : " packets");
    if (r.waiting > 0) text += "; " + std::to_string(r.waiting) + " wait";
    if (r.failed) text += "; stopped by an error";
    return text;
}

// Runs after a post, so it reports to the log and returns nothing. Local areas are turned away
// first, before the settings are read.
void ScanAfterPost(const config::System &system, const config::Area &area) {
    if (area.kind == config::AreaKind::Local) return;
    Settings settings;
    std::vector<std::string> errors;
    const Log log{&system, false};
    if (!LoadSettings(system, &settings, &errors)) {
        // There is a first error to show, because LoadSettings returns false only when its list is
        // not empty.
        log.Line("scan after a post: the network settings are faulty: " + errors.front());
        return;
    }
    if (!settings.scan_after_post) return;
    RunLock lock;
    std::string error;
    if (!TakeRunLock(settings, false, &lock, &error)) {
        // No error text means that another toss or scan holds the lock; the request left here is
        // for that run to pick up.
        if (error.empty()) WantScan(settings);
        else log.Line("scan after a post: " + error);
        return;
    }
    ScanResult result;
    // A post made while the scan was running may lie behind the point already walked, so the scan
    // repeats as long as a request was left meanwhile. Each round logs its own summary.
    do {
        Scan(system, settings, log, &result);
        log.Line("scan: " + ScanSummary(result));
    } while (TakeScanWanted(settings));
}

} // namespace ftn
