/*
 * Runs a plain WebSocket listener on one io thread and records what clients do, so that a test on
 * another thread can steer and check it. A connection is accepted, its HTTP request is read, and
 * the mode then decides between a refusal and an upgrade; after the upgrade a read loop records
 * messages while a write queue sends frames one by one. Test commands go through onLatest, which
 * waits for upgrades in progress, posts the work to the io thread and blocks until it has run.
 * Records are guarded by one mutex, while sessions and sockets are touched on the io thread alone
 * once it is running.
 */
#include "platform/Kits/WebSocket/LoopbackWebSocketServer.h"

#include <future>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace wstest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;  // until upgraded (or for the refusing and stalling modes)
    // Over the socket itself, not Beast's timed stream: the tests set no
    // time-outs, and the timed stream costs compiling under the sanitizers.
    std::optional<websocket::stream<tcp::socket>> ws;
    // Used first for the HTTP request and, after the upgrade, for incoming messages.
    beast::flat_buffer buffer;
    // Stays in the session because the upgrade is answered from this already parsed request.
    http::request<http::string_body> request;
    // Must outlive the asynchronous write that sends it.
    http::response<http::string_body> refusal;
    std::deque<std::vector<std::string>> writes;  // messages as fragment lists
    // Index of the next fragment of writes.front(); back to 0 when that message is finished.
    size_t fragmentIndex = 0;
    // True while a frame is being written. Beast allows one write at a time on a stream, so pump()
    // starts no other until this is false.
    bool writing = false;
};

}  // namespace

struct LoopbackWebSocketServer::State : std::enable_shared_from_this<State> {
    Mode mode;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::vector<std::shared_ptr<Session>> sessions;  // io thread only
    // Set when an upgrade succeeds and kept after that connection ends, until a newer one replaces
    // it.
    std::shared_ptr<Session> latest;                 // io thread only

    // Guards the counters and records below, which the io thread writes and the test thread reads.
    mutable std::mutex mutex;
    std::condition_variable upgradedChanged;
    int upgraded = 0;
    // Upgrades begun, less those that failed. When it equals upgraded, none is in progress.
    int upgradesStarted = 0;
    int connections = 0;
    std::string lastTarget;
    std::vector<std::string> textFrames;
    std::vector<std::string> pings;
    std::optional<std::pair<uint16_t, std::string>> clientClose;

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            {
                std::lock_guard lock(mutex);
                ++connections;
            }
            auto s = std::make_shared<Session>(std::move(socket));
            sessions.push_back(s);
            // A stalled connection is not read at all, but its entry in sessions keeps the socket
            // open, so the client sees silence and not a disconnect.
            if (mode != Mode::Stall) readRequest(s);
            accept();
        });
    }

    void readRequest(const std::shared_ptr<Session>& s) {
        http::async_read(s->socket, s->buffer, s->request, [this, s](beast::error_code ec, size_t) {
            if (ec) return;
            {
                std::lock_guard lock(mutex);
                lastTarget = std::string(s->request.target());
            }
            if (mode == Mode::Refuse401 || mode == Mode::Refuse503) {
                const bool token = mode == Mode::Refuse401;
                s->refusal.result(token ? http::status::unauthorized
                                        : http::status::service_unavailable);
                s->refusal.version(11);
                s->refusal.set(http::field::connection, "close");
                s->refusal.body() = token ? "bad token" : "unavailable";
                // Sets Content-Length from the body, so the client knows where the refusal ends.
                s->refusal.prepare_payload();
                // The socket is shut down after the write has completed, so the whole answer goes
                // out first.
                http::async_write(s->socket, s->refusal, [s](beast::error_code, size_t) {
                    beast::error_code ignored;
                    s->socket.shutdown(tcp::socket::shutdown_both, ignored);
                });
                return;
            }
            upgrade(s);
        });
    }

    void upgrade(const std::shared_ptr<Session>& s) {
        {
            // Counted before async_accept can send its answer. A client that already sees itself
            // connected is then covered by the wait in onLatest.
            std::lock_guard lock(mutex);
            ++upgradesStarted;
        }
        // From here the stream owns the connection and s->socket is empty, which is why the
        // destructor looks at ws first.
        s->ws.emplace(std::move(s->socket));
        // Beast calls this from within a read, so pings are recorded as long as the read loop
        // runs.
        s->ws->control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind != websocket::frame_type::ping) return;
            std::lock_guard lock(mutex);
            pings.emplace_back(payload);
        });
        s->ws->async_accept(s->request, [this, s](beast::error_code ec) {
            if (ec) {
                {
                    std::lock_guard lock(mutex);
                    // A failed upgrade is taken back, or onLatest would wait its full time for one
                    // that can no longer finish.
                    --upgradesStarted;
                }
                upgradedChanged.notify_all();
                return;
            }
            latest = s;
            {
                std::lock_guard lock(mutex);
                ++upgraded;
            }
            upgradedChanged.notify_all();
            // Leftovers of the HTTP read must not appear at the front of the first message.
            s->buffer.consume(s->buffer.size());
            read(s);
            pump(s);
        });
    }

    // Reads one whole message, records it and starts the next read. The mutex is still held at
    // that point, which works because asio does not run a completion handler from inside the call
    // that starts the operation.
    void read(const std::shared_ptr<Session>& s) {
        s->ws->async_read(s->buffer, [this, s](beast::error_code ec, size_t) {
            std::lock_guard lock(mutex);
            // The closing handshake is over and reason() holds the client's close frame. Other
            // errors, such as a dropped connection, end the loop without a record.
            if (ec == websocket::error::closed) {
                const auto& r = s->ws->reason();
                clientClose.emplace(r.code, std::string(r.reason.data(), r.reason.size()));
                return;
            }
            if (ec) return;
            textFrames.push_back(beast::buffers_to_string(s->buffer.data()));
            s->buffer.consume(s->buffer.size());
            read(s);
        });
    }

    // Sends the front message one frame at a time and calls itself when a frame is done. For {"a",
    // "b", "c"} the final flag is false, false, true, and then the message leaves the queue. A
    // message needs at least one fragment, since message[0] is read.
    void pump(const std::shared_ptr<Session>& s) {
        if (s->writing || s->writes.empty() || !s->ws) return;
        s->writing = true;
        // The reference and its bytes stay valid during the write: push_back on a deque does not
        // move existing elements.
        auto& message = s->writes.front();
        const bool last = s->fragmentIndex + 1 == message.size();
        s->ws->text(true);
        // Keeps Beast from splitting a fragment further, so one fragment is exactly one frame.
        s->ws->auto_fragment(false);
        s->ws->async_write_some(last, asio::buffer(message[s->fragmentIndex]),
                                [this, s, last](beast::error_code ec, size_t) {
                                    s->writing = false;
                                    if (ec) return;
                                    if (last) {
                                        s->writes.pop_front();
                                        s->fragmentIndex = 0;
                                    } else {
                                        ++s->fragmentIndex;
                                    }
                                    pump(s);
                                });
    }

    // Call this from the test thread; on the io thread the final wait would block the very thread
    // that has to run f.
    template <class F>
    void onLatest(F f) {
        // The client may see the upgrade answer before this thread has
        // finished accepting; wait until every upgrade begun has finished, so
        // "latest" is the connection the client just opened.
        {
            std::unique_lock lock(mutex);
            upgradedChanged.wait_for(lock, std::chrono::seconds(10), [this] {
                // With one open connection the counts are 1 and 1. A second attempt makes them 1
                // and 2, so the wait goes on until they are 2 and 2, or back at 1 and 1 if it
                // fails.
                return upgraded > 0 && upgraded >= upgradesStarted;
            });
        }
        // Runs on the io thread; waits so the test's next step sees it done.
        std::promise<void> done;
        // Capturing locals by reference works because this function does not return before
        // set_value() has run. With no upgraded connection, f is skipped.
        asio::post(io, [&] {
            if (latest) f(latest);
            done.set_value();
        });
        done.get_future().wait();
    }
};

// Mode, listener and first accept are set up before the thread starts, so nothing here needs the
// lock. Port 0 asks the system for a free port.
LoopbackWebSocketServer::LoopbackWebSocketServer(Mode mode) : state_(std::make_shared<State>()) {
    state_->mode = mode;
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(ep.protocol());
    state_->acceptor.set_option(asio::socket_base::reuse_address(true));
    state_->acceptor.bind(ep);
    state_->acceptor.listen();
    state_->accept();
    state_->thread = std::thread([s = state_] { s->io.run(); });
}

LoopbackWebSocketServer::~LoopbackWebSocketServer() {
    asio::post(state_->io, [s = state_] {
        beast::error_code ignored;
        s->acceptor.close(ignored);
        for (auto& session : s->sessions) {
            // Before the upgrade the connection is in socket, afterwards in ws.
            if (session->ws)
                beast::get_lowest_layer(*session->ws).close(ignored);
            else
                session->socket.close(ignored);
        }
        s->io.stop();
    });
    state_->thread.join();
}

unsigned short LoopbackWebSocketServer::port() const {
    return state_->acceptor.local_endpoint().port();
}

std::string LoopbackWebSocketServer::url(const std::string& pathAndQuery) const {
    return "ws://127.0.0.1:" + std::to_string(port()) + pathAndQuery;
}

void LoopbackWebSocketServer::sendText(const std::string& text) {
    sendFragments({text});
}

void LoopbackWebSocketServer::sendFragments(const std::vector<std::string>& fragments) {
    state_->onLatest([&](const std::shared_ptr<Session>& s) {
        s->writes.push_back(fragments);
        // Does nothing while a frame is being written; the completion of that frame then picks up
        // the new message.
        state_->pump(s);
    });
}

// Returns once the close has been started, not when the client has answered it.
void LoopbackWebSocketServer::closeWith(uint16_t code, const std::string& reason) {
    state_->onLatest([&](const std::shared_ptr<Session>& s) {
        s->ws->async_close(
            websocket::close_reason(static_cast<websocket::close_code>(code), reason),
            [s](beast::error_code) {});
    });
}

// The pending read ends with an error other than closed, so clientClose() stays empty.
void LoopbackWebSocketServer::drop() {
    state_->onLatest([](const std::shared_ptr<Session>& s) {
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(*s->ws);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    });
}

int LoopbackWebSocketServer::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->connections;
}

std::string LoopbackWebSocketServer::lastTarget() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastTarget;
}

std::vector<std::string> LoopbackWebSocketServer::textFrames() const {
    std::lock_guard lock(state_->mutex);
    return state_->textFrames;
}

std::vector<std::string> LoopbackWebSocketServer::pings() const {
    std::lock_guard lock(state_->mutex);
    return state_->pings;
}

std::optional<std::pair<uint16_t, std::string>> LoopbackWebSocketServer::clientClose() const {
    std::lock_guard lock(state_->mutex);
    return state_->clientClose;
}

}  // namespace wstest
