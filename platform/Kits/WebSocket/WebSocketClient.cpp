#include "Kits/WebSocket/WebSocketClient.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "Core/Runtime.h"
#include "Dispatch/Activity.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/WebSocket/SocketThread.h"
#include "Kits/WebSocket/WebSocketURL.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr double kDefaultHandshakeTimeout = 15;

struct HandshakeTimeoutSetting {
    std::atomic<double> seconds{kDefaultHandshakeTimeout};
};

std::atomic<double>& handshakeTimeout() {
    return platform::Runtime::current().slot<HandshakeTimeoutSetting>().seconds;
}

// Codes a client may put in a close frame (RFC 6455 7.4).
bool sendableCloseCode(int64_t code) {
    if (code >= 3000 && code <= 4999) return true;
    if (code < 1000 || code > 1014) return false;
    return code != 1004 && code != 1005 && code != 1006;
}

// A close frame carries at most 123 bytes of reason; cut at a UTF-8
// character boundary so the peer still reads valid text.
std::string clampReason(const std::string& reason) {
    if (reason.size() <= 123) return reason;
    size_t n = 123;
    while (n > 0 && (static_cast<unsigned char>(reason[n]) & 0xC0) == 0x80) --n;
    return reason.substr(0, n);
}

}  // namespace

namespace kits {

// Over the socket itself, not Beast's timed stream: the handshake has its own
// timer and nothing here sets the timed stream's time-outs, while its timers
// and type-erased executor made this the slowest source of the library to
// compile under the sanitizers.
using PlainStream = websocket::stream<tcp::socket>;
using TlsStream = websocket::stream<beast::ssl_stream<tcp::socket>>;

struct WebSocketClient::Impl : platform::detail::SocketUser,
                               std::enable_shared_from_this<WebSocketClient::Impl> {
    enum class Phase { Idle, Connecting, Open, Closing, Done };
    struct Outgoing {
        enum Kind { Text, Ping, Close } kind;
        std::string payload;
        int64_t code = 0;
    };

    // ---- shared with the owning thread (under mutex) ----
    std::mutex mutex;
    std::weak_ptr<WebSocketDelegate> delegate;
    dispatch_queue_t queue;
    // The state the owner sees. Only the owner's side writes it: close()
    // on the owner's thread, every other change on the delegate queue just
    // before the event that reports it. So a state read on that queue moves
    // only between the owner's own steps, never behind its back.
    std::atomic<int> readyState{static_cast<int>(WebSocketReadyState::Connecting)};
    std::atomic<bool> openDelivered{false};  // the delegate heard of the open
    std::atomic<bool> detached{false};       // the owning client is gone
    bool openCalled = false;

    // ---- socket thread only ----
    std::string urlText;
    std::optional<platform::detail::WebSocketURL> url;
    double handshakeTimeout = kDefaultHandshakeTimeout;
    Phase phase = Phase::Idle;
    std::optional<asio::ssl::context> tlsContext;
    std::variant<std::monostate, PlainStream, TlsStream> ws;
    std::optional<tcp::resolver> resolver;
    std::optional<asio::steady_timer> timer;
    websocket::response_type upgradeResponse;
    beast::flat_buffer readBuffer;
    std::deque<Outgoing> outgoing;
    std::optional<Outgoing> writing;
    int64_t sentCloseCode = WebSocketCloseNormal;
    std::string sentCloseReason;
    platform::detail::ActivityToken pending;  // connecting, or closing by us

    explicit Impl(std::string u) : queue(dispatch_get_main_queue()), urlText(std::move(u)) {
        url = platform::detail::parseWebSocketURL(urlText);
    }

    std::string loggable() const { return url ? url->loggable() : std::string("(invalid URL)"); }

    template <class F>
    void withStream(F&& f) {
        if (auto* p = std::get_if<PlainStream>(&ws)) f(*p);
        if (auto* t = std::get_if<TlsStream>(&ws)) f(*t);
    }

    // ---- delivery ----
    // What an event does to the owner's state when it reaches the queue.
    enum class Transition { None, ToOpen, ToClosed };

    void deliver(Transition transition, std::function<void(WebSocketDelegate&)> event) {
        dispatch_queue_t q;
        {
            std::lock_guard lock(mutex);
            q = queue;
        }
        if (detached) return;
        dispatch_async(q, [self = shared_from_this(), transition, event = std::move(event)] {
            if (self->detached || !self->applyTransition(transition)) return;
            std::shared_ptr<WebSocketDelegate> d;
            {
                std::lock_guard lock(self->mutex);
                d = self->delegate.lock();
            }
            if (d) event(*d);
        });
    }

    // On the delegate queue: moves the owner's state; false when the event
    // must not reach the delegate.
    bool applyTransition(Transition transition) {
        switch (transition) {
            case Transition::ToOpen: {
                // An owner that closed meanwhile never hears of the open; the
                // close it asked for ends the fresh connection.
                int expected = static_cast<int>(WebSocketReadyState::Connecting);
                if (!readyState.compare_exchange_strong(
                        expected, static_cast<int>(WebSocketReadyState::Open)))
                    return false;
                openDelivered = true;
                return true;
            }
            case Transition::ToClosed:
                readyState = static_cast<int>(WebSocketReadyState::Closed);
                return true;
            case Transition::None:
                // Messages and pongs only ever follow an open event.
                return openDelivered;
        }
        return false;
    }

    // ---- ending ----
    // Stops every pending operation on the socket; handlers then see errors
    // and, the phase being Done, do nothing.
    void teardown() {
        if (timer) timer->cancel();
        if (resolver) resolver->cancel();
        withStream([](auto& s) {
            beast::error_code ignored;
            beast::get_lowest_layer(s).close(ignored);
        });
    }

    void fail(int64_t code, std::string description, JsonValue userInfo = JsonValue::object()) {
        if (phase == Phase::Done) return;
        phase = Phase::Done;
        teardown();
        LOG_WARNING("WebSocket %s failed: %s", loggable().c_str(), description.c_str());
        NSError error = NSError::make(WebSocketErrorDomain, code, std::move(description));
        error.userInfo = std::move(userInfo);
        deliver(Transition::ToClosed, [error](WebSocketDelegate& d) { d.didFailWithError(error); });
        pending.end();
    }

    void finishClosed(int64_t code, std::string reason, bool clean) {
        if (phase == Phase::Done) return;
        phase = Phase::Done;
        teardown();
        LOG_INFO("WebSocket %s closed: code %lld, clean %d", loggable().c_str(),
                 static_cast<long long>(code), clean ? 1 : 0);
        deliver(Transition::ToClosed,
                [code, reason = std::move(reason), clean](WebSocketDelegate& d) {
                    d.didCloseWithCode(code, reason, clean);
                });
        pending.end();
    }

    void abortForShutdown() override {
        phase = Phase::Done;
        // Nothing is delivered any more, so the state is set here.
        readyState = static_cast<int>(WebSocketReadyState::Closed);
        detached = true;
        teardown();
        pending.end();
    }

    // ---- connecting ----
    void start() {
        if (phase != Phase::Idle) return;
        if (!url) {
            fail(WebSocketErrorInvalidURL, "not a ws: or wss: URL");
            return;
        }
        phase = Phase::Connecting;
        auto& io = platform::detail::socketContext();
        try {
            if (url->secure) {
                tlsContext.emplace(asio::ssl::context::tls_client);
                beast::error_code ec;
                tlsContext->set_default_verify_paths(ec);
                if (const char* ca = std::getenv("PHONECLIENT_CA_FILE"); ca && *ca) {
                    tlsContext->load_verify_file(ca, ec);
                    if (ec)
                        LOG_WARNING("WebSocket: cannot load the CA file: %s", ec.message().c_str());
                }
                tlsContext->set_verify_mode(asio::ssl::verify_peer);
                ws.emplace<TlsStream>(io, *tlsContext);
            } else {
                ws.emplace<PlainStream>(io);
            }
            resolver.emplace(io);
            timer.emplace(io);
        } catch (const std::exception& e) {
            fail(WebSocketErrorTLSFailed, std::string("cannot set up the connection: ") + e.what());
            return;
        }

        timer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(handshakeTimeout)));
        timer->async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->phase != Phase::Connecting) return;
            self->fail(WebSocketErrorHandshakeTimedOut, "the WebSocket handshake timed out");
        });
        resolver->async_resolve(
            url->host, url->port,
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                self->onResolve(ec, std::move(results));
            });
    }

    void onResolve(beast::error_code ec, tcp::resolver::results_type results) {
        if (phase != Phase::Connecting) return;
        if (ec) {
            fail(WebSocketErrorConnectFailed, "cannot resolve " + url->host + ": " + ec.message());
            return;
        }
        withStream([&](auto& s) {
            asio::async_connect(
                beast::get_lowest_layer(s), results,
                [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                    self->onConnect(ec);
                });
        });
    }

    void onConnect(beast::error_code ec) {
        if (phase != Phase::Connecting) return;
        if (ec) {
            fail(WebSocketErrorConnectFailed,
                 "cannot connect to " + url->hostHeader + ": " + ec.message());
            return;
        }
        if (auto* t = std::get_if<TlsStream>(&ws)) {
            auto& tls = t->next_layer();
            // SNI for names only; the certificate must match the host.
            beast::error_code addrEc;
            asio::ip::make_address(url->host, addrEc);
            if (addrEc) SSL_set_tlsext_host_name(tls.native_handle(), url->host.c_str());
            tls.set_verify_callback(asio::ssl::host_name_verification(url->host));
            tls.async_handshake(
                asio::ssl::stream_base::client,
                [self = shared_from_this()](beast::error_code ec) { self->onTlsHandshake(ec); });
            return;
        }
        upgrade();
    }

    void onTlsHandshake(beast::error_code ec) {
        if (phase != Phase::Connecting) return;
        if (ec) {
            fail(WebSocketErrorTLSFailed, "TLS handshake failed: " + ec.message());
            return;
        }
        upgrade();
    }

    void upgrade() {
        withStream([&](auto& s) {
            s.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
                // Runs inside a read this object's handlers keep alive.
                if (kind != websocket::frame_type::pong || phase == Phase::Done) return;
                NSData data(payload.data(), payload.size());
                deliver(Transition::None, [data](WebSocketDelegate& d) { d.didReceivePong(data); });
            });
            s.async_handshake(
                upgradeResponse, url->hostHeader, url->target,
                [self = shared_from_this()](beast::error_code ec) { self->onUpgrade(ec); });
        });
    }

    void onUpgrade(beast::error_code ec) {
        if (phase != Phase::Connecting) return;
        if (ec) {
            const unsigned status = upgradeResponse.result_int();
            if (status != 0 && status != 101) {
                JsonValue info = JsonValue::object();
                info[WebSocketHTTPStatusCodeKey] = status;
                fail(WebSocketErrorUpgradeRefused,
                     "the server refused the WebSocket upgrade with HTTP " + std::to_string(status),
                     std::move(info));
            } else if (ec == beast::http::error::end_of_stream || ec == asio::error::eof ||
                       ec == asio::error::connection_reset) {
                fail(WebSocketErrorConnectionLost,
                     "the connection ended during the upgrade: " + ec.message());
            } else {
                fail(WebSocketErrorProtocol, "bad WebSocket upgrade answer: " + ec.message());
            }
            return;
        }
        timer->cancel();
        phase = Phase::Open;
        // When the owner asked to close meanwhile, that request (queued
        // behind this handler) closes the fresh connection, and the open
        // event is dropped on the delegate queue.
        LOG_INFO("WebSocket %s open", loggable().c_str());
        deliver(Transition::ToOpen, [](WebSocketDelegate& d) { d.webSocketDidOpen(); });
        pending.end();  // an idle open socket is not pending work
        readNext();
        pumpWrites();
    }

    // ---- reading ----
    void readNext() {
        withStream([&](auto& s) {
            s.async_read(readBuffer, [self = shared_from_this()](beast::error_code ec, size_t) {
                self->onRead(ec);
            });
        });
    }

    void onRead(beast::error_code ec) {
        if (phase == Phase::Done) return;
        if (!ec) {
            std::string text = beast::buffers_to_string(readBuffer.data());
            readBuffer.consume(readBuffer.size());
            deliver(Transition::None,
                    [text = std::move(text)](WebSocketDelegate& d) { d.didReceiveMessage(text); });
            readNext();
            return;
        }
        if (ec == websocket::error::closed) {
            reportCloseHandshake();
            return;
        }
        if (phase == Phase::Closing) {
            // Our close frame went out but the peer never answered one.
            finishClosed(WebSocketCloseAbnormal, "", false);
            return;
        }
        if (ec == asio::error::operation_aborted) return;
        fail(WebSocketErrorConnectionLost, "the WebSocket connection was lost: " + ec.message());
    }

    // Close frames went both ways: report the peer's code and reason (ours
    // when its frame had none).
    void reportCloseHandshake() {
        int64_t code = WebSocketCloseNormal;
        std::string reason;
        withStream([&](auto& s) {
            const auto& r = s.reason();
            code = r.code;
            reason = std::string(r.reason.data(), r.reason.size());
        });
        if (code == websocket::close_code::none) {
            code = phase == Phase::Closing ? sentCloseCode : 1005;
            reason = phase == Phase::Closing ? sentCloseReason : "";
        }
        finishClosed(code, std::move(reason), true);
    }

    // ---- writing: one frame at a time, in order ----
    void enqueue(Outgoing out) {
        if (phase != Phase::Open) return;
        if (out.kind == Outgoing::Close) phase = Phase::Closing;
        outgoing.push_back(std::move(out));
        pumpWrites();
    }

    void pumpWrites() {
        if (writing || outgoing.empty() || phase == Phase::Done) return;
        writing = std::move(outgoing.front());
        outgoing.pop_front();
        auto done = [self = shared_from_this()](beast::error_code ec, size_t = 0) {
            self->onWritten(ec);
        };
        withStream([&](auto& s) {
            switch (writing->kind) {
                case Outgoing::Text:
                    s.text(true);
                    s.async_write(asio::buffer(writing->payload), done);
                    break;
                case Outgoing::Ping:
                    s.async_ping(
                        websocket::ping_data(writing->payload.data(), writing->payload.size()),
                        [done](beast::error_code ec) { done(ec); });
                    break;
                case Outgoing::Close:
                    // A read that starts on frames already buffered yields
                    // once, holding the stream's read side, before it hands
                    // a control frame to the callback. Should the peer's close
                    // frame be among them and our close frame's write finish
                    // during that yield, the close waits for the read side and
                    // the read then waits for the write side the close holds:
                    // neither ever resumes. Without a callback such a read
                    // takes the close frame at once and the close completes
                    // from it. Pongs are ignored from here on anyway.
                    s.control_callback();
                    s.async_close(
                        websocket::close_reason(static_cast<websocket::close_code>(writing->code),
                                                beast::string_view(writing->payload)),
                        [done](beast::error_code ec) { done(ec); });
                    break;
            }
        });
    }

    void onWritten(beast::error_code ec) {
        const bool wasClose = writing && writing->kind == Outgoing::Close;
        writing.reset();
        if (phase == Phase::Done) return;
        if (wasClose) {
            if (!ec)
                reportCloseHandshake();
            else
                finishClosed(WebSocketCloseAbnormal, "", false);
            return;
        }
        // A failed write also fails the pending read, which reports it.
        if (!ec) pumpWrites();
    }

    // ---- requests from the owning thread ----
    void closeRequested(int64_t code, std::string reason) {
        switch (phase) {
            case Phase::Idle:
            case Phase::Connecting:
                finishClosed(WebSocketCloseAbnormal, "", false);
                break;
            case Phase::Open:
                sentCloseCode = code;
                sentCloseReason = reason;
                enqueue({Outgoing::Close, std::move(reason), code});
                break;
            case Phase::Closing:
            case Phase::Done:
                break;
        }
    }

    void ownerGone() {
        if (phase == Phase::Open)
            closeRequested(WebSocketCloseGoingAway, "");
        else if (phase != Phase::Closing && phase != Phase::Done)
            abortForShutdown();
    }
};

WebSocketClient::WebSocketClient(std::string url)
    : url_(url), impl_(std::make_shared<Impl>(std::move(url))) {}

WebSocketClient::~WebSocketClient() {
    impl_->detached = true;
    bool started;
    {
        std::lock_guard lock(impl_->mutex);
        started = impl_->openCalled;
    }
    if (!started) return;
    asio::post(platform::detail::socketContext(), [impl = impl_] { impl->ownerGone(); });
}

std::shared_ptr<WebSocketDelegate> WebSocketClient::delegate() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->delegate.lock();
}

void WebSocketClient::setDelegate(const std::shared_ptr<WebSocketDelegate>& delegate) {
    std::lock_guard lock(impl_->mutex);
    impl_->delegate = delegate;
}

dispatch_queue_t WebSocketClient::delegateQueue() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->queue;
}

void WebSocketClient::setDelegateQueue(dispatch_queue_t queue) {
    std::lock_guard lock(impl_->mutex);
    impl_->queue = queue ? std::move(queue) : dispatch_get_main_queue();
}

void WebSocketClient::open() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->openCalled) return;
        impl_->openCalled = true;
    }
    if (readyState() != WebSocketReadyState::Connecting) return;  // closed before opening
    auto token = platform::detail::beginActivity("WebSocket opening " + impl_->loggable());
    const double timeout = handshakeTimeout().load();
    platform::detail::trackSocketUser(impl_);
    asio::post(platform::detail::socketContext(),
               [impl = impl_, timeout, token = std::move(token)]() mutable {
                   impl->handshakeTimeout = timeout;
                   impl->pending = std::move(token);
                   impl->start();
                   if (impl->phase == Impl::Phase::Done) impl->pending.end();
               });
}

void WebSocketClient::close() {
    closeWithCode(WebSocketCloseNormal, "");
}

void WebSocketClient::closeWithCode(int64_t code, const std::string& reason) {
    int state = impl_->readyState.load();
    if (state == static_cast<int>(WebSocketReadyState::Closing) ||
        state == static_cast<int>(WebSocketReadyState::Closed))
        return;
    if (!impl_->readyState.compare_exchange_strong(state,
                                                   static_cast<int>(WebSocketReadyState::Closing)))
        return;
    const int64_t sendCode = sendableCloseCode(code) ? code : WebSocketCloseNormal;
    bool started;
    {
        std::lock_guard lock(impl_->mutex);
        started = impl_->openCalled;
    }
    if (!started) {
        // Never opened: no socket to close; report it like a cancelled open.
        impl_->deliver(Impl::Transition::ToClosed, [](WebSocketDelegate& d) {
            d.didCloseWithCode(WebSocketCloseAbnormal, "", false);
        });
        return;
    }
    auto token = platform::detail::beginActivity("WebSocket closing " + impl_->loggable());
    asio::post(
        platform::detail::socketContext(),
        [impl = impl_, sendCode, reason = clampReason(reason), token = std::move(token)]() mutable {
            if (impl->phase == Impl::Phase::Done) return;
            if (!impl->pending.active()) impl->pending = std::move(token);
            impl->closeRequested(sendCode, std::move(reason));
            if (impl->phase == Impl::Phase::Done) impl->pending.end();
        });
}

bool WebSocketClient::sendString(const std::string& text) {
    if (readyState() != WebSocketReadyState::Open) return false;
    asio::post(platform::detail::socketContext(), [impl = impl_, text] {
        impl->enqueue({Impl::Outgoing::Text, text});
    });
    return true;
}

bool WebSocketClient::sendPing(const NSData& data) {
    if (readyState() != WebSocketReadyState::Open || data.length() > 125) return false;
    asio::post(platform::detail::socketContext(), [impl = impl_, payload = data.toString()] {
        impl->enqueue({Impl::Outgoing::Ping, payload});
    });
    return true;
}

WebSocketReadyState WebSocketClient::readyState() const {
    return static_cast<WebSocketReadyState>(impl_->readyState.load());
}

}  // namespace kits

namespace platform::testing {
void setWebSocketHandshakeTimeout(double seconds) {
    handshakeTimeout() = seconds > 0 ? seconds : kDefaultHandshakeTimeout;
}
}  // namespace platform::testing
