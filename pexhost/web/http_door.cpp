// http_door.cpp - the requests of one web connection: page files, downloads, the WebSocket's
// acceptance (see http_door.h).
#include "pexhost/web/http_door.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <boost/beast/http/file_body.hpp>
#include <chrono>
#include <ctime>
#include <system_error>

#include "pexhost/web/channel.h"
#include "pexhost/web/limits.h"
#include "pexhost/web/origin.h"
#include "pexhost/web/page_files.h"
#include "pexhost/web/tickets.h"

namespace web {
namespace {

namespace http = beast::http;
namespace fs = std::filesystem;
using Request = http::request<http::empty_body>;

// The references that the helpers below share while one ServeRequests call runs; it owns nothing
// and must not outlive that call. Once AcceptWebSocket has moved the stream into the channel, no
// helper may send through this struct again.
struct Door {
    const DoorSetup &setup;
    Channel &channel;
    Stream &stream;
};

// Beast's string_view need not be the standard one, so the two are bridged here. Nothing is
// copied: the text must live until the field is set.
beast::string_view View(std::string_view text) { return {text.data(), text.size()}; }

template <class Body>
void AddHeaders(http::response<Body> &response, bool keep_alive) {
    // set() replaces a field of the same name where insert() would add a second one.
    for (const auto &[name, value] : kSecurityHeaders) response.set(View(name), View(value));
    response.set(http::field::server, "pexhost");
    response.keep_alive(keep_alive);
}

// Writes a whole response, each part within kSendStallMs; false when the browser did not take
// it.
template <class Body>
bool Send(Door &door, http::response<Body> &response) {
    http::response_serializer<Body> serializer(response);
    // Each pass writes one part and renews the deadline, so a large file may take as long as it
    // needs while the browser keeps taking parts; only a stall of kSendStallMs within one part
    // ends it.
    while (!serializer.is_done()) {
        door.stream.expires_after(std::chrono::milliseconds(kSendStallMs));
        const beast::error_code failure = Await(door.channel.io, [&](auto handler) {
            http::async_write_some(door.stream, serializer, handler);
        });
        if (failure) return false;
    }
    return true;
}

bool SendText(Door &door, const Request &request, http::status status, std::string text,
              bool keep_alive) {
    // A head that could not be read may have no version yet.
    http::response<http::string_body> response(status, request.version() == 10 ? 10 : 11);
    AddHeaders(response, keep_alive);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    // A response to HEAD must carry no body. The body is set before prepare_payload(), which
    // derives the length field from it.
    if (request.method() != http::verb::head) response.body() = std::move(text);
    response.prepare_payload();
    return Send(door, response);
}

// Sends an open file as the response body (HEAD: its length only); the file is closed.
bool SendFile(Door &door, const Request &request, beast::file file, uint64_t size,
              std::string_view type, std::string_view disposition, std::string_view cache) {
    const bool keep_alive = request.keep_alive();
    // No body is built for HEAD: the length comes from `size` alone, and the file, held by value,
    // closes on return.
    if (request.method() == http::verb::head) {
        http::response<http::empty_body> response(http::status::ok, request.version());
        AddHeaders(response, keep_alive);
        response.set(http::field::content_type, View(type));
        response.set(http::field::cache_control, View(cache));
        if (!disposition.empty()) response.set(http::field::content_disposition, View(disposition));
        response.content_length(size);
        return Send(door, response);
    }
    http::file_body::value_type body;
    beast::error_code failure;
    body.reset(std::move(file), failure);
    if (failure) {
        return SendText(door, request, http::status::internal_server_error,
                        "The file cannot be read.\n", false);
    }
    http::response<http::file_body> response(std::piecewise_construct,
                                             std::make_tuple(std::move(body)),
                                             std::make_tuple(http::status::ok, request.version()));
    AddHeaders(response, keep_alive);
    response.set(http::field::content_type, View(type));
    response.set(http::field::cache_control, View(cache));
    if (!disposition.empty()) response.set(http::field::content_disposition, View(disposition));
    response.content_length(size);
    return Send(door, response);
}

bool ServePageFile(Door &door, const Request &request, std::string_view path) {
    // The path comes from the request, so it is turned into a file only through ResolvedPageFile;
    // no result is answered like a missing file. The error_code overload keeps is_regular_file
    // from throwing, and a directory ends in the same 404.
    const std::optional<fs::path> file = ResolvedPageFile(door.setup.page_dir, path);
    std::error_code failure;
    if (!file || !fs::is_regular_file(*file, failure)) {
        return SendText(door, request, http::status::not_found, "Not found.\n",
                        request.keep_alive());
    }
    beast::file opened;
    beast::error_code open_failure;
    opened.open(file->c_str(), beast::file_mode::scan, open_failure);
    // The size is asked only of an opened file, and its error lands in the same variable, so the
    // one check below covers both steps. A file that went away after the test above gets 404 here.
    const uint64_t size = open_failure ? 0 : opened.size(open_failure);
    if (open_failure) {
        return SendText(door, request, http::status::not_found, "Not found.\n",
                        request.keep_alive());
    }
    // The empty disposition leaves Content-Disposition out, so the browser shows the file instead
    // of saving it; "no-cache" lets it keep a copy but makes it ask again before using it.
    return SendFile(door, request, std::move(opened), size, ContentType(*file), "", "no-cache");
}

bool ServeDownload(Door &door, const Request &request, std::string_view path) {
    // The caller has already matched the prefix; without that, this would cut into the path or
    // past its end.
    path.remove_prefix(kDownloadPrefix.size());
    // With no slash, find() gives npos and the whole rest is the token: "abc/x.zip" and "abc" both
    // give "abc". The name in the path is not used; the one in the claim is.
    const std::string_view token = path.substr(0, path.find('/'));
    std::optional<Claimed> claimed;
    // Only GET claims the ticket. A HEAD, as a link preview might send, gets the 404 below and
    // does not use the link up.
    if (request.method() == http::verb::get) {
        claimed = ClaimTicket(door.setup.ticket_dir, token, door.setup.address,
                              static_cast<int64_t>(std::time(nullptr)));
    }
    if (!claimed) {
        return SendText(door, request, http::status::not_found,
                        "This download link is not good (any more): a link works once, for a "
                        "few minutes, for the caller it was made for.\n",
                        request.keep_alive());
    }
    beast::file file;
    // The beast::file owns the claimed descriptor from here and closes it when destroyed, so it
    // must not be closed by hand.
    file.native_handle(claimed->fd);
    if (door.setup.log) {
        door.setup.log("Download " + claimed->name + " fetched by " + door.setup.address);
    }
    const bool sent =
        SendFile(door, request, std::move(file), claimed->size, "application/octet-stream",
                 "attachment; filename=\"" + claimed->name + "\"", "no-store");
    // A transfer that broke off leaves the ticket unmarked.
    if (sent) MarkFetched(door.setup.ticket_dir, claimed->id);
    return sent;
}

// Takes the body of a POST to /upload/TOKEN[/NAME] into the upload ticket's file, within its
// limit, each part within kSendStallMs; false when the connection is to end.
bool ServeUpload(Door &door, http::request_parser<http::empty_body> &&head, beast::flat_buffer &buffer,
                 std::string_view path) {
    // A copy, not a reference: the parser is moved from below, and the responses after that still
    // need the version and the keep-alive wish. `path` survives the move because it views the
    // caller's own string.
    const Request request = head.get();
    path.remove_prefix(kUploadPrefix.size());
    // Without a slash the rest is all token, and the name handed to FinishUpload is empty.
    const size_t slash = path.find('/');
    const std::string_view token = path.substr(0, slash);
    const std::string name(slash == std::string_view::npos ? "" : path.substr(slash + 1));
    const std::optional<UploadClaim> claim = ClaimUpload(
        door.setup.ticket_dir, token, door.setup.address, static_cast<int64_t>(std::time(nullptr)));
    if (!claim) {
        SendText(door, request, http::status::not_found,
                 "This upload is not good (any more): it works once, for a few minutes, for the "
                 "caller it was made for.\n",
                 false);
        // The body is still unread, so the connection has to end: its bytes would otherwise be
        // parsed as the next request.
        return false;
    }
    // A declared length is held to the limit before a byte is read (the parser's own limit
    // counts a chunked body as it comes).
    const boost::optional<std::uint64_t> length = head.content_length();
    // The parsed head moves into a parser that writes its body to a file. Beast allows this only
    // while no body byte has been parsed, which is why ServeRequests comes here straight after
    // reading the head.
    http::request_parser<http::file_body> body(std::move(head));
    body.body_limit(claim->limit);
    beast::error_code failure;
    // Uses the same error the parser gives, so both cases end in the 413 below. With a limit of
    // 1000, a declared 1001 fails here before the part file is opened, while 1000 goes on.
    if (length && *length > claim->limit) failure = http::error::body_limit;
    if (!failure) body.get().body().open(claim->part.c_str(), beast::file_mode::write, failure);
    // Any error, from the checks above or from a read, ends the loop. `buffer` may already hold
    // the start of the body, read along with the head, so the same buffer must be passed on.
    while (!failure && !body.is_done()) {
        door.stream.expires_after(std::chrono::milliseconds(kSendStallMs));
        failure = Await(door.channel.io, [&](auto handler) {
            http::async_read_some(door.stream, buffer, body, handler);
        });
    }
    // Closed before the ticket is finished or failed, so neither step works on a file still open
    // for writing here.
    body.get().body().close();
    if (failure) {
        const bool too_large = failure == http::error::body_limit;
        const std::string why = too_large ? "the file is larger than the " +
                                                std::to_string(claim->limit) +
                                                " bytes this board takes"
                                          : "the sending broke off";
        // The claim is settled on both ways out of the transfer: FailUpload with the reason here,
        // FinishUpload below.
        FailUpload(door.setup.ticket_dir, *claim, why);
        // Only a body past the limit is answered. The rest of it stays unread, so the connection
        // ends in either case.
        if (too_large) {
            SendText(door, request, http::status::payload_too_large, "Not taken: " + why + ".\n",
                     false);
        }
        return false;
    }
    if (!FinishUpload(door.setup.ticket_dir, *claim, name)) {
        SendText(door, request, http::status::internal_server_error,
                 "The file cannot be kept.\n", false);
        return false;
    }
    if (door.setup.log) door.setup.log("Upload received from " + door.setup.address);
    // True only when the answer went out and the browser wants the connection kept; ServeRequests
    // then reads the next request.
    return SendText(door, request, http::status::ok, "Received.\n", request.keep_alive()) &&
           request.keep_alive();
}

// Accepts the page's WebSocket, bounded as limits.h says; false when the handshake failed.
bool AcceptWebSocket(Door &door, const Request &request) {
    // The WebSocket stream keeps its own timeouts. A deadline left from reading the request would
    // still fire and cut the call off.
    door.stream.expires_never();
    // The socket now belongs to the channel and `door.stream` is moved from, so the caller must
    // return without using it, whether the handshake succeeds or not.
    WebSocket &ws = door.channel.ws.emplace(std::move(door.stream));
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::milliseconds(kHandshakeMs);
    timeouts.idle_timeout = std::chrono::milliseconds(kWebSocketIdleMs);
    timeouts.keep_alive_pings = true;
    ws.set_option(timeouts);
    // Beast builds the handshake response itself, without AddHeaders, so the Server field is added
    // here; the options have to be set before the accept.
    ws.set_option(websocket::stream_base::decorator([](websocket::response_type &response) {
        response.set(http::field::server, "pexhost");
    }));
    ws.read_message_max(kMostMessageBytes);
    // Each message written goes out as one frame instead of being split.
    ws.auto_fragment(false);
    // The door has already read the upgrade request, so it is handed over; the overload without it
    // would wait for another one.
    const beast::error_code failure =
        Await(door.channel.io, [&](auto handler) { ws.async_accept(request, handler); });
    return !failure;
}

// Waits, kPageIdleMs at most, for the first bytes of the next request when none are there yet.
beast::error_code AwaitRequest(Channel &channel, Stream &stream, beast::flat_buffer &buffer) {
    // Bytes left over from the read before, such as a request sent without waiting for the last
    // response, count as the next request's start.
    if (buffer.size() > 0) return {};
    stream.expires_after(std::chrono::milliseconds(kPageIdleMs));
    size_t got = 0;
    const beast::error_code failure = Await(channel.io, [&](auto handler) {
        // Await's handler ignores the byte count, so this wrapper notes it first. Capturing `got`
        // by reference holds because Await runs the handler before it returns. On failure nothing
        // was read and commit(0) changes nothing.
        stream.async_read_some(buffer.prepare(kMostHeaderBytes),
                               [&got, handler](beast::error_code ec, size_t bytes) mutable {
                                   got = bytes;
                                   handler(ec, bytes);
                               });
    });
    buffer.commit(got);
    return failure;
}

}  // namespace

std::optional<Upgraded> ServeRequests(const DoorSetup &setup) {
    // Created before the stream, which runs on its io_context, and so destroyed after it. It is
    // shared because an accepted WebSocket leaves with it in Upgraded.
    auto channel = std::make_shared<Channel>();
    Stream stream(channel->io);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // Asio has to be told the protocol of a descriptor it did not open; the local address shows
    // which family it is.
    getsockname(setup.fd, reinterpret_cast<sockaddr *>(&local), &length);
    beast::error_code failure;
    stream.socket().assign(local.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(),
                           setup.fd, failure);
    // A failed assign takes no ownership, so the descriptor is closed by hand here; afterwards the
    // stream closes it.
    if (failure) {
        ::close(setup.fd);
        return std::nullopt;
    }
    Door door{setup, *channel, stream};
    // Lives across the loop, since one read may bring bytes of the following request. AwaitRequest
    // prepares kMostHeaderBytes only when the buffer is empty, which fits within this maximum.
    beast::flat_buffer buffer(2 * kMostHeaderBytes);
    for (int served = 0; served < kMostRequests; ++served) {
        // A parser takes one message only, so each round needs a new one.
        http::request_parser<http::empty_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(kMostHeaderBytes));
        failure = AwaitRequest(*channel, stream, buffer);
        if (!failure) {
            // The head's deadline starts once the first bytes are there, apart from the idle wait:
            // a browser silent for 4 s still has 10 s from then, not the rest of the first 5.
            stream.expires_after(std::chrono::milliseconds(kRequestMs));
            failure = Await(channel->io, [&](auto handler) {
                http::async_read_header(stream, buffer, parser, handler);
            });
        }
        // The other side left or stayed silent, so nothing is answered. A close during
        // AwaitRequest shows as asio's eof, since no parser is there to turn it into
        // end_of_stream.
        if (failure == http::error::end_of_stream || failure == beast::error::timeout ||
            failure == asio::error::connection_reset || failure == asio::error::eof) {
            break;
        }
        const Request &request = parser.get();
        if (failure) {
            const bool too_large = failure == http::error::header_limit ||
                                   failure == http::error::buffer_overflow;
            SendText(door, request,
                     too_large ? http::status::request_header_fields_too_large
                               : http::status::bad_request,
                     too_large ? "The request's head is too large.\n" : "Bad request.\n", false);
            break;
        }
        // Copied because `path` views it and must stay valid when the parser is moved into
        // ServeUpload.
        const std::string target(request.target().data(), request.target().size());
        // Query and fragment are cut off: "/index.html?v=2" gives "/index.html". Without either,
        // npos keeps the whole target.
        const std::string_view path =
            std::string_view(target).substr(0, target.find_first_of("?#"));
        // Has to come before the read below, whose empty_body parser refuses any body. Once the
        // parser is moved, `request` must not be used, and both ways out skip the code that does.
        if (request.method() == http::verb::post && path.starts_with(kUploadPrefix)) {
            if (!ServeUpload(door, std::move(parser), buffer, path)) break;
            continue;
        }
        // The rest of the message: a request other than an upload has no body.
        if (!parser.is_done()) {
            stream.expires_after(std::chrono::milliseconds(kRequestMs));
            failure = Await(channel->io, [&](auto handler) {
                http::async_read(stream, buffer, parser, handler);
            });
            if (failure) {
                SendText(door, request, http::status::bad_request, "Bad request.\n", false);
                break;
            }
        }
        if (path == "/ws") {
            const std::string_view origin_header(request[http::field::origin].data(),
                                                 request[http::field::origin].size());
            if (!websocket::is_upgrade(request)) {
                SendText(door, request, http::status::bad_request,
                         "This address takes the board's WebSocket only.\n", false);
                break;
            }
            // Checked before the handshake, so a foreign page never gets an open WebSocket. A
            // missing Origin reads as empty and is refused.
            if (!OriginAllowed(origin_header, OwnOrigins(setup.local_address, setup.local_port),
                               setup.origins)) {
                if (setup.log) {
                    setup.log("A web call from " + setup.address + " refused: its page's origin '" +
                              std::string(origin_header.substr(0, kMostPathBytes)) +
                              "' is not this board's");
                }
                SendText(door, request, http::status::forbidden,
                         "This board takes callers from its own page only.\n", false);
                break;
            }
            // The stream has been moved from, so both outcomes return here rather than reach the
            // shutdown at the end.
            if (!AcceptWebSocket(door, request)) return std::nullopt;
            return Upgraded{channel, NormalOrigin(origin_header)};
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            SendText(door, request, http::status::method_not_allowed,
                     "GET or HEAD only (POST for an upload).\n", false);
            break;
        }
        const bool sent = path.starts_with(kDownloadPrefix) ? ServeDownload(door, request, path)
                                                             : ServePageFile(door, request, path);
        // The loop goes on only after a response that went out whole, and only if the browser
        // keeps the connection.
        if (!sent || !request.keep_alive()) break;
    }
    beast::error_code ignored;
    // Ends the sending side first, so the browser sees the end of the last response; an error no
    // longer matters, as the socket closes next.
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    stream.close();
    return std::nullopt;
}

}  // namespace web
