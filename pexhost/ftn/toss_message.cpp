// toss_message.cpp - one packed message into the JAM message its area gets (toss.h): the text
// taken apart, the addresses, the area by its tag (or netmail for the board), the history key.
#include "pexhost/ftn/message.h"
#include "pexhost/ftn/toss_run.h"

namespace ftn::detail {

namespace {

// Netmail attribute bits that JAM keeps as well.
constexpr std::pair<uint16_t, uint32_t> kNetmailBits[] = {
    {kPrivate, jam::kPrivate},          {kCrash, jam::kCrash},
    {kHold, jam::kHold},                {kFileRequest, jam::kFileRequest},
    {kReturnReceiptRequest, jam::kReceiptReq},
};

// Both tags go through UpperTag before they are compared, so letter case does not matter. The
// first match in configuration order wins. The pointer leads into system.areas, so it holds only
// while that list stays unchanged.
const config::Area *EchoArea(const config::System &system, std::string_view tag) {
    const std::string upper = UpperTag(tag);
    for (const config::Area &area : system.areas)
        if (area.kind == config::AreaKind::Echomail && UpperTag(area.echo_tag) == upper)
            return &area;
    return nullptr;
}

// Where an echomail comes from: its origin line, else its MSGID, else the packed header.
msgbase::Address EchoOrigin(const NetText &text, const msgbase::NewMessage &m,
                            const msgbase::Address &packed) {
    msgbase::Address address;
    if (OriginAddress(text.body, &address)) return address;
    // The msgid is there only because Prepare calls KeepKludges before PrepareEcho; in the other
    // order this step would be skipped.
    if (!m.msgid.empty() && msgbase::ParseAddress(m.msgid, &address)) return address;
    return packed;
}

void PrepareEcho(const TossRun &run, const Uplink &uplink, const NetText &text,
                 const msgbase::Address &packed_orig, Prepared *out) {
    msgbase::NewMessage &m = out->message;
    m.attributes = jam::kTypeEcho;
    m.orig = EchoOrigin(text, m, packed_orig);
    // Set before the checks below, because Prepare builds the history key from the scope even for
    // a message that turns out bad.
    out->scope = UpperTag(text.area);
    if (!PlainTag(text.area)) {
        out->bad = text.area.size() > kLongestTag
                       ? "its area tag is " + std::to_string(text.area.size()) +
                             " bytes long (at most " + std::to_string(kLongestTag) + ")"
                       : "its AREA line holds no tag";
        return;
    }
    // A tag the uplink does not carry leaves area set as well as bad, so a caller must test bad
    // and not rely on a null area.
    out->area = EchoArea(run.system, text.area);
    if (out->area == nullptr)
        out->bad = "the board has no area of tag " + text.area;
    else if (!Carries(uplink, text.area))
        out->bad = "uplink " + msgbase::FormatAddress(uplink.address) + " does not carry " +
                   text.area;
}

void PrepareNetmail(const TossRun &run, const NetText &text, const PackedText &packed,
                    const PacketInfo &info, Prepared *out) {
    msgbase::NewMessage &m = out->message;
    m.attributes = jam::kTypeNet;
    // Bits outside the table are dropped: an attribute of kPrivate | kCrash gives kTypeNet |
    // jam::kPrivate | jam::kCrash.
    for (const auto &[packet_bit, jam_bit] : kNetmailBits)
        if (packed.fixed.attribute & packet_bit) m.attributes |= jam_bit;
    // The packed header supplies only net and node, so the zone comes from the packet.
    // NetmailAddresses may then change both addresses from the kludges, which is why it runs
    // before IsOurs looks at the destination.
    m.orig = {info.orig.zone, packed.fixed.orig_net, packed.fixed.orig_node, 0, {}};
    m.dest = {info.dest.zone, packed.fixed.dest_net, packed.fixed.dest_node, 0, {}};
    NetmailAddresses(text.kludges, &m.orig, &m.dest);
    out->scope = kNetmailScope;
    if (!IsOurs(run.settings, m.dest)) {
        out->bad = "it is netmail for " + msgbase::FormatAddress(m.dest) + ", not this board";
        return;
    }
    out->area = NetmailArea(run.system, run.settings);
    if (out->area == nullptr) out->bad = "the board has no netmail area";
}

} // namespace

// Steps run in a fixed order: the fields and kludges first, then the echo or netmail part that
// reads them, and the key last.
void Prepare(const TossRun &run, const Uplink &uplink, const PacketInfo &info,
             const PackedText &packed, Prepared *out) {
    *out = Prepared{};
    const NetText text = SplitText(packed.text);
    msgbase::NewMessage &m = out->message;
    m.foreign = true;
    m.from = packed.from;
    m.to = packed.to;
    m.subject = packed.subject;
    // An unreadable date becomes the current local time, and that time then enters the history key
    // too.
    if (!ParseDate(packed.date, &m.date_written)) m.date_written = msgbase::LocalNow();
    m.text = text.body;
    KeepKludges(text, &m);
    if (text.has_area) {
        PrepareEcho(run, uplink, text, {info.orig.zone, packed.fixed.orig_net,
                                        packed.fixed.orig_node, 0, {}}, out);
    } else {
        PrepareNetmail(run, text, packed, info, out);
    }
    // A bad echomail does not go to the area it names, so its tag is put back as the first
    // subfield to stay with the message. Netmail has no tag to keep.
    if (!out->bad.empty() && text.has_area)
        m.subfields.insert(m.subfields.begin(), {jam::kFtsKludge, "AREA:" + text.area});
    // Computed for bad messages as well. It needs the scope, which the two branches above set, so
    // it cannot move before them.
    out->key = MessageKey(out->scope, m.msgid, m.from, m.to, m.subject, m.date_written, m.text);
}

} // namespace ftn::detail
