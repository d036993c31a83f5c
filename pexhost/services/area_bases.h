// area_bases.h - the message areas of the system and their JAM bases as the message services
// use them.
//
// A plug-in walks a base with many small calls (first, next, read, text), so each area's base is
// opened once for reading and kept open across calls, in a small cache of open bases. Before
// each use the cache checks that the .JHR file is still the one it opened (same device and
// inode); a base that was replaced (packed, restored, created anew) is opened again. The steps
// of a walk (next message, the text of the message just walked to) let a check made in the last
// 50 ms stand: looking the file up costs more than the step itself, and a walk on the base it
// started on reads consistent messages until its next check. Reading sees what writers add: the
// message base re-reads its header info block at every call, and at a walk's next message when
// the last read is 50 ms old (msgbase.h, walk_trust_ms). What this host itself changes (posts,
// deletes, the marks a reading keeps) is seen at the next call at once (BaseChanged).
//
// Problems of a base (it cannot be opened, it is damaged, a walk passed over damaged messages)
// go to the system log as one line naming the base, once for each distinct problem per base and
// process, so that a list that walks a damaged base again and again does not flood the log.
#pragma once

#include <string>

#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/services/caller_text.h"
#include "pexhost/services/host.h"

namespace services {

// How recent the check that a cached base is still the one on disk must be.
enum class Freshness {
    Now,   // checked at this call
    Walk,  // a check of the last 50 ms stands
};

// What the message services keep with an open base between their calls, dropped with it: the
// message last handed out (so that the text of the message a walk has just reached is read
// without decoding its header again) and the reader of the text last read in pieces.
struct BaseMemory {
    bool has_last = false;
    uint32_t last_mod_counter = 0;  // the base's ModCounter when `last` was handed out
    msgbase::Message last;
    CallerText text;
};

// An area's open base and what is kept with it: the same base open for writing too, once a
// reading's marks or a delete needed it (a writer takes the base's lock for each change and
// reads what it changes again under it, so keeping it open loses nothing).
struct OpenBase {
    msgbase::Base base;
    BaseMemory memory;
    msgbase::Base writer;
};

// The open base of an area; nullptr (after its log line) when it cannot be opened.
OpenBase *AreaBase(Host &host, const config::Area &area, Freshness freshness = Freshness::Now);

// The open base's writer, opened at its first use; nullptr (with the reason in *error) when the
// base cannot be opened for writing or is no longer the file the reading base has open.
msgbase::Base *AreaWriter(const config::Area &area, OpenBase &open, std::string *error);

// This host changed the area's base through another handle (a post, a delete, what a reading
// keeps): the next call on its open base reads the base's header info again, whatever a walk
// trusts, and the message last handed out is decoded again.
void BaseChanged(const config::Area &area);

// Logs what the last call on an area's base reported: an Error, and damaged messages it passed
// over. Ok and NotFound without passed-over messages log nothing.
void ReportBase(Host &host, const config::Area &area, msgbase::Base &base,
                msgbase::Status status);

// Logs one problem of an area's base (once per distinct text and base).
void ReportBaseProblem(Host &host, const config::Area &area, const std::string &problem);

}  // namespace services
