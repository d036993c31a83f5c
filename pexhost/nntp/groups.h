// groups.h - the board's areas as newsgroups for the peer of a connection, on the mail layer's
// rules.
//
// A logged-in caller reads the areas he may read (mail::MayRead) and posts to those he may
// write (mail::MayWrite), except netmail, which takes an address a newsreader has no header for;
// before a login only the areas of [news] guest_areas are read, and nothing is posted. An
// area's newsgroup is its configured name (config::Area::newsgroup). Its articles are its
// messages that the caller may see (mail::MaySee: a private one only to its sender, its
// addressee and the sysop), numbered as in the base; deleted ones are gone.
#pragma once

#include <cstdint>
#include <string_view>

#include "pexhost/msgbase/msgbase.h"
#include "pexhost/nntp/news_state.h"

namespace nntp {

bool MayReadGroup(const NewsState &state, const config::Area &area);
bool MayPostGroup(const NewsState &state, const config::Area &area);
// Whether any group is open to the peer as he is now (a guest without guest areas has none:
// his commands that need one ask him to log in).
bool ReadsAnyGroup(const NewsState &state);
// The group of that name the peer may read; nullptr when there is none.
const config::Area *FindGroup(const NewsState &state, std::string_view name);

// The area's base opened for reading, with a walk's trust (a group is read in long walks); an
// area that has no base yet is an empty group (Ok, the base left unopened: no article is found
// in it).
msgbase::Status OpenGroup(const config::Area &area, msgbase::Base *base);

// The first article numbered `start` or beyond in `direction` that the peer may see; the next
// one after `after`.
msgbase::Status FirstArticle(const NewsState &state, msgbase::Base &base, int64_t start,
                             int direction, msgbase::Message *message);
msgbase::Status NextArticle(const NewsState &state, msgbase::Base &base, uint32_t after,
                            int direction, msgbase::Message *message);
// The article of that number; NotFound when there is none or the peer may not see it.
msgbase::Status ReadArticle(const NewsState &state, msgbase::Base &base, uint32_t number,
                            msgbase::Message *message);

// A group's count and water marks as GROUP and LIST give them: the first and last articles the
// peer may see, and the base's messages as the estimate of how many (never fewer than there
// are, never more than the marks span). An empty group: count 0, low one past high.
struct GroupMarks {
    uint32_t count = 0;
    uint32_t low = 1;
    uint32_t high = 0;
};
msgbase::Status Marks(const NewsState &state, msgbase::Base &base, GroupMarks *marks);

}  // namespace nntp

namespace nntp {

// The selected group's base opened for reading; false with the answer given when there is no
// group selected (412) or its base cannot be read (403, logged).
bool OpenSelectedGroup(NewsState &state, msgbase::Base *base);
// The same for another group.
bool OpenGroupAnswering(NewsState &state, const config::Area &area, msgbase::Base *base);

}  // namespace nntp
