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

#include <optional>

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

using WebSocket = websocket::stream<beast::tcp_stream>;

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
