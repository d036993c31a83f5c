// session.h - the caller's side of a run: input queue, key path, carrier, the host's wish to end.
//
// A Session is the one caller of a pexhost process. Input waits in `queue` as whole keys with
// their source: local keys that the key hook in force did not take (character keys only;
// extended keys the hook leaves are dropped), and remote keys as the remote line cut them
// (remote_line.h: a character, or a cursor key as ESC [ A). The queue holds at most
// kInputQueueLimit keys; a backend reads no more from its input while it is full. Taking a key
// gives its first byte; the rest of a remote key is what the remote byte reads give after it,
// then "nothing received", so that a key typed ahead is never read as part of the one before.
// A remote key also keeps its PC key code for the host's own screens (the area index), which
// know keys the plug-ins have no bytes for (PgUp, PgDn, Home, End): the plug-ins' polls pass
// over those, the host's screens take them.
// A Backend does the I/O (interactive console, remote line on stdin/stdout, a telnet caller's
// connection, headless key script) and feeds the session; what the host sends reaches its Write
// through the session's line output (line_output.h: buffering, the remote caller's screen
// model, pacing), which flushes at the session's waits and polls below. Everything here runs on
// the one thread of the host.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "abi/pex_abi.h"
#include "pexhost/session/line_output.h"
#include "pexhost/session/program.h"
#include "pexhost/terminal/output.h"

namespace session {

class Backend;
class Trace;

enum class Source : uint8_t { Local, Remote };

inline constexpr size_t kInputQueueLimit = 256;
// How long the host's own prompts wait for a key before they end the call.
inline constexpr int64_t kPromptIdleMs = int64_t{PEX_INACTIVITY_SECONDS} * 1000;

// How a transfer that the caller's own side makes (a web page) ended.
enum class SideTransfer : uint8_t { Done, GaveUp, Failed };

struct InputKey {
    std::string bytes;  // one byte, or a remote cursor key's ESC [ A; empty: none for plug-ins
    Source source;
    int pc_key = 0;     // a remote key's PC key code (abi/pc_keys.h), for the host's screens
};

// Offered every local key first (the key hook in force); true when it took the key.
using KeyOffer = bool (*)(void *context, int pc_key);

struct Session {
    std::deque<InputKey> queue;
    Source last_source = Source::Local;  // of the key last taken by NextKey
    std::string key_rest;                // what is left of that key for NextRemoteByte
    bool remote = false;                 // the caller is on the remote line
    // The remote line's 0x7F is the Del key (a BBS terminal's in CP437 mode), not Backspace.
    bool delete_7f = false;
    bool carrier = true;                 // the remote line is connected
    bool end_requested = false;          // the host asks every plug-in of the run to end
    std::string end_reason;
    int64_t prompt_limit_ms = kPromptIdleMs;  // shorter while the caller logs in
    int64_t idle_end_ms = 0;  // the limit of the prompt that ended the call for inactivity
    // While 0 or more: the moment (the backend's clock) at which the host's own prompts end the
    // call for `deadline_reason`, whatever the caller types (the whole login's time).
    int64_t deadline_ms = -1;
    std::string deadline_reason;

    KeyOffer offer = nullptr;
    void *offer_context = nullptr;
    int offering = 0;  // > 0 while the key hook runs; no new input is taken meanwhile
    // The key hook took a key the plug-in has not asked for yet. Local keys that arrive meanwhile
    // wait in `held_keys`, so that a key typed after a hooked one never overtakes it (the key
    // routine looks at polled keys before hooked ones).
    bool hooked_key_waiting = false;
    std::deque<int> held_keys;

    terminal::OutputState output;
    LineOutput line;
    Trace *trace = nullptr;      // null when no trace is written
    Backend *backend = nullptr;  // set before any service runs
};

class Backend {
public:
    virtual ~Backend() = default;
    // Sends bytes to the caller's terminal.
    virtual void Write(Session &session, std::string_view bytes) = 0;
    // The plug-in asks for a key: take what has arrived (a key script plays its next step).
    virtual void TakeInput(Session &session) = 0;
    // Waits up to `ms` milliseconds, less when input arrives or an end is asked.
    virtual void Wait(Session &session, int64_t ms) = 0;
    // A poll found no key (the headless clock moves on by a millisecond).
    virtual void EmptyPoll(Session &) {}
    // Lets `ms` milliseconds pass while a paced line carries what was written (no input is
    // taken; an interruption may end it early). Here: a plain sleep.
    virtual void Pause(Session &session, int64_t ms);
    // Sends at once what Write has held back (a network door sends only at its flush points).
    virtual void SendHeld(Session &) {}
    // Milliseconds since the host started (virtual in headless runs).
    virtual int64_t Milliseconds() const = 0;
    // The same at a coarser grain (the kernel's tick), cheaper to read: the line output's
    // flush decisions, which every service call makes.
    virtual int64_t CoarseMilliseconds() const { return Milliseconds(); }
    // The wall clock in seconds (virtual in headless runs).
    virtual int64_t Seconds() const = 0;
    // True when the caller is on a real line that a program can speak over (ZMODEM).
    virtual bool HasLine() const { return false; }
    // Runs the program (program.h) with the caller's line as its standard input and output
    // while the host waits; its exit status, -1 when it did not run to a normal end, passed its
    // bound and was stopped, or the backend has no line. Keys typed meanwhile are the
    // program's, not the plug-in's.
    virtual int RunOnLine(Session &, const LineProgram &) { return -1; }
    // True when the caller's own side fetches a download and sends an upload itself (a web
    // caller's browser).
    virtual bool OffersDownloads() const { return false; }
    // Offers the file at host path `path` to the caller's side under `name` (letters, digits,
    // '.', '-', '_'): the link the caller is shown; empty, with *why, when it could not be made.
    virtual std::string OfferDownload(Session &, const std::string & /*path*/,
                                      const std::string & /*name*/, std::string *why) {
        *why = "this line takes no downloads";
        return "";
    }
    // Waits until the caller's side has fetched the download offered last whole (Done), the
    // caller presses a key first (GaveUp: the key is taken), or the link runs out or the call
    // ends (Failed).
    virtual SideTransfer WaitForFetch(Session &) { return SideTransfer::Failed; }
    // Asks the caller's side for a file of at most `most_bytes` and waits until it has come
    // whole into the folder `dir`, under a plain name of the host's (Done, *name the name the
    // caller gave it, cleaned for the log), the caller presses a key first (GaveUp), or the
    // call ends or the file cannot be taken (Failed, *why).
    virtual SideTransfer ReceiveUpload(Session &, const std::filesystem::path & /*dir*/,
                                       uint64_t /*most_bytes*/, std::string * /*name*/,
                                       std::string *why) {
        *why = "this line takes no uploads";
        return SideTransfer::Failed;
    }
};

// A key of the local keyboard: offered to the key hook, else queued (character) or dropped.
void LocalKey(Session &session, int pc_key);
// Called when the plug-in asks for a key: true while a key the hook took is still to be read,
// so that the poll must give nothing this time. Otherwise, once the queue is empty, the held
// local keys are offered again one at a time, in order: true when the hook takes one.
bool HookedKeyFirst(Session &session);
// Lets every held key through (for the host's own editors, which read the queue directly).
void ReleaseHeldKeys(Session &session);
// A whole key from the remote line, queued: its bytes as the plug-ins read them (none for a key
// they have no code for) and its PC key code.
void RemoteKey(Session &session, std::string_view bytes, int pc_key);
// How many more keys the queue takes now (0: a backend reads no more for the time being).
size_t InputRoom(const Session &session);

// The first byte of the next queued key (any source) that the plug-ins have bytes for, 0 when
// there is none (the keys before it that they have none for are dropped); remembers its source
// and keeps the rest of the key for NextRemoteByte.
int NextKey(Session &session);
// For the host's own screens: the next queued key as a PC key code (a local character as it
// is, a remote key by its code), 0 when there is none; remembers its source.
int NextScreenKey(Session &session);
// The next byte of the remote key last taken, 0xFF when none is left.
int NextRemoteByte(Session &session);

// Bytes to the caller's terminal, through the session's line output.
void Send(Session &session, std::string_view bytes);
// Writes what the line output holds back, and lets a paced line carry it all (before the line
// is handed to another program, at the end of a call, before a screen is recorded).
void Flush(Session &session);
// The caller's screen may show anything now (a resize, the line back from another program):
// the next flush draws the whole screen.
void ScreenUnknown(Session &session);
// A service is called: what the line output held back for its interval goes out.
void Tick(Session &session);
// The plug-in or the host asks for input: a flush point, then the backend's TakeInput.
void TakeInput(Session &session);
// The plug-in or the host waits up to `ms`: a flush point, then the backend's Wait (in steps
// while a paced line carries output).
void Wait(Session &session, int64_t ms);

// Asks every plug-in of the run to end; the first reason given is kept.
void RequestEnd(Session &session, std::string_view reason);

// For the host's own prompts, waiting for a key since `since_ms` (the backend's clock): true,
// and the call asked to end for "inactivity", once the session's prompt limit has passed.
bool PromptIdle(Session &session, int64_t since_ms);
// For the host's own prompts: true, and the call asked to end for the deadline's reason, once
// the session's deadline has passed (keys or none).
bool PromptPastDeadline(Session &session);

}  // namespace session
