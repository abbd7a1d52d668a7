/*
 * Offers blocking WebSocket calls on top of Beast's asynchronous ones. The constructor connects,
 * adds TLS when asked and upgrades; afterwards ping(), sendText() and next() each start an
 * operation and run the io_context on the calling thread until it finishes or its limit passes. No
 * thread runs between calls, so nothing is received unless one of them is running. Frames, pongs
 * and the end of the connection go into one queue, from which next() takes the oldest.
 */
#include "devhost/WsClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>

namespace devhost::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

// Keeps the Beast types out of the header and gives the plain and the TLS connection one
// interface. status stays 0 until an upgrade attempt sets it.
struct WsClient::Impl {
    virtual ~Impl() = default;
    virtual bool ping(const std::string& payload) = 0;
    virtual bool sendText(const std::string& text) = 0;
    virtual WsEvent next(int timeoutMs) = 0;
    int status = 0;
};

namespace {

// Runs the context until `done` or the limit; false on the limit.
template <class Pred>
bool runUntil(asio::io_context& io, int timeoutMs, Pred done) {
    // One fixed deadline for the whole wait, so handlers that run without satisfying done() do not
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A context that ran out of work in an earlier call stays stopped, and would return at once
    // without running anything.
    io.restart();
    // Tested before the clock, so a condition that already holds succeeds even with a limit of 0.
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Zero means either that the time ran out or that no work was left; only the second stops
        // the context, which must be restarted before it can run again.
        if (io.run_one_for(deadline - now) == 0 && io.stopped()) io.restart();
    }
    return true;
}

// The socket itself (or TLS over it) carries the WebSocket, not Beast's
// timed stream: every wait here has its own limit (runUntil), so the timed
// stream's timers and type-erased executor would only add compiling, and
// each WebSocket stream instantiated under the sanitizers costs a minute.
template <class Next>
struct Conn final : WsClient::Impl {
    // The first argument is kept for running the context; the rest build the stream, io alone for
    // plain TCP, io and the TLS context for TLS.
    template <class... Args>
    explicit Conn(asio::io_context& io, Args&&... args)
        : io_(io), ws(std::forward<Args>(args)...) {}

    bool upgrade(uint16_t port, const std::string& target) {
        // Beast calls this only while a read is in progress, so a pong is queued during next().
        // Pings and closes are not queued here; a close arrives as the read's error.
        ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong)
                events_.push_back(WsEvent{WsEvent::Kind::Pong, std::string(payload)});
        });
        bool done = false;
        beast::error_code result;
        ws.async_handshake(res_, "127.0.0.1:" + std::to_string(port), target,
                           [&](beast::error_code ec) {
                               result = ec;
                               done = true;
                           });
        if (!runUntil(io_, 5000, [&] { return done; })) return false;
        // Taken before the result is judged: a refused upgrade is an error too, but its HTTP
        // reply, a 401 for instance, is still in res_.
        status = res_.result_int();
        return !result;
    }

    bool ping(const std::string& payload) override {
        bool done = false;
        beast::error_code result;
        // Completion means the ping was sent; the pong is a separate event for next().
        ws.async_ping(websocket::ping_data(payload), [&](beast::error_code ec) {
            result = ec;
            done = true;
        });
        return runUntil(io_, 5000, [&] { return done; }) && !result;
    }

    bool sendText(const std::string& text) override {
        bool done = false;
        beast::error_code result;
        ws.text(true);
        ws.async_write(asio::buffer(text), [&](beast::error_code ec, size_t) {
            result = ec;
            done = true;
        });
        return runUntil(io_, 5000, [&] { return done; }) && !result;
    }

    WsEvent next(int timeoutMs) override {
        // A read left over from a timed-out call, or from one that a pong satisfied, is still
        // pending and is used again, because a WebSocket stream allows one read at a time. After a
        // close or failure no further read starts.
        if (!reading_ && !ended_) {
            reading_ = true;
            ws.async_read(buffer_, [this](beast::error_code ec, size_t) {
                reading_ = false;
                if (!ec) {
                    events_.push_back(
                        WsEvent{WsEvent::Kind::Frame, beast::buffers_to_string(buffer_.data())});
                    // Without this the next frame would be appended to the bytes of this one.
                    buffer_.consume(buffer_.size());
                    return;
                }
                ended_ = true;
                if (ec == websocket::error::closed)
                    events_.push_back(
                        WsEvent{WsEvent::Kind::Closed, "", ws.reason().code,
                                std::string(ws.reason().reason.data(), ws.reason().reason.size())});
                else
                    events_.push_back(WsEvent{WsEvent::Kind::Failed, ec.message()});
            });
        }
        // An event already queued is returned without waiting. On the limit the default WsEvent
        // says Timeout, and the pending read stays for the next call.
        if (!runUntil(io_, timeoutMs, [&] { return !events_.empty(); })) return WsEvent{};
        WsEvent e = std::move(events_.front());
        events_.pop_front();
        return e;
    }

    asio::io_context& io_;
    websocket::stream<Next> ws;
    websocket::response_type res_;
    beast::flat_buffer buffer_;
    std::deque<WsEvent> events_;
    bool reading_ = false, ended_ = false;
};

// The I/O and TLS contexts a connection runs on; they outlive it.
struct WsHolder {
    asio::io_context io;
    std::optional<asio::ssl::context> ctx;
};

}  // namespace

// Builds the object even when connecting fails, so the caller learns the outcome from status().
WsClient::WsClient(uint16_t port, const std::string& target, std::optional<ClientTls> tls) {
    // The connection goes before the contexts it was made on.
    struct Owned : WsClient::Impl {
        std::unique_ptr<WsHolder> holder = std::make_unique<WsHolder>();
        std::unique_ptr<WsClient::Impl> conn;
        bool ping(const std::string& p) override { return conn && conn->ping(p); }
        bool sendText(const std::string& t) override { return conn && conn->sendText(t); }
        WsEvent next(int ms) override {
            return conn ? conn->next(ms) : WsEvent{WsEvent::Kind::Failed, "not open"};
        }
        ~Owned() override { conn.reset(); }
    };
    auto owned = std::make_unique<Owned>();
    asio::io_context& io = owned->holder->io;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    beast::error_code ec;
    if (!tls) {
        // The first io becomes Conn's io_, the second constructs the socket.
        auto conn = std::make_unique<Conn<tcp::socket>>(io, io);
        beast::get_lowest_layer(conn->ws).connect(endpoint, ec);
        // The return value is not needed: upgrade() leaves its outcome in conn->status, copied
        // below.
        if (!ec) conn->upgrade(port, target);
        owned->status = conn->status;
        owned->conn = std::move(conn);
    } else {
        // Lives in the holder because the TLS stream made from it must not outlive it.
        auto& ctx = owned->holder->ctx.emplace(asio::ssl::context::tls_client);
        ctx.load_verify_file(tls->caFile, ec);
        ctx.set_verify_mode(asio::ssl::verify_peer);
        auto conn = std::make_unique<Conn<asio::ssl::stream<tcp::socket>>>(io, io, ctx);
        beast::get_lowest_layer(conn->ws).connect(endpoint, ec);
        // TLS has to be established first, since the upgrade request travels inside it.
        if (!ec) conn->ws.next_layer().handshake(asio::ssl::stream_base::client, ec);
        if (!ec) conn->upgrade(port, target);
        owned->status = conn->status;
        owned->conn = std::move(conn);
    }
    impl_ = std::move(owned);
}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
WsClient::~WsClient() = default;

int WsClient::status() const {
    return impl_->status;
}
bool WsClient::ping(const std::string& payload) {
    return impl_->ping(payload);
}
bool WsClient::sendText(const std::string& text) {
    return impl_->sendText(text);
}
WsEvent WsClient::next(int timeoutMs) {
    return impl_->next(timeoutMs);
}

}  // namespace devhost::testing
