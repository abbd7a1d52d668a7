/*
 * Performs one HTTP exchange per send() call on a private io_context, so callers see a plain
 * blocking function. send() prepares the TLS context, spawns run() and drives the context for at
 * most timeoutMs. run() connects to loopback, adds a TLS layer when asked, and hands the stream to
 * exchange(), which writes the request and reads the reply. The coroutines report through the one
 * HttpResult that send() owns, and each failure text starts with the stage that failed, such as
 * "connect: " or "read: ".
 */
#include "devhost/TestClient.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace devhost::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::use_awaitable;
using asio::ip::tcp;

namespace {
// Holds references only: the strings and map belong to send()'s caller and must live as long as
// the coroutine using them.
struct Call {
    const std::string& method;
    const std::string& target;
    const std::string& body;
    const std::map<std::string, std::string>& headers;
};

template <class Stream>
asio::awaitable<void> exchange(Stream& stream, Call call, HttpResult& out) {
    http::request<http::string_body> req{http::string_to_verb(call.method), call.target, 11};
    // Set before the caller's headers, so a "host" entry in call.headers replaces it.
    req.set(http::field::host, "127.0.0.1");
    for (auto& [k, v] : call.headers) req.set(k, v);
    req.body() = call.body;
    // Derives Content-Length from the body, so it has to follow the assignment above.
    req.prepare_payload();
    beast::error_code ec;
    co_await http::async_write(stream, req, asio::redirect_error(use_awaitable, ec));
    if (ec) {
        out.error = "write: " + ec.message();
        co_return;
    }
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 67108864 bytes; a longer body ends the read with an error instead of a result.
    parser.body_limit(64u << 20);
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) {
        out.error = "read: " + ec.message();
        co_return;
    }
    auto& res = parser.get();
    // Tells only that a reply was read: a 404 also gives ok = true, with the code in status.
    out.ok = true;
    out.status = res.result_int();
    out.body = res.body();
    for (const auto& f : res) {
        std::string name(f.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A field name that occurs twice keeps its last value.
        out.headers[name] = std::string(f.value());
    }
}

asio::awaitable<void> run(uint16_t port, const std::optional<ClientTls>& tls,
                          asio::ssl::context* ctx, Call call, HttpResult& out) {
    // The socket itself, not Beast's timed stream: the whole exchange runs
    // under send()'s limit, and the timed stream only added compiling.
    auto executor = co_await asio::this_coro::executor;
    tcp::socket stream(executor);
    beast::error_code ec;
    co_await stream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                  asio::redirect_error(use_awaitable, ec));
    if (ec) {
        out.error = "connect: " + ec.message();
        co_return;
    }
    if (!tls) {
        co_await exchange(stream, call, out);
        co_return;
    }
    // Wraps the connected socket by reference, so stream must outlive secure; ctx is dereferenced
    // on this path only.
    asio::ssl::stream<tcp::socket&> secure(stream, *ctx);
    co_await secure.async_handshake(asio::ssl::stream_base::client,
                                    asio::redirect_error(use_awaitable, ec));
    if (ec) {
        out.error = "handshake: " + ec.message();
        co_return;
    }
    co_await exchange(secure, call, out);
}
}  // namespace

HttpResult TestClient::send(const std::string& method, const std::string& target,
                            const std::string& body,
                            const std::map<std::string, std::string>& headers,
                            int timeoutMs) const {
    HttpResult out;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    if (tls_) {
        beast::error_code ec;
        ctx.load_verify_file(tls_->caFile, ec);
        if (ec) return HttpResult{false, "ca: " + ec.message()};
        ctx.set_verify_mode(asio::ssl::verify_peer);
        if (!tls_->certFile.empty()) {
            ctx.use_certificate_file(tls_->certFile, asio::ssl::context::pem, ec);
            // Skipped when the certificate failed to load, so ec still holds that first error.
            if (!ec) ctx.use_private_key_file(tls_->keyFile, asio::ssl::context::pem, ec);
            if (ec) return HttpResult{false, "client identity: " + ec.message()};
        }
    }
    asio::io_context io;
    bool done = false;
    asio::co_spawn(io, run(port_, tls_, &ctx, Call{method, target, body, headers}, out),
                   [&](std::exception_ptr) { done = true; });
    // Returns early once the coroutine has finished, so a quick reply does not wait out the limit.
    io.run_for(std::chrono::milliseconds(timeoutMs));
    if (!done) {
        io.stop();
        return HttpResult{false, "timed out"};
    }
    return out;
}

}  // namespace devhost::testing
