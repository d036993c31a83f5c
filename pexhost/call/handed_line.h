// handed_line.h - the line a call goes on on once its caller has taken it up from another
// connection: the relay of that connection's process (take_up.h, messages in handover.h) as the
// session's backend.
//
// The relay sends the caller's keys already cut into keys by his new line (its charset, its
// flood limit), so they go to the session's queue as they come, no more than it has room for:
// the rest waits, and no more is read meanwhile, which holds the relay back in its turn. What
// the host sends goes to the relay whenever the host looks for input or waits, and whenever
// 16 KiB have gathered. A program on the line (a ZMODEM download) and a download's link are
// asked of the relay, which runs them on its own line. A new window size makes the caller's
// screen unknown to the line output. The line is lost (session::LineLost: the call waits for
// its caller again) when the relay says its line is gone, closes, or takes nothing for
// session::kStalledWriteMs; a flood it reports ends the call. An interrupting signal asks the
// run to end ("shutdown"). The clock goes on from where the call's clock stood when its line
// was lost: the time it waited does not count.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pexhost/call/handover.h"
#include "pexhost/session/session.h"

namespace call {

class HandedLine : public session::Backend {
public:
    // `fd` is the call's end of the relay (owned and closed here); `facts` the new line's.
    HandedLine(int fd, const Request &facts, int64_t clock_ms);
    ~HandedLine() override;
    HandedLine(const HandedLine &) = delete;
    HandedLine &operator=(const HandedLine &) = delete;

    void Write(session::Session &session, std::string_view bytes) override;
    void TakeInput(session::Session &session) override;
    void Wait(session::Session &session, int64_t ms) override;
    void Pause(session::Session &session, int64_t ms) override;
    int64_t Milliseconds() const override;
    int64_t CoarseMilliseconds() const override;
    int64_t Seconds() const override;
    bool HasLine() const override { return has_line_; }
    int RunOnLine(session::Session &session, const session::LineProgram &program) override;
    bool OffersDownloads() const override { return offers_downloads_; }
    std::string OfferDownload(session::Session &session, const std::string &path,
                              const std::string &name, std::string *why) override;
    session::SideTransfer WaitForFetch(session::Session &session) override;
    session::SideTransfer ReceiveUpload(session::Session &session,
                                        const std::filesystem::path &dir, uint64_t most_bytes,
                                        std::string *name, std::string *why) override;

    // Sends what is collected; false when the relay is gone.
    bool Flush(session::Session &session);
    // Sends what is left and closes the relay, which then closes the caller's line.
    void Close(session::Session &session);

    int columns() const { return columns_; }
    int rows() const { return rows_; }

private:
    bool ReadOne(session::Session &session, int ms);
    void Take(session::Session &session, Relay type, std::string_view payload);
    void FeedHeld(session::Session &session);
    bool SignalArrived(session::Session &session);
    bool AwaitAnswer(session::Session &session, Relay answer);
    void Lost(session::Session &session);

    int fd_;
    bool closed_ = false;
    bool has_line_;
    bool offers_downloads_;
    int columns_;
    int rows_;
    int64_t clock_ms_;  // the clock when the line was taken up
    int64_t start_ms_;  // the steady clock then
    int64_t start_coarse_ms_;  // and its coarse reading
    std::string out_;
    std::string in_;  // the message being read
    std::deque<RelayKey> held_;  // keys not in the session's queue yet
    // The answer to a request of the relay (Ran, Offered) once it has come.
    bool answered_ = false;
    Relay answer_type_ = Relay::Ran;
    std::string answer_;
};

}  // namespace call
