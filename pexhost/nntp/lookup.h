// lookup.h - the article a Message-ID names, among the groups the peer may read.
//
// A MSGID's Message-ID is looked for by its MSGID, the hashed form by comparing, each group
// walked from its newest message back (a reply's parent is most often recent), the group
// selected (or the one given) first; the board's own form names its area and number. Only an
// article the peer may see is found.
#pragma once

#include <string_view>

#include "pexhost/msgbase/msgbase.h"
#include "pexhost/nntp/news_state.h"

namespace nntp {

struct FoundArticle {
    const config::Area *area = nullptr;
    msgbase::Base base;  // its area's, open for reading
    msgbase::Message message;
};

// False when no group the peer may read holds it.
bool FindArticleById(const NewsState &state, std::string_view id, const config::Area *first,
                     FoundArticle *found);

}  // namespace nntp
