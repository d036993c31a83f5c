// post.h - POST: the article a newsreader sends, taken apart and posted as the caller through
// the mail layer (mail::PostAs), which checks his write access and the post limit again and
// links a reply.
//
// The article: headers, an empty line, the body, dot-stuffed and ended by a line of a single
// dot, every line within kLongestArticleLine (a longer one closes the connection). It goes to
// the one group of Newsgroups, which the caller must be allowed to post to. From is always the
// caller, whatever the header says; Subject (encoded words decoded) is needed, and one holding
// a control character (a line end, which would make another header of it) is refused; a
// Control header is refused. The body is plain text (text/plain or no Content-Type) in UTF-8,
// US-ASCII, ISO-8859-1 or CP437, 7bit, 8bit, quoted-printable or base64; it is converted to
// CP437 (a character it lacks as "?"), without control bytes but tabs. The last Message-ID of
// References names the article answered: when the caller may see it, the post is addressed to
// its sender and threaded to it as the board's replies are (ReplyTo and the reply chain in the
// same area, REPLYID); else it is to "All".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pexhost/mail/posting.h"
#include "pexhost/nntp/news_state.h"

namespace nntp {

// An article as it came, dot-stuffing undone.
struct PostedArticle {
    std::vector<std::pair<std::string, std::string>> headers;  // name, value (unfolded)
    std::string body;          // its lines, each ending in LF
    bool head_broken = false;  // a line of the head is no header
};

// What the article asks for, or why it is refused.
struct PostRequest {
    const config::Area *area = nullptr;
    mail::LocalPost post;                 // to, subject and text in CP437
    std::optional<mail::Replied> replied;
    std::string refusal;                  // not empty: the 441 answer's text
};

// Takes the article apart against the caller's groups (a pure step, but for looking up the
// article answered).
PostRequest PreparePost(const NewsState &state, const PostedArticle &article);

}  // namespace nntp
