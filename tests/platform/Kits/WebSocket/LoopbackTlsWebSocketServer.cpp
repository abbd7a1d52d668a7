/*
 * Runs openssl to make a short-lived CA and server certificate, and serves them from a TLS
 * WebSocket listener that does its work on one thread. Each connection goes through a chain of
 * callbacks: TLS handshake, WebSocket upgrade, greeting, then one read; an error at any step ends
 * that chain. The constructor queues the first accept before it starts the thread, and the
 * destructor posts the shutdown to that thread and joins it.
 */
#include "platform/Kits/WebSocket/LoopbackTlsWebSocketServer.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace wstest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

TestCertificates makeTestCertificates(const std::string& folder,
                                      const std::string& subjectAltName) {
    const std::string ca = folder + "/ca.pem", caKey = folder + "/ca.key";
    const std::string cert = folder + "/server.pem", key = folder + "/server.key";
    const std::string csr = folder + "/server.csr", ext = folder + "/server.ext";
    // The temporary stream closes at the end of this statement, so the extension file is complete
    // before openssl reads it. The folder must already exist, or the openssl steps fail.
    std::ofstream(ext) << "subjectAltName=" << subjectAltName << "\n";
    const std::string quiet = " >/dev/null 2>&1";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The order matters: a self-signed CA, then a server key with its signing request, then the
    // certificate the CA signs from that request. The alternative name enters at the last step
    // through -extfile. -nodes leaves the keys without a passphrase, so loading them needs no
    // prompt.
    const std::vector<std::string> steps = {
        "openssl req -x509" + ec + " -keyout '" + caKey + "' -out '" + ca +
            "' -subj /CN=WebSocketTestCA -days 1",
        "openssl req" + ec + " -keyout '" + key + "' -out '" + csr + "' -subj /CN=loopback",
        "openssl x509 -req -in '" + csr + "' -CA '" + ca + "' -CAkey '" + caKey +
            "' -CAcreateserial -out '" + cert + "' -days 1 -extfile '" + ext + "'",
    };
    // Stops at the first failing step and returns empty paths; files from earlier steps stay in
    // the folder.
    for (const auto& step : steps)
        if (std::system((step + quiet).c_str()) != 0) return {};
    return {ca, cert, key};
}

namespace {
// TLS straight over the socket, not Beast's timed stream: the tests set no
// time-outs here, and each WebSocket stream type instantiated under the
// sanitizers costs about a minute of compiling.
using TlsWs = websocket::stream<asio::ssl::stream<tcp::socket>>;

struct TlsSession {
    explicit TlsSession(tcp::socket s, asio::ssl::context& ctx) : ws(std::move(s), ctx) {}
    TlsWs ws;
    beast::flat_buffer buffer;
    // Held by the session because async_write refers to these bytes until it completes.
    std::string greeting;
};
}  // namespace

struct LoopbackTlsWebSocketServer::State {
    asio::io_context io;
    asio::ssl::context ctx{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::string greeting;
    std::vector<std::shared_ptr<TlsSession>> sessions;  // io thread only
    // Atomic because the io thread raises it while the test thread reads it.
    std::atomic<int> failed{0};

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            auto s = std::make_shared<TlsSession>(std::move(socket), ctx);
            s->greeting = greeting;
            sessions.push_back(s);
            s->ws.next_layer().async_handshake(
                asio::ssl::stream_base::server, [this, s](beast::error_code ec) {
                    if (ec) {
                        ++failed;
                        return;
                    }
                    s->ws.async_accept([s](beast::error_code ec) {
                        if (ec) return;
                        s->ws.text(true);
                        s->ws.async_write(
                            asio::buffer(s->greeting), [s](beast::error_code ec, size_t) {
                                if (ec) return;
                                // Beast handles the client's close frame inside a read, so one
                                // must be pending for the close to be answered.
                                s->ws.async_read(s->buffer, [s](beast::error_code, size_t) {});
                            });
                    });
                });
            accept();
        });
    }
};

LoopbackTlsWebSocketServer::LoopbackTlsWebSocketServer(const TestCertificates& certs,
                                                       std::string greeting)
    : state_(std::make_shared<State>()) {
    state_->greeting = std::move(greeting);
    // Loading the certificate or the key throws on failure, at a point where no thread is running
    // yet.
    state_->ctx.use_certificate_chain_file(certs.certFile);
    state_->ctx.use_private_key_file(certs.keyFile, asio::ssl::context::pem);
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(ep.protocol());
    state_->acceptor.bind(ep);
    state_->acceptor.listen();
    // Queued before the thread starts, since run() returns at once when there is no work.
    state_->accept();
    state_->thread = std::thread([s = state_] { s->io.run(); });
}

LoopbackTlsWebSocketServer::~LoopbackTlsWebSocketServer() {
    // The acceptor and the sessions are used on the io thread, so they are closed there too.
    asio::post(state_->io, [s = state_] {
        beast::error_code ignored;
        s->acceptor.close(ignored);
        for (auto& session : s->sessions)
            beast::get_lowest_layer(session->ws).close(ignored);
        s->io.stop();
    });
    state_->thread.join();
}

unsigned short LoopbackTlsWebSocketServer::port() const {
    return state_->acceptor.local_endpoint().port();
}

int LoopbackTlsWebSocketServer::failedHandshakes() const {
    return state_->failed;
}

}  // namespace wstest
