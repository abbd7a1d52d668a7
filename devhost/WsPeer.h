// One push socket on an accepted HTTP connection, over plain TCP or TLS:
// the upgrade, the frames the hub queues, pongs (answered by Beast while the
// socket reads), the idle time-out and the black hole. Included by the
// server's connection code only.
#pragma once

#include "devhost/PushHub.h"
#include "devhost/State.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>

namespace devhost::detail {

namespace wsasio = boost::asio;
namespace wsbeast = boost::beast;

template <class Stream>
class WsPeer final : public PushSocket {
  public:
    WsPeer(Stream&& stream, State& st)
        : ws_(std::move(stream)),
          st_(st),
          idle_(ws_.get_executor()),
          park_(ws_.get_executor()),
          wake_(ws_.get_executor()) {}
    ~WsPeer() override {
        if (st_.hub) st_.hub->remove(this);
    }
    WsPeer(const WsPeer&) = delete;
    WsPeer& operator=(const WsPeer&) = delete;

    // Accepts the upgrade and serves the socket until it ends.
    wsasio::awaitable<void> run(const wsbeast::http::request<wsbeast::http::string_body>& req,
                                const std::string& userId, const std::string& token) {
        namespace websocket = wsbeast::websocket;
        using wsasio::redirect_error;
        using wsasio::use_awaitable;
        info.user_id = userId;
        info.token = token;
        info.connected_at = st_.now();
        // Registered before the handshake so nothing pushed or revoked while it
        // completes is lost; the queue is written once the socket is open.
        if (st_.hub) st_.hub->add(this);

        wsbeast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout limits{};
        limits.handshake_timeout = std::chrono::milliseconds(st_.settings.wsHandshakeTimeoutMs);
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws_.set_option(limits);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set(wsbeast::http::field::server, "devhost");
        }));
        ws_.control_callback([this](websocket::frame_type kind, wsbeast::string_view payload) {
            if (kind == websocket::frame_type::ping) {
                ++info.pings;
                info.last_ping_payload = std::string(payload);
                info.last_ping_at = st_.now();
            }
            armIdle();
        });

        wsbeast::error_code ec;
        co_await ws_.async_accept(req, redirect_error(use_awaitable, ec));
        if (!ec && !dropped_) {
            open_ = true;
            ws_.text(true);
            armIdle();
            spawn(idleWatch());
            if (!queue_.empty()) startWriter();
            wsbeast::flat_buffer buffer;
            while (!info.blackhole) {
                co_await ws_.async_read(buffer, redirect_error(use_awaitable, ec));
                if (ec) break;
                armIdle();
                st_.violation("data frame from the client on the push socket of user " +
                              info.user_id);
                buffer.consume(buffer.size());
            }
            // A black-holed socket stays connected, silent, until it is dropped.
            if (info.blackhole && !dropped_) {
                park_.expires_at(std::chrono::steady_clock::time_point::max());
                co_await park_.async_wait(redirect_error(use_awaitable, ec));
            }
        }
        open_ = false;
        if (st_.hub) st_.hub->remove(this);
        idle_.cancel();
        wsbeast::get_lowest_layer(ws_).socket().close(ec);
        // The writer and the idle watch refer to this object: wait for them.
        while (children_ > 0) {
            wake_.expires_at(std::chrono::steady_clock::time_point::max());
            co_await wake_.async_wait(redirect_error(use_awaitable, ec));
        }
    }

    void send(std::string text) override {
        if (closing_ || dropped_ || info.blackhole) return;
        queue_.push_back(Out{false, 0, std::move(text)});
        if (open_) startWriter();
    }

    void close(uint16_t code, std::string reason) override {
        if (closing_ || dropped_) return;
        closing_ = true;
        queue_.push_back(Out{true, code, std::move(reason)});
        if (open_) startWriter();
    }

    void abort() override {
        dropped_ = true;
        wsbeast::error_code ignored;
        wsbeast::get_lowest_layer(ws_).socket().close(ignored);
        park_.cancel();
    }

    void blackhole() override {
        // Cancelling the pending read stops Beast from answering pings; the
        // connection itself stays up.
        queue_.clear();
        idle_.cancel();
        wsbeast::error_code ignored;
        wsbeast::get_lowest_layer(ws_).socket().cancel(ignored);
    }

  private:
    struct Out {
        bool close = false;
        uint16_t code = 0;
        std::string text;  // the frame, or the close reason
    };

    void armIdle() {
        if (open_ && !info.blackhole)
            idle_.expires_after(std::chrono::milliseconds(st_.settings.wsIdleTimeoutMs));
    }

    void spawn(wsasio::awaitable<void> child) {
        ++children_;
        wsasio::co_spawn(ws_.get_executor(), std::move(child), [this](std::exception_ptr) {
            --children_;
            wake_.cancel();
        });
    }

    void startWriter() {
        if (writing_) return;
        writing_ = true;
        spawn(writer());
    }

    wsasio::awaitable<void> writer() {
        namespace websocket = wsbeast::websocket;
        using wsasio::redirect_error;
        using wsasio::use_awaitable;
        wsbeast::error_code ec;
        while (!queue_.empty() && open_ && !info.blackhole && !dropped_) {
            Out out = std::move(queue_.front());
            queue_.pop_front();
            if (out.close) {
                websocket::close_reason reason;
                reason.code = out.code;
                reason.reason = out.text.substr(0, reason.reason.max_size());
                co_await ws_.async_close(reason, redirect_error(use_awaitable, ec));
                break;
            }
            co_await ws_.async_write(wsasio::buffer(out.text), redirect_error(use_awaitable, ec));
            if (ec) break;
            ++info.frames_sent;
        }
        writing_ = false;
    }

    wsasio::awaitable<void> idleWatch() {
        using wsasio::redirect_error;
        using wsasio::use_awaitable;
        wsbeast::error_code ec;
        while (open_ && !info.blackhole && !closing_) {
            co_await idle_.async_wait(redirect_error(use_awaitable, ec));
            if (!open_ || info.blackhole || closing_) break;
            // A ping moved the deadline and cancelled this wait: wait again.
            if (std::chrono::steady_clock::now() < idle_.expiry()) continue;
            close(1001, "idle");
        }
    }

    wsbeast::websocket::stream<Stream> ws_;
    State& st_;
    wsasio::steady_timer idle_, park_, wake_;
    std::deque<Out> queue_;
    int children_ = 0;
    bool open_ = false, writing_ = false, closing_ = false, dropped_ = false;
};

}  // namespace devhost::detail
