// reply_links.cpp - the reply links of a base walked both ways, for the check and the repair
// (internal.h: ReplyLinks, ReplyLinkFaults, MendReplyLinks).
//
// JAM threads a reply to its original three ways: the reply's ReplyTo names the original, the
// original's Reply1st its first reply, and each reply's ReplyNext the next reply to the same
// original. An append writes the reply's header and index record first and links it into the
// chain after (write.cpp): a post stopped in between leaves a reply its original's chain does
// not hold. Up: every message whose ReplyTo names a message of the base must be in that
// message's chain. Down: every chain must reach only messages of the base, each once, each
// replying to the chain's original. A chain that fails either way is written anew: the
// messages that reply to its original, in number order; a message taken out of it that
// replies to none gets no ReplyNext. Messages are those the index reaches with a sound header
// of their own number, deleted ones too (a chain holds them as an append leaves them).
//
// The links are read from the files as the walks need them, through windows, and the walks
// keep a bit a message: whether the chain of the message it replies to reached it. That bit
// also tells a loop: only the walk of that chain sets it, and each chain is walked once, so a
// walk that meets a message with its bit set has been there before.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "pexhost/msgbase/internal.h"

namespace msgbase::detail {

namespace {

// Windows of one walk over the links: the index and the headers near where it reads.
struct LinkReader {
    Base::Window index, headers;
};

// The links of message `number`; not present when the base has none of that number.
MessageLinks LinksOf(const ReplyLinks &links, LinkReader &reader, uint32_t number) {
    MessageLinks m;
    m.number = number;
    if (number < links.base_msg_num || number - links.base_msg_num >= links.records) return m;
    bool io_error = false;
    const uint64_t slot = number - links.base_msg_num;
    const uint8_t *raw = Fetch(links.jdx, reader.index, slot * sizeof(jam::IndexRecord),
                               sizeof(jam::IndexRecord), kIndexAhead * 16, 1, &io_error);
    if (raw == nullptr) return m;
    jam::IndexRecord rec;
    std::memcpy(&rec, raw, sizeof rec);
    if (rec.hdr_offset == jam::kNone) return m;
    const uint8_t *hp = Fetch(links.jhr, reader.headers, rec.hdr_offset,
                              sizeof(jam::MessageHeader), kHeaderAhead, 1, &io_error);
    if (hp == nullptr) return m;
    jam::MessageHeader h;
    std::memcpy(&h, hp, sizeof h);
    if (std::memcmp(h.signature, jam::kSignature, 4) != 0 || h.message_number != number) return m;
    return {number, true, rec.hdr_offset, h.reply_to, h.reply_1st, h.reply_next};
}

std::string MessageName(uint32_t number) { return "message " + std::to_string(number); }

// The faults of the chain of `parent`, from its Reply1st down: the first one stops the walk.
// Each message reached that replies to `parent` gets its bit in `reached_by_own` (by its place
// in the index); when `reached` is given, the messages reached are listed there in chain order.
void WalkChain(const ReplyLinks &links, LinkReader &reader, const MessageLinks &parent,
               std::vector<ReplyFault> *faults, std::vector<bool> &reached_by_own,
               std::vector<uint32_t> *reached = nullptr) {
    const auto fault = [&](const std::string &what) {
        faults->push_back({parent.number,
                           {Finding::ReplyLink, parent.number,
                            "the reply chain of " + MessageName(parent.number) + " " + what}});
    };
    for (uint32_t next = parent.reply_1st; next != 0;) {
        const MessageLinks reply = LinksOf(links, reader, next);
        if (!reply.present)
            return fault("reaches " + MessageName(next) + ", which the base lacks");
        // A message met again replies to `parent`, else the walk had stopped at it.
        const uint64_t at = next - links.base_msg_num;
        const bool replies_here = reply.reply_to == parent.number;
        if (replies_here && reached_by_own[at])
            return fault("runs in a loop at " + MessageName(next));
        if (reached != nullptr) reached->push_back(next);
        if (!replies_here)
            return fault("holds " + MessageName(next) + ", which replies to " +
                         (reply.reply_to == 0 ? std::string("no message")
                                              : MessageName(reply.reply_to)));
        reached_by_own[at] = true;
        next = reply.reply_next;
    }
}

bool WriteLink(int jhr, uint32_t offset, size_t field, uint32_t value) {
    return WriteAt(jhr, &value, sizeof value, uint64_t(offset) + field);
}

// A reply of a chain written anew: its number and where its header lies.
struct Reply {
    uint32_t number, header_offset;
};

// A chain to write anew, read before anything is written: the original, its replies in
// number order, the headers whose ReplyNext is cleared (messages the old chain held that reply
// to no message of the base).
struct ChainMend {
    uint32_t number = 0, header_offset = 0;
    std::vector<Reply> replies;
    std::vector<uint32_t> cleared;
};

// The mends of the chains of `originals`, as the links stand before any of them is written.
std::vector<ChainMend> PlanMends(const ReplyLinks &links, const std::set<uint32_t> &originals) {
    std::map<uint32_t, ChainMend> mends;
    LinkReader walk, other;
    std::vector<bool> reached_by_own(originals.empty() ? 0 : links.records);
    for (const uint32_t number : originals) {
        const MessageLinks parent = LinksOf(links, walk, number);
        ChainMend &mend = mends[number];
        mend.number = number;
        mend.header_offset = parent.header_offset;
        std::vector<uint32_t> was;
        std::vector<ReplyFault> ignored;
        WalkChain(links, walk, parent, &ignored, reached_by_own, &was);
        for (const uint32_t old : was) {
            const MessageLinks m = LinksOf(links, walk, old);
            if (m.reply_to != number && !LinksOf(links, other, m.reply_to).present)
                mend.cleared.push_back(m.header_offset);
        }
    }
    for (uint64_t i = 0; i < links.records && !mends.empty(); ++i) {
        const MessageLinks m = LinksOf(links, walk, static_cast<uint32_t>(links.base_msg_num + i));
        const auto it = mends.find(m.reply_to);
        if (m.present && it != mends.end() && m.number != m.reply_to)
            it->second.replies.push_back({m.number, m.header_offset});
    }
    std::vector<ChainMend> out;
    for (auto &[number, mend] : mends) out.push_back(std::move(mend));
    return out;
}

} // namespace

std::vector<ReplyFault> ReplyLinkFaults(const ReplyLinks &links) {
    std::vector<ReplyFault> faults;
    std::vector<bool> reached_by_own(links.records);
    LinkReader all, walk;
    for (uint64_t i = 0; i < links.records; ++i) {
        const MessageLinks parent =
            LinksOf(links, all, static_cast<uint32_t>(links.base_msg_num + i));
        if (parent.present) WalkChain(links, walk, parent, &faults, reached_by_own);
    }
    all = {};
    for (uint64_t i = 0; i < links.records; ++i) {
        const MessageLinks reply =
            LinksOf(links, all, static_cast<uint32_t>(links.base_msg_num + i));
        if (!reply.present || reply.reply_to == reply.number ||
            !LinksOf(links, walk, reply.reply_to).present)
            continue;
        if (!reached_by_own[i])
            faults.push_back({reply.reply_to,
                              {Finding::ReplyLink, reply.number,
                               MessageName(reply.number) + " replies to " +
                                   MessageName(reply.reply_to) +
                                   ", whose reply chain does not hold it"}});
    }
    return faults;
}

Status MendReplyLinks(int jhr, const ReplyLinks &links, std::vector<std::string> *done,
                      std::string *error) {
    std::set<uint32_t> originals;  // those whose chains are written anew
    for (const ReplyFault &fault : ReplyLinkFaults(links)) originals.insert(fault.original);
    for (const ChainMend &mend : PlanMends(links, originals)) {
        const std::vector<Reply> &replies = mend.replies;
        bool written = WriteLink(jhr, mend.header_offset, offsetof(jam::MessageHeader, reply_1st),
                                 replies.empty() ? 0 : replies.front().number);
        for (size_t k = 0; written && k < replies.size(); ++k)
            written = WriteLink(jhr, replies[k].header_offset,
                                offsetof(jam::MessageHeader, reply_next),
                                k + 1 < replies.size() ? replies[k + 1].number : 0);
        for (const uint32_t offset : mend.cleared)
            if (written) written = WriteLink(jhr, offset, offsetof(jam::MessageHeader, reply_next), 0);
        if (!written) {
            *error = std::string("cannot write the reply links: ") + std::strerror(errno);
            return Status::Error;
        }
        std::string list;
        for (const Reply &reply : replies)
            list += (list.empty() ? "" : ", ") + std::to_string(reply.number);
        done->push_back("wrote the reply chain of " + MessageName(mend.number) + " anew: " +
                        (list.empty() ? std::string("no replies") : "replies " + list));
    }
    return Status::Ok;
}

} // namespace msgbase::detail
