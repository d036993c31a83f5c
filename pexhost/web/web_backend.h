// web_backend.h - the backend of a web caller: the page's WebSocket is the remote line.
//
// The page sends what its terminal's keyboard sends (the bytes a telnet caller's terminal
// sends: UTF-8 text, ESC [ A for Up, 0x7F for Backspace, ESC [ 3 ~ for Del, CR for Enter) in
// WebSocket messages of at most kMostMessageBytes. Their bytes are cut into keys by a
// RemoteLine (remote_line.h), like a telnet caller's: the same bounded queue (the next
// message is not read while one waits to be fed), the same flood allowance (charged with every
// byte read from the connection, as the stream counts them: frame heads, control frames and
// frames without payload cost what they are), whole keys. Carrier is the WebSocket: when it
// closes or breaks, carrier drops and the run is asked to end ("hangup").
//
// What the board sends goes out in binary messages, UTF-8 (web callers always get UTF-8),
// collected until the host looks for input or waits (a screen is complete then), and whenever
// 16 KiB have gathered. Text messages carry the board's own word to the page's script, never
// anything of a message's text:
//   "download /download/TOKEN/NAME"   the page fetches the download through the link
//   "upload /upload/TOKEN BYTES"      the page asks its caller for a file to send there
//   "upload-end"                      the page puts its upload box away
// A caller who takes nothing for kStalledWriteMs while output waits counts as gone. An
// interrupting signal (interrupts.h: the server shutting down) asks the run to end
// ("shutdown"); the output collected still goes out, then the WebSocket is closed.
//
// Downloads: the file is copied under a one-time ticket (tickets.h) for this caller's address;
// the tickets the call made are removed when it ends. A wait for the page to fetch one whole
// looks for the ticket's fetched mark every kSideCheckMs. Uploads: an upload ticket is made and
// its path and limit sent to the page ("upload /upload/TOKEN BYTES"), whose upload box then
// sends the file; the wait looks for what became of it just as often, and "upload-end" tells
// the page the box is done with. Either wait ends when the caller presses a key (given up),
// when the call ends, or after PEX_INACTIVITY_SECONDS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pexhost/session/remote_line.h"
#include "pexhost/session/session.h"
#include "pexhost/web/http_door.h"

namespace web {

// How often a wait for the page's side of a transfer looks at the ticket.
inline constexpr int64_t kSideCheckMs = 100;

class WebBackend : public session::Backend {
public:
    // `upgraded` is the accepted WebSocket; downloads go through `ticket_dir` for `address`.
    WebBackend(Upgraded upgraded, std::filesystem::path ticket_dir, std::string address);
    ~WebBackend() override;
    WebBackend(const WebBackend &) = delete;
    WebBackend &operator=(const WebBackend &) = delete;

    // The signal handlers and the first read.
    void Start(session::Session &session);
    // Sends what is collected, closes the WebSocket, removes the call's tickets, restores the
    // signal handlers.
    void Stop(session::Session &session);

    void Write(session::Session &session, std::string_view bytes) override;
    void TakeInput(session::Session &session) override;
    void Wait(session::Session &session, int64_t ms) override;
    // What was written goes out first, then the time passes.
    void Pause(session::Session &session, int64_t ms) override;
    int64_t Milliseconds() const override;
    int64_t CoarseMilliseconds() const override;
    int64_t Seconds() const override;
    bool OffersDownloads() const override { return true; }
    std::string OfferDownload(session::Session &session, const std::string &path,
                              const std::string &name, std::string *why) override;
    session::SideTransfer WaitForFetch(session::Session &session) override;
    session::SideTransfer ReceiveUpload(session::Session &session,
                                        const std::filesystem::path &dir, uint64_t most_bytes,
                                        std::string *name, std::string *why) override;

    // Sends what is collected; false when the WebSocket is gone.
    bool Flush(session::Session &session);
    void SendHeld(session::Session &session) override { Flush(session); }

private:
    struct State;

    bool SendMessage(session::Session &session, bool text, std::string bytes);
    void ArmRead(session::Session &session);
    void ArmSignals();
    void FeedHeld(session::Session &session);
    uint64_t Reads() const;
    void ChargeReads(session::Session &session);
    void PollReady(session::Session &session);
    void RunOnce(int64_t until_ms);
    void NoticeClosing();
    void Gone(session::Session &session);
    session::SideTransfer WaitOnSide(session::Session &session,
                                     const std::function<bool()> &done);

    std::unique_ptr<State> state_;
    session::RemoteLine line_;
    std::filesystem::path ticket_dir_;
    std::string address_;
    std::vector<std::string> tickets_;  // the ids of the tickets this call made
    int64_t start_ms_;
};

}  // namespace web
