// import.h - a caller's reply packet posted on the board through the mail layer
// (mail/posting.h): every reply is checked before any is posted, then each is posted as the
// caller, into its area, threaded to the message it answers, private where it says so.
//
// Checked, for every reply before the first is posted (reply_packet.h checks the bytes): its
// conference is an area of the board where the caller may write; its text fits the board's
// post_limit; a private reply is in an area that takes private messages (not echomail); a
// netmail has an address (the subject's "@zone:net/node", else the sender of the message it
// answers). A reply to the door's control name (packet.h, kControlName) with the subject ADD or
// DROP takes its area into the caller's packets or leaves it out, as TODOOR.EXT's lines do; it
// is not posted. Any fault refuses the whole packet with one line, and nothing is posted.
//
// A reply posted moves the caller's lastread past it when he had read everything before it
// (mail::MarkOwnPost), as his posts do, so that his own replies are no new mail in his next
// packet. A reply answers the message its reference names in its area, when that message is still
// there: the mail layer links it (JAM's ReplyTo and reply chain, REPLYID) when the reply is
// addressed to that message's sender or addressee; an addressee cut to the header's 25 bytes
// that begins the name of either is completed from it. The sender is always the caller (his
// name), whatever the reply's own "From" says.
//
// Duplicates: the hash of each reply posted (reply_packet.h) is kept with the caller in
// users.db (config/offline_rows.h); a reply whose hash is there is not posted again, so a
// packet uploaded twice posts nothing the second time. A reply is noted once it is posted, so
// a packet whose import stopped half-way (a base that could not be written) posts, when it
// comes again, only what it did not post the first time. Imports post one at a time, under the
// lock of ImportingFile beside the store: the same packet sent twice at once (from two nodes, or
// the page and the line) finds the replies the first one posted noted before it looks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/config/user_db.h"

namespace qwk {

struct ImportOutcome {
    struct Posted {
        const config::Area *area = nullptr;
        int replies = 0;
        std::vector<uint32_t> numbers;  // the new messages
    };
    std::vector<Posted> areas;  // the areas posted in, in the order of their first reply
    int posted = 0;
    int linked = 0;      // threaded to the message they answer
    int duplicates = 0;  // posted before, left out
    int killed = 0;      // taken back by the reader, left out
    int taken_in = 0;    // areas taken into the caller's packets
    int left_out = 0;    // areas left out of them
    std::vector<std::string> problems;  // what of his lastread could not be kept (the log)
};

// Imports the reply packet `file` for the caller (a user of the store: user_id not 0), in the
// empty work folder `dir`, at `now` (Unix seconds). False with *error (one line; what was
// posted before a base failed is in *outcome then) when the packet is refused.
bool ImportReplyPacket(const config::System &system, const PexUserRecord &caller,
                       config::UserDb &db, const std::filesystem::path &file,
                       const std::filesystem::path &dir, int64_t now, ImportOutcome *outcome,
                       std::string *error);

// The file whose lock (config::FileLock) an import holds while it posts: "users.db.replies"
// beside the store at `user_db`, so that every board sharing a store shares the lock.
std::filesystem::path ImportingFile(const std::filesystem::path &user_db);

// What the caller is told of an import: "2 replies posted: 1 in Saltmarsh General, 1 in
// Vintage PC Echo." and what was left out.
std::string ImportSummary(const ImportOutcome &outcome);

}  // namespace qwk
