// take_up.cpp - the waiting call offered after the login, handed over and relayed (see
// take_up.h).
#include "pexhost/call/take_up.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pexhost/call/handover.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/services/editors.h"
#include "pexhost/session/steady_ms.h"
#include "pexhost/session/telnet_backend.h"

namespace call {
namespace {

// Connects a caller's new line to his call that still waits in another process. OfferWaitingCall
// picks the waiting call, asks the caller, and puts the answer to the call through Exchange, one
// connection for each request. On a yes it passes one end of a socket pair along and returns the
// other, which RelayLine then works on. RelayLine takes turns between ServeCall, which carries out
// on this line what the call asks for, and sending the call the caller's keys and window size. A
// message from the call starts with a byte for its Relay type, and the rest is its payload.
constexpr const char *kGoneMeanwhile = "That call has ended meanwhile; a new call begins.\n";
// How long the relay waits for a key or the call's output before it looks at the window again.
constexpr int64_t kRelayWaitMs = 10 * 1000;
// Keys sent to the call in one message: room for the longest key and the type byte.
constexpr size_t kKeysPerMessage = kMostRelayMessage - kMostRelayKey - 1;

void Say(services::Host &host, std::string_view text) { services::SendText(host, text); }

// What the waiting call is told of this line.
Request LineFacts(const services::Host &host, Door &door, int64_t call_row, Ask ask) {
    // Starts out zeroed because the struct is sent as raw bytes, unused ends of its text fields
    // included.
    Request request{};
    request.magic = kHandoverMagic;
    request.ask = static_cast<uint8_t>(ask);
    request.cp437 = host.session->output.cp437 ? 1 : 0;
    request.has_line = door.backend().HasLine() ? 1 : 0;
    request.offers_downloads = door.backend().OffersDownloads() ? 1 : 0;
    request.user_id = static_cast<int32_t>(host.user.user_id);
    request.columns = door.columns();
    request.rows = door.rows();
    request.call_row = call_row;
    PutText(request.door, door.name());
    PutText(request.address, door.address());
    PutText(request.origin, door.origin());
    PutText(request.describe, door.Describe(host.session->output.cp437));
    return request;
}

// Sends the request (with the relay's end when it is given) and reads the answer; false when
// the call is gone or does not answer so.
bool Exchange(const services::Host &host, const FoundCall &waiting, const Request &request,
              int pass_fd, Answer wanted) {
    // pass_fd is -1 when nothing is handed over. It is not closed here: whoever opened it still
    // owns it afterwards.
    const int fd = ConnectToWaiting(host.system->root, waiting.socket);
    if (fd < 0) return false;
    Reply reply{};
    // A reply that is late or of another size counts as no answer.
    const bool answered =
        SendMessage(fd, &request, sizeof request, pass_fd) &&
        ReceiveMessage(fd, &reply, sizeof reply, kHandoverAnswerMs) ==
            static_cast<ssize_t>(sizeof reply);
    close(fd);
    // A refusal comes back with another answer than the wanted one, so it reads as false just as a
    // call that is gone does.
    return answered && reply.magic == kHandoverMagic &&
           reply.answer == static_cast<uint8_t>(wanted) && reply.user_id == request.user_id;
}

// The question to the caller: "Your call on node 1 was cut off 3 minutes ago, in pellix."
std::string Offer(const Reply &facts, int64_t now) {
    const std::string plugin = TextOf(facts.plugin);
    // The time is held at 0 or more, since a clock set back after the line was lost would make it
    // negative.
    return "\nYour call on node " + std::to_string(facts.node) + " was cut off " +
           MinutesText(std::max<int64_t>(now - facts.cut_off, 0)) + " ago, " +
           (plugin.empty() ? std::string("at the menu") : "in " + plugin) +
           ".\nTake it up where it was?";
}

// The call's keys waiting in this line's queue, as one Keys message's payload.
std::string KeysOf(session::Session &session) {
    std::string keys;
    // The size is tested before a key is added, so the last key may run past kKeysPerMessage; the
    // room left out of that constant takes it and the type byte. Keys beyond that stay queued for
    // the relay's next round.
    while (!session.queue.empty() && keys.size() < kKeysPerMessage) {
        const session::InputKey &key = session.queue.front();
        AppendKey(&keys, key.pc_key, key.bytes);
        session.queue.pop_front();
    }
    return keys;
}

// Does what a message of the call asks of the line; false when the relay cannot answer.
bool Serve(session::Session &session, session::Backend &line, int fd, Relay type,
           std::string_view payload) {
    // The requests run to their end right here: while a program or a transfer has the line, the
    // relay passes no keys and reads no further message.
    switch (type) {
        case Relay::Output:
            line.Write(session, payload);
            return true;
        case Relay::Run: {
            session::LineProgram program;
            std::string_view words;
            if (UnpackBound(payload, &program.most_bytes, &program.dir, &words)) {
                // The words are parted by zero bytes: "sz\0-b\0file" gives three arguments.
                // std::min turns npos into the end of the text for the last word; without it end +
                // 1 would wrap to 0 and the loop would start over. A zero byte at the very end
                // adds no empty argument.
                for (size_t at = 0; at < words.size();) {
                    const size_t end = std::min(words.find('\0', at), words.size());
                    program.argv.emplace_back(words.substr(at, end - at));
                    at = end + 1;
                }
            }
            // A payload that cannot be unpacked leaves argv empty: nothing is run, and the call
            // still gets its answer, -1, instead of waiting for one.
            const int32_t status =
                program.argv.empty() ? -1 : line.RunOnLine(session, program);
            // The status goes as the raw bytes of an int32_t; both ends are on one machine, so the
            // byte order agrees.
            return SendRelay(fd, Relay::Ran,
                             std::string_view(reinterpret_cast<const char *>(&status),
                                              sizeof status),
                             session::kStalledWriteMs);
        }
        case Relay::Offer: {
            // The payload is two texts parted by the first zero byte. Without that byte nothing is
            // offered, and the answer is a failure with an empty reason.
            const size_t split = payload.find('\0');
            std::string why;
            const std::string link =
                split == std::string_view::npos
                    ? std::string()
                    : line.OfferDownload(session, std::string(payload.substr(0, split)),
                                         std::string(payload.substr(split + 1)), &why);
            // The first byte tells the outcome: 0 with the reason behind it, or 1 with the link.
            // The 0 is added as a char, since a string literal "\0" would add nothing.
            const std::string answer = link.empty() ? '\0' + why : '\1' + link;
            return SendRelay(fd, Relay::Offered, answer, session::kStalledWriteMs);
        }
        case Relay::Fetch: {
            const char outcome = static_cast<char>(line.WaitForFetch(session));
            return SendRelay(fd, Relay::Fetched, std::string_view(&outcome, 1),
                             session::kStalledWriteMs);
        }
        case Relay::Upload: {
            uint64_t most_bytes = 0;
            std::filesystem::path dir;
            std::string_view rest;
            // The preset reason is the one sent when the payload cannot be unpacked and
            // ReceiveUpload is not reached.
            std::string name, why = "the upload was asked for wrongly";
            const session::SideTransfer outcome =
                UnpackBound(payload, &most_bytes, &dir, &rest)
                    ? line.ReceiveUpload(session, dir, most_bytes, &name, &why)
                    : session::SideTransfer::Failed;
            // The answer is one byte of outcome, the file's name, a zero byte and the reason, so
            // that the two texts can be told apart again.
            std::string answer(1, static_cast<char>(outcome));
            answer += name;
            answer += '\0';
            answer += why;
            return SendRelay(fd, Relay::Uploaded, answer, session::kStalledWriteMs);
        }
        default:
            // A message of another type is passed over and the relay goes on.
            return true;
    }
}

// Serves what the call has sent so far; false once it has closed its end (or is gone).
bool ServeCall(session::Session &session, session::Backend &line, int fd, std::string *buffer) {
    for (;;) {
        // The socket gives one whole message for each recv, and what does not fit the buffer is
        // lost, so it has room for the largest.
        buffer->resize(kMostRelayMessage);
        const ssize_t got = recv(fd, buffer->data(), buffer->size(), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        // Nothing more is waiting, but the call is still there.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // 0 means that the call closed its end; other errors are taken the same way. Past this
        // test at least the type byte was read, so got - 1 cannot fall below 0.
        if (got <= 0) return false;
        // The payload points into the buffer, which the next recv overwrites; Serve has to be done
        // with it, or have copied it, when it returns.
        const std::string_view payload =
            std::string_view(*buffer).substr(1, static_cast<size_t>(got) - 1);
        if (!Serve(session, line, fd, static_cast<Relay>((*buffer)[0]), payload)) return false;
    }
}

// While the board shuts down: the call's last words go out until it closes its end.
void RelayLastWords(session::Session &session, session::Backend &line, int fd,
                    std::string *buffer) {
    const int64_t deadline = session::SteadyMs() + kRelayShutdownMs;
    for (int64_t now = session::SteadyMs(); now < deadline; now = session::SteadyMs()) {
        pollfd call{fd, POLLIN, 0};
        // The wait shrinks with the time left, so a call that goes on talking cannot stretch the
        // limit. A signal is no reason to stop: ServeCall does not block and just finds nothing to
        // read.
        if (poll(&call, 1, static_cast<int>(deadline - now)) < 0 && errno != EINTR) break;
        const bool open = ServeCall(session, line, fd, buffer);
        line.Wait(session, 0);  // what was written goes out
        // Tested after the Wait above, so that output sent just before the call closed still gets
        // to the caller.
        if (!open) break;
    }
}

}  // namespace

int OfferWaitingCall(services::Host &host, Door &door, int64_t call_row) {
    const int user = static_cast<int>(host.user.user_id);
    // Calls wait under their caller's user number; without one there is nothing to look for.
    if (user <= 0) return -1;
    const std::vector<FoundCall> found = FindWaitingCalls(host.system->root, user);
    if (found.empty()) return -1;
    // The list is not empty here, which the dereference needs.
    const FoundCall &latest = *std::max_element(
        found.begin(), found.end(),
        [](const FoundCall &a, const FoundCall &b) { return a.facts.cut_off < b.facts.cut_off; });
    const std::string node = std::to_string(latest.facts.node);
    Say(host, Offer(latest.facts, host.session->backend->Seconds()));
    const bool take = services::AskYesNo(host, true);
    // The line ended during the question. The waiting call has been told nothing, so it goes on
    // waiting.
    if (host.session->end_requested) return -1;
    if (!take) {
        // Logged only when the call confirms that it ends; either way this connection goes on as a
        // new call.
        if (Exchange(host, latest, LineFacts(host, door, call_row, Ask::End), -1,
                     Answer::Ended)) {
            services::LogLine(host, 0, mail::CallerName(host.user) +
                                           " chose a new call; the call waiting on node " + node +
                                           " ends");
        }
        return -1;
    }
    int pair[2];
    // SOCK_SEQPACKET keeps the borders between messages, on which the relay depends. SOCK_CLOEXEC
    // keeps both ends out of programs started on the line, which would otherwise hold the socket
    // open after the relay is over.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        services::LogLine(host, 0, std::string("The waiting call cannot be taken up: ") +
                                       std::strerror(errno));
        Say(host, kGoneMeanwhile);
        return -1;
    }
    const bool taken = Exchange(host, latest, LineFacts(host, door, call_row, Ask::Take),
                                pair[1], Answer::Taken);
    // The waiting call has its own copy by now, or did not take it. Were this one left open, recv
    // on the other end would not report the call's closing, and the relay would not notice that
    // the call is over.
    close(pair[1]);
    if (!taken) {
        close(pair[0]);
        Say(host, kGoneMeanwhile);
        return -1;
    }
    services::LogLine(host, 0, mail::CallerName(host.user) + " takes up his call on node " +
                                   node + "; this line is relayed to it");
    // The descriptor now belongs to the function's caller; RelayLine uses it but does not close
    // it.
    return pair[0];
}

void RelayLine(session::Session &session, Door &door, int relay_fd) {
    session::Backend &line = door.backend();
    // What this process still has to say goes out before the call's first output.
    session::Flush(session);
    // Lets the Wait at the end of the loop wake for the call's messages as well as for keys;
    // otherwise its output could lie there for up to kRelayWaitMs.
    session.wake_fd = relay_fd;
    int columns = door.columns();
    int rows = door.rows();
    std::string buffer;
    for (;;) {
        // The call is served before the line's end is looked at, so what it had already sent is
        // still written.
        if (!ServeCall(session, line, relay_fd, &buffer)) break;
        if (session.end_requested) {
            // In a shutdown the call is ending by itself and may have more to say. For another
            // reason it is told why the line went, so that it can decide whether to wait again.
            if (session.end_reason == "shutdown") {
                RelayLastWords(session, line, relay_fd, &buffer);
            } else {
                SendRelay(relay_fd, Relay::Gone, session.end_reason, session::kStalledWriteMs);
            }
            break;
        }
        const std::string keys = KeysOf(session);
        if (!keys.empty() &&
            !SendRelay(relay_fd, Relay::Keys, keys, session::kStalledWriteMs)) {
            break;
        }
        // Only a change is sent, since the call got the first size with the request that took it
        // up.
        if (door.columns() != columns || door.rows() != rows) {
            columns = door.columns();
            rows = door.rows();
            const int32_t size[2] = {columns, rows};
            if (!SendRelay(relay_fd, Relay::Window,
                           std::string_view(reinterpret_cast<const char *>(size), sizeof size),
                           session::kStalledWriteMs)) {
                break;
            }
        }
        // No wait while keys are left over from a long paste: they go out in the next round at
        // once.
        if (session.queue.empty()) line.Wait(session, kRelayWaitMs);
    }
    // The session must not go on watching a descriptor that is soon closed elsewhere.
    session.wake_fd = -1;
}

}  // namespace call
