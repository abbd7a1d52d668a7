#include "devhost/Server.h"

#include "devhost/Service.h"
#include "devhost/Util.h"
#include "devhost/WsPeer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <optional>
#include <thread>

namespace devhost {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;

struct Server::Impl {
    State state;
    std::unique_ptr<Service> service;
    ServerInfo info;
    std::unique_ptr<ssl::context> tlsContext;
    PushHub hub;  // before the I/O context: sockets leave it as they are destroyed
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer deferredTimer{io};
    std::thread thread;
    bool stopped = false;
    std::chrono::milliseconds idleTimeout{30000}, acceptBackoff{100};
    size_t maxConnections = 512;
    std::atomic<size_t> open{0};
    std::atomic<uint64_t> acceptErrors{0};

    awaitable<void> acceptLoop();
    awaitable<void> connection(tcp::socket socket);
    // Serves requests until the connection ends; true when a push socket took
    // the stream over (the caller must not touch it then).
    template <class Stream>
    awaitable<bool> serve(Stream& stream, beast::flat_buffer& buffer);
    Request toRequest(const http::request<http::string_body>& req) const;
    // Runs the state's due work and sets the timer for the next; called after
    // anything that may have deferred work or moved the host clock.
    void serveDeferred();
};

void Server::Impl::serveDeferred() {
    const std::optional<int64_t> next = state.runDueWork();
    if (!next) {
        deferredTimer.cancel();
        return;
    }
    // Host time runs with real time (plus the control API's offset), so the
    // wait is the distance in host time; moving the host clock calls this
    // again through the request that moved it.
    deferredTimer.expires_after(
        std::chrono::milliseconds(std::max<int64_t>(0, *next - state.now())));
    deferredTimer.async_wait([this](const beast::error_code& ec) {
        if (!ec) serveDeferred();  // a cancelled wait was replaced by a newer one
    });
}

Request Server::Impl::toRequest(const http::request<http::string_body>& req) const {
    Request r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    r.body = req.body();
    for (const auto& field : req) {
        const auto name = field.name_string();
        r.headers[asciiLower(std::string_view(name.data(), name.size()))] =
            std::string(field.value());
    }
    r.apiBase =
        std::string(info.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(info.port);
    return r;
}

namespace {

// Reads and drops what the client still sends after a refusal, for a short
// while, so that closing the socket sends FIN rather than RST and the client
// gets to read the reply instead of a reset connection.
template <class Stream>
awaitable<void> drainBriefly(Stream& stream) {
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(1));
    char sink[16 * 1024];
    size_t total = 0;
    beast::error_code ec;
    while (!ec && total < (1u << 20))
        total += co_await stream.async_read_some(asio::buffer(sink),
                                                 asio::redirect_error(use_awaitable, ec));
}

// Past the connection cap: a short answer, then the connection ends. It
// waits (briefly) for the client's request so the client reads the answer
// rather than a reset.
awaitable<void> refuseBusy(tcp::socket socket) {
    try {
        beast::tcp_stream stream(std::move(socket));
        http::response<http::string_body> res{http::status::service_unavailable, 11};
        res.set(http::field::server, "devhost");
        res.set(http::field::content_type, "text/plain");
        res.body() = "too many open connections";
        res.keep_alive(false);
        res.prepare_payload();
        stream.expires_after(std::chrono::seconds(1));
        co_await http::async_write(stream, res, use_awaitable);
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        co_await drainBriefly(stream);
    } catch (const std::exception&) {
    }
}

// A reply shaped by a fault rule: the headers as they are (the full
// length announced), then the body in slices at the rule's rate, cut after
// the rule's byte count. False when the body was cut: the caller closes
// the connection, as a network that drops mid-way would.
template <class Stream>
awaitable<bool> writeShaped(Stream& stream, http::response<http::string_body>& res,
                            const Outcome& out) {
    auto& lowest = beast::get_lowest_layer(stream);
    http::response_serializer<http::string_body> sr{res};
    co_await http::async_write_header(stream, sr, use_awaitable);
    const std::string& body = res.body();
    const size_t end = std::min(body.size(), out.closeAfterBytes.value_or(body.size()));
    // Ten slices a second at the rule's rate; all at once without one.
    constexpr int kSlicesPerSecond = 10;
    const size_t slice = out.bytesPerSecond > 0
                             ? std::max<size_t>(1, size_t(out.bytesPerSecond / kSlicesPerSecond))
                             : std::max<size_t>(1, end);
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (size_t at = 0; at < end;) {
        const size_t n = std::min(slice, end - at);
        lowest.expires_after(std::chrono::seconds(30));
        co_await asio::async_write(stream, asio::buffer(body.data() + at, n), use_awaitable);
        at += n;
        if (out.bytesPerSecond > 0 && at < end) {
            timer.expires_after(std::chrono::milliseconds(1000 / kSlicesPerSecond));
            co_await timer.async_wait(use_awaitable);
        }
    }
    co_return end == body.size();
}

}  // namespace

template <class Stream>
awaitable<bool> Server::Impl::serve(Stream& stream, beast::flat_buffer& buffer) {
    auto& lowest = beast::get_lowest_layer(stream);
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(64 * 1024);
        // The limit of the route is known only once the target is read, so the
        // header is read with none (the largest number: this Beast version
        // compares a length with an empty limit as exceeding it); a body
        // declared larger is refused before it is read, a chunked one while read.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        // Waiting for the next request is where an idle client sits.
        lowest.expires_after(idleTimeout);
        co_await http::async_read_header(stream, buffer, parser, use_awaitable);
        const size_t limit = service->bodyLimit(std::string(parser.get().target()));
        beast::error_code ec;
        if (!parser.content_length() || *parser.content_length() <= limit) {
            parser.body_limit(limit);
            lowest.expires_after(idleTimeout);
            co_await http::async_read(stream, buffer, parser,
                                      asio::redirect_error(use_awaitable, ec));
        } else {
            ec = http::error::body_limit;
        }
        if (ec == http::error::body_limit) {
            http::response<http::string_body> res{http::status::payload_too_large, 11};
            res.set(http::field::server, "devhost");
            res.set(http::field::content_type, "text/plain");
            res.body() = "request body too large: this path takes at most " +
                         std::to_string(limit) + " bytes";
            res.keep_alive(false);
            res.prepare_payload();
            lowest.expires_after(idleTimeout);
            co_await http::async_write(stream, res, use_awaitable);
            co_await drainBriefly(stream);
            co_return false;
        }
        if (ec) throw beast::system_error(ec);
        const auto& req = parser.get();
        if (beast::websocket::is_upgrade(req)) {
            Upgrade up = service->upgrade(toRequest(req));
            if (up.refusal) {
                http::response<http::string_body> res{static_cast<http::status>(up.refusal->status),
                                                      req.version()};
                res.set(http::field::server, "devhost");
                res.set(http::field::content_type, up.refusal->contentType);
                res.body() = std::move(up.refusal->body);
                res.keep_alive(false);
                res.prepare_payload();
                lowest.expires_after(idleTimeout);
                co_await http::async_write(stream, res, use_awaitable);
                co_return false;
            }
            // The push socket keeps its own handshake and idle time-outs.
            lowest.expires_never();
            detail::WsPeer<Stream> peer(std::move(stream), state);
            co_await peer.run(req, up.userId, up.token);
            co_return true;
        }
        Outcome out = service->handle(toRequest(req), info);
        serveDeferred();
        if (out.delayMs > 0) {
            asio::steady_timer timer(io, std::chrono::milliseconds(out.delayMs));
            co_await timer.async_wait(use_awaitable);
        }
        if (out.drop != Outcome::Drop::None)
            co_return false;  // closing the stream drops the connection
        http::response<http::string_body> res{static_cast<http::status>(out.reply.status),
                                              req.version()};
        res.set(http::field::server, "devhost");
        res.set(http::field::content_type, out.reply.contentType);
        for (auto& [name, value] : out.reply.headers) res.set(name, value);
        res.body() = std::move(out.reply.body);
        res.keep_alive(req.keep_alive());
        res.prepare_payload();
        lowest.expires_after(idleTimeout);
        if (out.closeAfterBytes || out.bytesPerSecond > 0) {
            if (!co_await writeShaped(stream, res, out)) co_return false;
        } else {
            co_await http::async_write(stream, res, use_awaitable);
        }
        if (!res.keep_alive()) co_return false;
    }
}

awaitable<void> Server::Impl::connection(tcp::socket socket) {
    // Counted from the accept on (the loop adds it), so a burst of accepts
    // cannot run past the cap before the connections start.
    struct Uncount {
        std::atomic<size_t>& n;
        ~Uncount() { --n; }
    } uncount{open};
    try {
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        if (tlsContext) {
            stream.expires_after(idleTimeout);
            bool isTls = co_await beast::async_detect_ssl(stream, buffer, use_awaitable);
            if (isTls) {
                beast::ssl_stream<beast::tcp_stream&> secure(stream, *tlsContext);
                stream.expires_after(idleTimeout);
                size_t used = co_await secure.async_handshake(ssl::stream_base::server,
                                                              buffer.data(), use_awaitable);
                buffer.consume(used);
                if (co_await serve(secure, buffer)) co_return;
                beast::error_code ignored;
                stream.expires_after(std::chrono::seconds(1));
                co_await secure.async_shutdown(asio::redirect_error(use_awaitable, ignored));
                co_return;
            }
        }
        if (co_await serve(stream, buffer)) co_return;
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    } catch (const std::exception&) {
        // A peer that goes away, stays silent or fails its handshake ends only
        // its connection.
    }
}

awaitable<void> Server::Impl::acceptLoop() {
    for (;;) {
        beast::error_code ec;
        tcp::socket socket =
            co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
        if (ec) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            // Out of descriptors, most likely: the pending connection stays in
            // the backlog and an immediate retry fails the same way, so wait
            // for connections to end instead of spinning.
            ++acceptErrors;
            asio::steady_timer pause(io, acceptBackoff);
            co_await pause.async_wait(asio::redirect_error(use_awaitable, ec));
            if (!acceptor.is_open()) co_return;
            continue;
        }
        if (open >= maxConnections) {
            asio::co_spawn(io, refuseBusy(std::move(socket)), asio::detached);
            continue;
        }
        ++open;
        asio::co_spawn(io, connection(std::move(socket)), asio::detached);
    }
}

std::unique_ptr<Server> Server::start(const ServerOptions& options, std::string* error) {
    auto fail = [error](std::string msg) {
        if (error) *error = std::move(msg);
        return std::unique_ptr<Server>();
    };
    auto impl = std::make_unique<Impl>();
    impl->state.hub = &impl->hub;
    impl->state.seedDir = options.seedDir;
    if (auto e = impl->state.load(options.seed)) return fail(*e);
    impl->service = std::make_unique<Service>(impl->state, options.controls);
    impl->idleTimeout = std::chrono::milliseconds(std::max<int64_t>(1, options.idleTimeoutMs));
    impl->acceptBackoff = std::chrono::milliseconds(std::max<int64_t>(1, options.acceptBackoffMs));
    impl->maxConnections = std::max<size_t>(1, options.maxConnections);

    if (!options.tlsCertFile.empty() || !options.tlsKeyFile.empty()) {
        auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
        beast::error_code ec;
        ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1);
        ctx->use_certificate_chain_file(options.tlsCertFile, ec);
        if (ec) return fail("cannot read the TLS certificate " + options.tlsCertFile);
        ctx->use_private_key_file(options.tlsKeyFile, ssl::context::pem, ec);
        if (ec) return fail("cannot read the TLS key " + options.tlsKeyFile);
        if (!options.clientCaFile.empty()) {
            ctx->load_verify_file(options.clientCaFile, ec);
            if (ec) return fail("cannot read the client CA " + options.clientCaFile);
            ssl::verify_mode mode = ssl::verify_peer;
            if (options.requireClientCert) mode |= ssl::verify_fail_if_no_peer_cert;
            ctx->set_verify_mode(mode);
        } else if (options.requireClientCert) {
            return fail("a required client certificate needs --client-ca");
        }
        impl->tlsContext = std::move(ctx);
    }

    beast::error_code ec;
    // Loopback only: the host holds test passwords and a control API.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return fail("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                    ec.message());
    impl->info.port = impl->acceptor.local_endpoint().port();
    impl->info.tls = impl->tlsContext != nullptr;

    Impl* raw = impl.get();
    asio::co_spawn(raw->io, raw->acceptLoop(), asio::detached);
    raw->thread = std::thread([raw] { raw->io.run(); });
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
    stop();
}

uint16_t Server::port() const {
    return impl_->info.port;
}
bool Server::tls() const {
    return impl_->info.tls;
}

size_t Server::openConnections() {
    return impl_->open;
}
uint64_t Server::acceptErrors() {
    return impl_->acceptErrors;
}

void Server::stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    asio::post(impl_->io, [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
    });
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void Server::withState(const std::function<void(State&)>& fn) {
    if (impl_->stopped) {
        fn(impl_->state);
        return;
    }
    std::promise<void> done;
    asio::post(impl_->io, [&] {
        fn(impl_->state);
        impl_->serveDeferred();
        done.set_value();
    });
    done.get_future().wait();
}

}  // namespace devhost
