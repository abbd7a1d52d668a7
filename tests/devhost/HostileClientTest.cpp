// The host under hostile or careless clients: bodies nested too deep or with
// fields of the wrong type, oversized declared bodies, idle connections and
// more connections than it will hold.
#include "devhost/DevhostFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace devhost::testing {
namespace {

// A plain loopback TCP connection, for what the HTTP client cannot send.
class RawConnection {
  public:
    // A failed socket or connect leaves fd_ at -1. Nothing is thrown, so a test has to ask
    // connected() before it relies on the connection.
    explicit RawConnection(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) close();
    }
    ~RawConnection() { close(); }
    // The object owns its descriptor. A copy would close the same number a second time, by which
    // point it may belong to another connection.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool write(const std::string& bytes) {
        size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            // send may take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL
            // makes a write to a connection the host has closed return an error here; otherwise
            // SIGPIPE could end the whole test process.
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        // On a closed connection the loop never runs, so the result is true only for an empty
        // string.
        return done == bytes.size();
    }
    // Everything up to the end of the stream. *closed tells whether the host
    // closed it (end of stream or reset) before the time-out.
    std::string readUntilClosed(int timeoutMs, bool* closed) {
        std::string out;
        *closed = false;
        // One deadline covers the whole read. Each poll gets just the time that is left, so a host
        // that trickles bytes cannot stretch the wait.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // Less than a whole millisecond left is cut to 0 and counts as timed out. A time-out
            // or failed poll leaves *closed false, while a hang-up or reset wakes poll even though
            // only POLLIN is asked for, and recv then reports it.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // 0 is an orderly end of stream and a negative value an error such as a reset; both
            // count as closed by the host.
            if (n <= 0) {
                *closed = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // One reply to a request with a Content-Length (enough for these tests).
    std::string readReply(int timeoutMs) {
        std::string out;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (fd_ >= 0) {
            // The buffer is searched again after each read, because the blank line or the length
            // header may be split over two reads.
            size_t head = out.find("\r\n\r\n");
            if (head != std::string::npos) {
                size_t cl = out.find("Content-Length: ");
                // The header must lie before the blank line, so the same words in a body do not
                // count. The name with its colon and space is 16 characters, and stoul stops at
                // the line end. With head at 80 and a length of 5, the reply is complete at 80 + 4
                // + 5 = 89 bytes.
                if (cl != std::string::npos && cl < head &&
                    out.size() >= head + 4 + std::stoul(out.substr(cl + 16)))
                    return out;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // A reply cut short by the end of the stream or the time-out is returned as far as it
            // came, so callers check the text itself.
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Resetting fd_ makes a second close harmless: a test may close early and the destructor
        // still runs later.
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// HTTP/1.1 keeps a connection open unless told otherwise, so keeping it alive needs no header of
// its own.
std::string getHealth(bool keepAlive) {
    return std::string("GET /__dev/health HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
           (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

class HostileClientTest : public DevhostTest {
  protected:
    // Replaces the fixture's server with one that has small limits. Sessions, ports and
    // connections from before the call belong to the old server, so call this first in a test.
    void startWithLimits(int64_t idleMs, size_t maxConnections, int64_t backoffMs = 100) {
        server_.reset();
        ServerOptions options;
        options.seed = smallSeed();
        // The upload case of the 413 test is worked out from this 1000; change both together.
        options.seed["settings"]["max_upload_bytes"] = 1000;
        options.controls = true;
        options.idleTimeoutMs = idleMs;
        options.maxConnections = maxConnections;
        options.acceptBackoffMs = backoffMs;
        std::string error;
        server_ = Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
    }

    bool healthy() const { return client().send("GET", "/__dev/health").status == 200; }
};

// Depth 2 gives [[0]] or {"a":{"a":0}}. Building the text in a loop keeps the test itself from
// recursing, whatever the depth.
std::string nested(int depth, bool objects) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += objects ? R"({"a":)" : "[";
    out += "0";
    for (int i = 0; i < depth; ++i) out += objects ? "}" : "]";
    return out;
}

// {"user_id": …, "x": <value nested to `depth` levels in all>}.
std::string sessionBodyNested(int depth) {
    // The outer object is one level, so the arrays supply depth - 1. At kMaxJsonDepth the body is
    // exactly at the limit and accepted; one more is refused.
    return R"({"user_id":"10000001","x":)" + nested(depth - 1, false) + "}";
}

TEST_F(HostileClientTest, ControlsAnswerDeepOrMistypedBodiesWithA400AndKeepServing) {
    struct Case {
        const char* name;
        const char* path;
        std::string body;
        int status;
    };
    // The two deep bodies are 600,001 and 900,001 bytes, both under the 1 MiB body limit, so a 400
    // comes from their nesting and not their size. The clock case uses the largest signed 64-bit
    // value, to which no positive time can be added without overflow.
    const Case cases[] = {
        {"300,000 nested arrays", "/__dev/session", nested(300000, false), 400},
        {"150,000 nested objects", "/__dev/fault", nested(150000, true), 400},
        {"just under the nesting limit", "/__dev/session", sessionBodyNested(kMaxJsonDepth), 200},
        {"just over the nesting limit", "/__dev/session", sessionBodyNested(kMaxJsonDepth + 1),
         400},
        {"brackets inside strings are text", "/__dev/session",
         R"({"user_id":"10000001","x":")" + std::string(1000, '[') + R"("})", 200},
        {"user_id a number", "/__dev/session", R"({"user_id":10000001})", 400},
        {"token action a number", "/__dev/token", R"({"user_id":"10000001","action":7})", 400},
        {"close code text", "/__dev/ws/close", R"({"code":"x"})", 400},
        {"refuse count text", "/__dev/ws/refuse", R"({"count":"2"})", 400},
        {"push all text", "/__dev/ws/push", R"({"frame":{},"all":"yes"})", 400},
        {"blackhole on text", "/__dev/ws/blackhole", R"({"on":"yes"})", 400},
        {"fault method a number", "/__dev/fault", R"({"match":{"method":1},"action":{}})", 400},
        {"fault count text", "/__dev/fault", R"({"match":{},"action":{},"count":"x"})", 400},
        {"clock past any date", "/__dev/clock", R"({"advance_ms":9223372036854775807})", 400},
        {"clock text", "/__dev/clock", R"({"set_ms":"soon"})", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResult r = client().send("POST", c.path, c.body);
        ASSERT_TRUE(r.ok) << r.error;  // a reply, not a dropped connection
        EXPECT_EQ(r.status, c.status) << r.body;
        Json reply = json(r);
        // A missing "ok" reads as false and a missing "error" as empty, so a refusal must carry an
        // error text and a success must say ok outright.
        EXPECT_EQ(reply.value("ok", false), c.status == 200) << r.body;
        if (c.status != 200) {
            EXPECT_FALSE(reply.value("error", "").empty()) << r.body;
        }
        // Asked after each body, so that a host brought down by one case is reported under that
        // case's name.
        EXPECT_TRUE(healthy());
    }
}

TEST_F(HostileClientTest, ASeedWithAFieldOfTheWrongTypeIsRefusedAndLeavesNothingBehind) {
    Json seed = smallSeed();
    seed["settings"]["strict"] = "yes";
    HttpResult r = control("/__dev/reset", Json{{"seed", seed}});
    ASSERT_TRUE(r.ok) << r.error;
    Json reply = json(r);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(reply.value("error", "").find("wrong JSON type"), std::string::npos) << r.body;
    // The refused reset is expected to leave no users at all: neither those from before it nor
    // part of the new seed.
    server_->withState([](State& st) { EXPECT_TRUE(st.users.empty()); });
    // A good seed afterwards works as before.
    EXPECT_EQ(json(control("/__dev/reset", Json{{"seed", smallSeed()}}))["ok"], true);
    EXPECT_FALSE(sessionFor("10000001").empty());
}

TEST_F(HostileClientTest, ABodyDeclaredPastTheLimitIsAnswered413) {
    startWithLimits(30000, 64);
    struct Case {
        const char* name;
        std::string target;
        uint64_t declared;
    };
    // The upload limit is the 1000 set above plus 64 KiB of allowance, so 1000 + 65,536 + 1 =
    // 66,537 is the first size past it. Ten billion does not fit in 32 bits, which catches a
    // length that wraps round to something small.
    const Case cases[] = {
        {"JSON call past 1 MiB", "/api/srvc/v1/accountGet", (1u << 20) + 1},
        {"upload past its limit", "/api/file/v2/put", 1000 + (64u << 10) + 1},
        {"ten gigabytes", "/api/srvc/v1/accountGet", 10'000'000'000ull},
        {"control past 1 MiB", "/__dev/session", 5u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.connected());
        // Only 4096 body bytes follow the headers, far fewer than declared. A host that waited for
        // the whole body before answering would run into the time-out.
        ASSERT_TRUE(conn.write("POST " + c.target +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                               std::to_string(c.declared) + "\r\n\r\n" + std::string(4096, 'x')));
        std::string reply = conn.readReply(10000);
        // rfind with position 0 can match only at the start, so this is a prefix test on the
        // status line.
        EXPECT_EQ(reply.rfind("HTTP/1.1 413 ", 0), 0u) << reply;
        EXPECT_NE(reply.find("request body too large"), std::string::npos) << reply;
    }
    // At the limit is not past it.
    HttpResult r = client().send(
        "POST", "/__dev/session",
        R"({"user_id":"10000001","x":")" + std::string((1u << 20) - 40, 'y') + R"("})");
    // The body is 27 + 1,048,536 + 2 = 1,048,565 bytes, 11 short of 1 MiB.
    EXPECT_EQ(r.status, 200) << r.error;
}

TEST_F(HostileClientTest, IdleConnectionsAreClosedAfterTheTimeout) {
    startWithLimits(/*idleMs=*/150, 64);
    // Two kinds of idleness: a connection that never sends a byte, and one kept alive after a
    // finished request.
    RawConnection silent(server_->port()), afterOne(server_->port());
    ASSERT_TRUE(silent.connected() && afterOne.connected());
    ASSERT_TRUE(afterOne.write(getHealth(/*keepAlive=*/true)));
    // Reading the whole reply here matters: the loop below expects nothing but the end of the
    // stream.
    EXPECT_EQ(afterOne.readReply(5000).rfind("HTTP/1.1 200 ", 0), 0u);
    for (RawConnection* c : {&silent, &afterOne}) {
        bool closed = false;
        std::string rest = c->readUntilClosed(10000, &closed);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(rest.empty()) << rest;
    }
    EXPECT_TRUE(healthy());
}

TEST_F(HostileClientTest, ConnectionsPastTheCapAreAnswered503UntilOneEnds) {
    // The long idle time-out keeps the held connections from being closed during the test, which
    // would free a place too early.
    startWithLimits(30000, /*maxConnections=*/2);
    // RawConnection can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<RawConnection>(server_->port()));
        // A reply proves the host took the connection in.
        ASSERT_TRUE(held.back()->write(getHealth(/*keepAlive=*/true)));
        ASSERT_EQ(held.back()->readReply(5000).rfind("HTTP/1.1 200 ", 0), 0u);
    }
    EXPECT_EQ(server_->openConnections(), 2u);
    // The third connection gets a full HTTP reply, not a bare close, so an ordinary client can
    // read the reason.
    HttpResult refused = client().send("GET", "/__dev/health");
    ASSERT_TRUE(refused.ok) << refused.error;
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "too many open connections");

    held.front()->close();
    // The host notices the closed connection on its own thread; each try is
    // one real request.
    int status = 0;
    for (int i = 0; i < 500 && status != 200; ++i)
        status = client().send("GET", "/__dev/health").status;
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace devhost::testing
