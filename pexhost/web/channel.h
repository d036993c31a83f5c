// channel.h - inside the web door: the Boost.Beast types of one connection, shared by the
// HTTP door (which accepts the WebSocket) and the web backend (which speaks over it).
//
// A connection has its own io_context, run only by the call's one thread from inside the
// door's and the backend's own waits (never in the background), so every handler runs at a
// point the host chose.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdint>
#include <limits>
#include <optional>

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// The rate policy of a connection's stream, used only to count: every byte read from the
// socket, whatever it carries (request heads, frame heads and masks, empty and control frames,
// payloads), so that what a web caller sends costs the flood allowance whole (web_backend.h).
class CountedReads {
public:
    uint64_t read() const { return read_; }

private:
    friend class beast::rate_policy_access;
    static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    std::size_t available_read_bytes() const noexcept { return kAll; }
    std::size_t available_write_bytes() const noexcept { return kAll; }
    void transfer_read_bytes(std::size_t bytes) noexcept { read_ += bytes; }
    void transfer_write_bytes(std::size_t) const noexcept {}
    void on_timer() const noexcept {}

    uint64_t read_ = 0;
};

using Stream = beast::basic_stream<asio::ip::tcp, asio::any_io_executor, CountedReads>;
using WebSocket = websocket::stream<Stream>;

struct Channel {
    asio::io_context io;
    std::optional<WebSocket> ws;  // once the page's WebSocket is accepted
};

// Starts an asynchronous operation with `start(handler)` and runs the connection's handlers
// until it has completed; its error.
template <class Start>
beast::error_code Await(asio::io_context &io, Start start) {
    beast::error_code result;
    bool done = false;
    start([&](beast::error_code ec, auto &&...) {
        result = ec;
        done = true;
    });
    io.restart();
    while (!done && io.run_one() > 0) {
    }
    return result;
}

}  // namespace web
