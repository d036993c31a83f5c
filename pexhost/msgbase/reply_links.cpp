// reply_links.cpp - the reply links of a base walked both ways, for the check and the repair
// (internal.h: ReadReplyLinks, ReplyLinkFaults, MendReplyLinks).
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
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "pexhost/msgbase/internal.h"

namespace msgbase::detail {

namespace {

// The message of number `number`, or null when the base has none.
const MessageLinks *Of(const ReplyLinks &links, uint32_t number) {
    if (number < links.base_msg_num || number - links.base_msg_num >= links.messages.size())
        return nullptr;
    const MessageLinks &m = links.messages[number - links.base_msg_num];
    return m.present ? &m : nullptr;
}

std::string MessageName(uint32_t number) { return "message " + std::to_string(number); }

// The faults of the chain of `parent`, from its Reply1st down; *held: the messages it holds.
void WalkChain(const ReplyLinks &links, const MessageLinks &parent,
               std::vector<ReplyFault> *faults, std::set<uint32_t> *held) {
    const auto fault = [&](const std::string &what) {
        faults->push_back({parent.number,
                           {Finding::ReplyLink, parent.number,
                            "the reply chain of " + MessageName(parent.number) + " " + what}});
    };
    for (uint32_t next = parent.reply_1st; next != 0;) {
        const MessageLinks *reply = Of(links, next);
        if (reply == nullptr)
            return fault("reaches " + MessageName(next) + ", which the base lacks");
        if (!held->insert(next).second) return fault("runs in a loop at " + MessageName(next));
        if (reply->reply_to != parent.number)
            return fault("holds " + MessageName(next) + ", which replies to " +
                         (reply->reply_to == 0 ? std::string("no message")
                                               : MessageName(reply->reply_to)));
        next = reply->reply_next;
    }
}

bool WriteLink(int jhr, uint32_t offset, size_t field, uint32_t value) {
    return WriteAt(jhr, &value, sizeof value, uint64_t(offset) + field);
}

} // namespace

ReplyLinks ReadReplyLinks(int jhr, int jdx, uint64_t records, uint32_t base_msg_num) {
    ReplyLinks links;
    links.base_msg_num = base_msg_num;
    links.messages.resize(records);
    Base::Window index, headers;
    bool io_error = false;
    for (uint64_t i = 0; i < records; ++i) {
        MessageLinks &m = links.messages[i];
        m.number = static_cast<uint32_t>(base_msg_num + i);
        const uint8_t *raw = Fetch(jdx, index, i * sizeof(jam::IndexRecord),
                                   sizeof(jam::IndexRecord), kIndexAhead * 16, 1, &io_error);
        if (raw == nullptr) break;
        jam::IndexRecord rec;
        std::memcpy(&rec, raw, sizeof rec);
        if (rec.hdr_offset == jam::kNone) continue;
        const uint8_t *hp = Fetch(jhr, headers, rec.hdr_offset, sizeof(jam::MessageHeader),
                                  kHeaderAhead, 1, &io_error);
        if (hp == nullptr) continue;
        jam::MessageHeader h;
        std::memcpy(&h, hp, sizeof h);
        if (std::memcmp(h.signature, jam::kSignature, 4) != 0 || h.message_number != m.number)
            continue;
        m = {m.number, true, rec.hdr_offset, h.reply_to, h.reply_1st, h.reply_next};
    }
    return links;
}

std::vector<ReplyFault> ReplyLinkFaults(const ReplyLinks &links) {
    std::vector<ReplyFault> faults;
    std::vector<std::set<uint32_t>> held(links.messages.size());
    for (size_t i = 0; i < links.messages.size(); ++i)
        if (links.messages[i].present) WalkChain(links, links.messages[i], &faults, &held[i]);
    for (const MessageLinks &reply : links.messages) {
        const MessageLinks *parent = Of(links, reply.reply_to);
        if (!reply.present || parent == nullptr || parent == &reply) continue;
        if (held[parent->number - links.base_msg_num].count(reply.number) == 0)
            faults.push_back({parent->number,
                              {Finding::ReplyLink, reply.number,
                               MessageName(reply.number) + " replies to " +
                                   MessageName(parent->number) +
                                   ", whose reply chain does not hold it"}});
    }
    return faults;
}

Status MendReplyLinks(int jhr, const ReplyLinks &links, std::vector<std::string> *done,
                      std::string *error) {
    std::set<uint32_t> mended;  // the originals whose chains are written anew
    for (const ReplyFault &fault : ReplyLinkFaults(links)) mended.insert(fault.original);
    for (const uint32_t number : mended) {
        const MessageLinks &parent = *Of(links, number);
        std::vector<const MessageLinks *> replies;
        for (const MessageLinks &m : links.messages)
            if (m.present && m.reply_to == number && m.number != number) replies.push_back(&m);
        std::set<uint32_t> was;
        std::vector<ReplyFault> ignored;
        WalkChain(links, parent, &ignored, &was);
        bool written = WriteLink(jhr, parent.header_offset, offsetof(jam::MessageHeader, reply_1st),
                                 replies.empty() ? 0 : replies.front()->number);
        for (size_t k = 0; written && k < replies.size(); ++k)
            written = WriteLink(jhr, replies[k]->header_offset,
                                offsetof(jam::MessageHeader, reply_next),
                                k + 1 < replies.size() ? replies[k + 1]->number : 0);
        for (const uint32_t old : was) {
            const MessageLinks *m = Of(links, old);
            if (written && m->reply_to != number && Of(links, m->reply_to) == nullptr)
                written = WriteLink(jhr, m->header_offset,
                                    offsetof(jam::MessageHeader, reply_next), 0);
        }
        if (!written) {
            *error = std::string("cannot write the reply links: ") + std::strerror(errno);
            return Status::Error;
        }
        std::string list;
        for (const MessageLinks *reply : replies)
            list += (list.empty() ? "" : ", ") + std::to_string(reply->number);
        done->push_back("wrote the reply chain of " + MessageName(number) + " anew: " +
                        (list.empty() ? std::string("no replies") : "replies " + list));
    }
    return Status::Ok;
}

} // namespace msgbase::detail
