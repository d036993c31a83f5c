// key_script.h - the key script of a headless run: what the caller types, and when.
//
// The language (docs/running.md): tokens separated by blanks or line ends, `#` to the end of a
// line is a comment; "quoted text" is one key per character (\" \\ \e \r \n \xHH inside; other
// characters are UTF-8 and become their CP437 byte); the named keys up down left right enter esc
// tab bksp ins del home end altk; `local` / `remote` switch the source of the keys that follow;
// `wait N` lets N seconds (decimals allowed) pass before what follows; `hangup`; `snap`.
// Parsing resolves every key for its source: a local key is a PC key code, a remote key the
// bytes the line delivers (a remote named key is its terminal sequence, delivered together).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/session/session.h"

namespace session {

struct ScriptStep {
    enum class Kind : uint8_t { Key, Wait, Hangup, Snap } kind = Kind::Key;
    Source source = Source::Local;  // Key
    int pc_key = 0;                 // Key, local
    std::string bytes;              // Key, remote: CP437, as a CP437 terminal sends them
    bool whole = false;             // Key, remote: a named key, whose bytes are one key
    int64_t wait_ms = 0;            // Wait
    int line = 0;                   // where the step stands in the script
};

struct KeyScript {
    std::vector<ScriptStep> steps;
};

// Parses a script; false and one message per fault ("keys.txt:3: unknown token 'foo'").
bool ParseKeyScript(std::string_view text, std::string_view name, KeyScript *script,
                    std::vector<std::string> *errors);

}  // namespace session
