/*
 * Runs a small HTTP/1.1 server on blocking sockets: start() opens a loopback listener and an
 * accept thread, which gives each connection it takes a thread of its own. That thread does the
 * TLS handshake if there is one, then reads, records and answers requests from the route table
 * until the connection ends. Impl's mutex guards the routes, the recorded requests and the open
 * descriptors, which the test's thread shares with the server threads. stop() raises a flag, shuts
 * the descriptors down and joins the threads, so no thread still uses Impl when it is destroyed.
 */
#include "Testing/Http/HttpFixture.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <strings.h>
#include <thread>
#include <variant>

namespace platform::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool equalsNoCase(const std::string& a, const std::string& b) {
    // strncasecmp looks at a.size() bytes at most, so without the size check "Range" would also
    // match "Range-Unit".
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string findHeader(const HttpHeaderList& headers, const std::string& name) {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return v;
    return {};
}

const char* reasonFor(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of `size` bytes.
std::optional<std::pair<size_t, size_t>> parseRange(const std::string& value, size_t size) {
    const std::string prefix = "bytes=";
    // The result is an inclusive pair of offsets. An empty body has no last byte, and size - 1
    // below would wrap around, so it is refused here.
    if (value.rfind(prefix, 0) != 0 || size == 0) return std::nullopt;
    const std::string bounds = value.substr(prefix.size());
    const auto dash = bounds.find('-');
    // A comma asks for several ranges at once. The whole header is refused then, and answer()
    // turns that into a 416.
    if (dash == std::string::npos || bounds.find(',') != std::string::npos) return std::nullopt;
    // std::stoul throws on text that is not a number and on overflow; the catch makes both a
    // refused range.
    try {
        const std::string a = bounds.substr(0, dash), b = bounds.substr(dash + 1);
        size_t first, last;
        if (a.empty()) {
            if (b.empty()) return std::nullopt;
            const size_t n = std::stoul(b);
            if (n == 0) return std::nullopt;
            // For a 10-byte body, "bytes=-3" gives 7 to 9, and "bytes=-20" gives the whole body, 0
            // to 9.
            first = n >= size ? 0 : size - n;
            last = size - 1;
        } else {
            first = std::stoul(a);
            // An end past the body is cut back: with 10 bytes, "bytes=4-99" gives 4 to 9. A start
            // past it is refused below, as "bytes=10-" is.
            last = b.empty() ? size - 1 : std::min<size_t>(std::stoul(b), size - 1);
        }
        if (first > last || first >= size) return std::nullopt;
        return std::make_pair(first, last);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::string HttpRecordedRequest::header(const std::string& name) const {
    return findHeader(headers, name);
}

std::string HttpRecordedRequest::path() const {
    // Without a '?' find() returns npos, and substr() then takes the whole target.
    return target.substr(0, target.find('?'));
}

struct HttpFixture::Impl {
    std::optional<HttpFixtureTls> tls;
    std::unique_ptr<asio::ssl::context> sslContext;
    // Declared before the acceptor, which refers to it, so it is destroyed after it.
    asio::io_context io;  // only owns the sockets; no handlers run on it
    std::unique_ptr<tcp::acceptor> acceptor;
    uint16_t port = 0;
    std::thread acceptThread;

    mutable std::mutex mutex;
    // Waited on by pause() and by stalled replies, with `stopping` as the condition.
    std::condition_variable stopped;
    bool stopping = false;
    bool running = false;
    std::map<std::string, HttpHandler> routes;
    std::vector<HttpRecordedRequest> recorded;
    // A finished connection's thread stays in this list until stop() joins it.
    std::list<std::thread> connections;
    std::set<int> openFds;  // sockets stop() must wake
    size_t accepted = 0;
    // Atomic because serve() raises it without taking the mutex.
    std::atomic<size_t> failedHandshakes{0};

    void acceptLoop();
    void serve(tcp::socket socket, uint64_t id);
    template <class Stream>
    void serveRequests(Stream& stream, uint64_t id);
    template <class Stream>
    bool answer(Stream& stream, const HttpRecordedRequest& request);

    bool isStopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }
    // Sleeps in real time unless the fixture stops first. False when stopped.
    bool pause(double seconds) {
        std::unique_lock lock(mutex);
        // wait_for returns the value of `stopping`, hence the negation: true means the full time
        // has passed. The condition also covers a stop that came before the wait began.
        return !stopped.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return stopping; });
    }
};

HttpFixture::HttpFixture() : impl_(std::make_unique<Impl>()) {}

HttpFixture::HttpFixture(HttpFixtureTls tls) : impl_(std::make_unique<Impl>()) {
    impl_->tls = std::move(tls);
}

HttpFixture::~HttpFixture() {
    stop();
}

bool HttpFixture::start(std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    auto& d = *impl_;
    if (d.running) return true;
    if (d.tls) {
        d.sslContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        boost::system::error_code ec;
        // The certificate is loaded first so that OpenSSL can check the private key against it.
        d.sslContext->use_certificate_chain(asio::buffer(d.tls->certificatePEM), ec);
        if (!ec)
            d.sslContext->use_private_key(asio::buffer(d.tls->privateKeyPEM),
                                          asio::ssl::context::pem, ec);
        if (ec) return fail("server certificate or key rejected: " + ec.message());
        if (!d.tls->clientCaPEM.empty()) {
            d.sslContext->add_certificate_authority(asio::buffer(d.tls->clientCaPEM), ec);
            if (ec) return fail("client CA rejected: " + ec.message());
            // verify_peer alone would still accept a client that sends no certificate; the second
            // flag makes that handshake fail.
            d.sslContext->set_verify_mode(asio::ssl::verify_peer |
                                          asio::ssl::verify_fail_if_no_peer_cert);
        }
    }
    try {
        d.acceptor = std::make_unique<tcp::acceptor>(
            d.io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        // The listener was bound to port 0, so the number the system picked has to be read back
        // for url() and for the wake-up connection in stop().
        d.port = d.acceptor->local_endpoint().port();
    } catch (const std::exception& e) {
        return fail(std::string("cannot listen: ") + e.what());
    }
    // Clears the flag left by an earlier stop(), so the fixture can be started again. It must
    // happen before the thread starts, because acceptLoop() returns as soon as it sees the flag
    // set.
    d.stopping = false;
    d.running = true;
    d.acceptThread = std::thread([&d] { d.acceptLoop(); });
    return true;
}

void HttpFixture::stop() {
    auto& d = *impl_;
    if (!d.running) return;
    {
        std::lock_guard lock(d.mutex);
        // acceptLoop() checks this flag and registers its socket under the same lock. A connection
        // is therefore either in openFds already and shut down here, or it sees the flag and is
        // dropped.
        d.stopping = true;
        // Wakes reads and writes blocked on any open connection.
        for (int fd : d.openFds) ::shutdown(fd, SHUT_RDWR);
    }
    d.stopped.notify_all();
    // A blocking accept only wakes for a connection: make one.
    try {
        asio::io_context io;
        tcp::socket poke(io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), d.port));
    } catch (...) {
    }
    // Joined before the connection threads: once it has ended, nothing can add to `connections`,
    // so the swap below gets them all.
    if (d.acceptThread.joinable()) d.acceptThread.join();
    std::list<std::thread> threads;
    {
        std::lock_guard lock(d.mutex);
        threads.swap(d.connections);
    }
    // Joined without the lock, because serve() needs the mutex to remove its descriptor before it
    // ends. Holding it here would deadlock.
    for (auto& t : threads) t.join();
    boost::system::error_code ec;
    if (d.acceptor) d.acceptor->close(ec);
    d.acceptor.reset();
    d.running = false;
}

uint16_t HttpFixture::port() const {
    return impl_->port;
}

// The path is appended as it stands, so it needs its leading slash. The host is the numeric
// address that makeTestCertificates() names in the server certificate.
std::string HttpFixture::url(const std::string& path) const {
    return std::string(impl_->tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void HttpFixture::route(const std::string& path, HttpReply reply) {
    // A fixed reply becomes a handler that returns a copy each time, so both kinds of route share
    // one table.
    route(path, [reply = std::move(reply)](const HttpRecordedRequest&) { return reply; });
}

void HttpFixture::route(const std::string& path, HttpHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[path] = std::move(handler);
}

std::vector<HttpRecordedRequest> HttpFixture::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

size_t HttpFixture::connectionsAccepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

size_t HttpFixture::handshakesFailed() const {
    return impl_->failedHandshakes.load();
}

void HttpFixture::Impl::acceptLoop() {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket(io);
        acceptor->accept(socket, ec);
        // Taken only after accept() returns, since that call can block for as long as no client
        // comes. It is then held until the connection is fully registered.
        std::lock_guard lock(mutex);
        if (stopping) return;  // the wake-up connection, or a late client
        if (ec) continue;
        // The new count is also the connection's id, so ids start at 1.
        const uint64_t id = ++accepted;
        // The descriptor is read before the socket is moved into the thread, which leaves this
        // object without one.
        openFds.insert(socket.native_handle());
        connections.emplace_back(
            [this, s = std::move(socket), id]() mutable { serve(std::move(s), id); });
    }
}

void HttpFixture::Impl::serve(tcp::socket socket, uint64_t id) {
    const int fd = socket.native_handle();
    if (sslContext) {
        // The TLS stream only borrows the socket, so the socket outlives it and is closed below on
        // both the plain and the TLS path.
        asio::ssl::stream<tcp::socket&> stream(socket, *sslContext);
        boost::system::error_code ec;
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (ec) {
            // Any failed handshake counts, including one cut short by the client or by stop().
            ++failedHandshakes;
        } else {
            serveRequests(stream, id);
        }
    } else {
        serveRequests(socket, id);
    }
    // Forget the descriptor before closing it, so stop() never touches a
    // number the system has handed out again.
    {
        std::lock_guard lock(mutex);
        openFds.erase(fd);
    }
    boost::system::error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

template <class Stream>
void HttpFixture::Impl::serveRequests(Stream& stream, uint64_t id) {
    // Kept for the whole connection: a read may take in the start of the next request, and a
    // buffer made per request would lose those bytes.
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        // A larger body makes the read fail, and the connection ends without a reply.
        parser.body_limit(64 * 1024 * 1024);
        boost::system::error_code ec;
        // The header is read on its own so that a waiting client can be told to continue before
        // the body is read with the same parser.
        http::read_header(stream, buffer, parser, ec);
        // An error is also how a kept-alive connection normally ends, when the client closes it.
        if (ec || isStopping()) return;
        // Clients hold large bodies back until told to go on.
        if (equalsNoCase(std::string(parser.get()[http::field::expect]), "100-continue")) {
            asio::write(stream, asio::buffer(std::string("HTTP/1.1 100 Continue\r\n\r\n")), ec);
            if (ec) return;
        }
        http::read(stream, buffer, parser, ec);
        if (ec || isStopping()) return;
        const auto& msg = parser.get();
        HttpRecordedRequest request;
        request.method = std::string(msg.method_string());
        request.target = std::string(msg.target());
        for (const auto& field : msg)
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        request.body = msg.body();
        request.connection = id;
        {
            std::lock_guard lock(mutex);
            // Recorded before the answer is sent, so a test that has its reply will find the
            // request in requests(). Stalled requests are listed too.
            recorded.push_back(request);
        }
        if (!answer(stream, request) || !msg.keep_alive()) return;
    }
}

template <class Stream>
bool HttpFixture::Impl::answer(Stream& stream, const HttpRecordedRequest& request) {
    // The handler is copied out and called without the lock, so a slow one does not hold up other
    // connections, and it may itself call route() or requests().
    HttpHandler handler;
    {
        std::lock_guard lock(mutex);
        auto it = routes.find(request.path());
        if (it != routes.end()) handler = it->second;
    }
    HttpReply reply;
    if (handler) {
        reply = handler(request);
    } else {
        reply.status = 404;
        reply.body = "not found";
    }
    if (reply.delivery == HttpReply::Delivery::Stall) {
        std::unique_lock lock(mutex);
        stopped.wait(lock, [this] { return stopping; });
        return false;
    }

    std::string body = reply.body;
    int status = reply.status;
    HttpHeaderList extra;
    if (reply.honourRanges && status == 200) {
        const std::string range = request.header("Range");
        if (!range.empty()) {
            // With a 10-byte body, "bytes=2-5" gives status 206, "Content-Range: bytes 2-5/10" and
            // 4 bytes of body.
            if (auto r = parseRange(range, body.size())) {
                status = 206;
                extra.emplace_back("Content-Range", "bytes " + std::to_string(r->first) + "-" +
                                                        std::to_string(r->second) + "/" +
                                                        std::to_string(body.size()));
                // Cut only after Content-Range has used the full size. The last offset is
                // inclusive, hence the + 1.
                body = body.substr(r->first, r->second - r->first + 1);
            } else {
                status = 416;
                extra.emplace_back("Content-Range", "bytes */" + std::to_string(body.size()));
                body.clear();
            }
        }
        extra.emplace_back("Accept-Ranges", "bytes");
    }

    const bool closeDelimited = reply.delivery == HttpReply::Delivery::NoContentLength;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
    for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
    for (const auto& [k, v] : extra) head += k + ": " + v + "\r\n";
    if (closeDelimited)
        head += "Connection: close\r\n";
    else
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "\r\n";

    boost::system::error_code ec;
    asio::write(stream, asio::buffer(head), ec);
    if (ec) return false;
    // HEAD gets the same headers, with the length the body would have, but no body. Drip and
    // AbortMidBody therefore have no effect on it.
    if (request.method == "HEAD") return !closeDelimited;
    switch (reply.delivery) {
        case HttpReply::Delivery::Drip: {
            // A chunk size of 0 would never advance the loop, so it counts as 1.
            const size_t step = std::max<size_t>(1, reply.dripChunk);
            for (size_t at = 0; at < body.size(); at += step) {
                // There is no wait before the first chunk: 10 bytes in chunks of 4 go out as 4, 4
                // and 2, with two pauses.
                if (at > 0 && !pause(reply.dripInterval)) return false;
                asio::write(stream,
                            asio::buffer(body.data() + at, std::min(step, body.size() - at)), ec);
                if (ec) return false;
            }
            return true;
        }
        case HttpReply::Delivery::AbortMidBody:
            // Content-Length has already promised the whole body, so the client sees it end early
            // unless abortAfter covers all of it.
            asio::write(stream, asio::buffer(body.data(), std::min(reply.abortAfter, body.size())),
                        ec);
            return false;  // the caller cuts the connection
        case HttpReply::Delivery::NoContentLength:
            asio::write(stream, asio::buffer(body), ec);
            // Over TLS the close notification marks the end of the body as intended. On a plain
            // socket, the shutdown in serve() does that.
            if constexpr (!std::is_same_v<Stream, tcp::socket>) stream.shutdown(ec);
            return false;
        default:
            asio::write(stream, asio::buffer(body), ec);
            return !ec;
    }
}

}  // namespace platform::testing
