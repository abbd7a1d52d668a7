/*
 * Tests a small HTTP server for tests, and its multipart splitter, over real loopback sockets. The
 * splitter is called directly on body text. For the server, a test starts the fixture, registers a
 * reply for a path, sends raw request text and compares the raw answer, then reads back the
 * requests that the fixture recorded. Writing the requests by hand keeps a client library from
 * hiding what is on the wire.
 */
#include "Testing/Http/HttpFixture.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace {

using platform::testing::HttpFixture;
using platform::testing::HttpReply;
using platform::testing::splitMultipart;

// Sends raw request text on a fresh connection and reads until the server
// closes it.
std::string exchange(uint16_t port, const std::string& text) {
    namespace asio = boost::asio;
    // Blocking calls are enough here, so the io_context is never run.
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(s, asio::buffer(text));
    std::string out;
    boost::system::error_code ec;
    // Reads until the connection closes, so the request must ask for "Connection: close" or this
    // can wait on an open connection. The end of the stream arrives as an error, which is why ec
    // is passed: without it the normal end would throw.
    asio::read(s, asio::dynamic_buffer(out), ec);
    return out;
}

TEST(HttpFixtureMultipart, SplitsPartsWithTheirHeaders) {
    const std::string ct = "multipart/form-data; boundary=XyZ";
    const std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n"
        "Content-Type: image/png\r\n\r\n\x89PNG\r\n--XyZ not a delimiter\r\n"
        "--XyZ\r\n\r\n\r\n"
        "--XyZ--\r\n";
    // The second part holds a line that starts with the boundary but goes on with other text, so
    // it must stay in the body. The line break just before a real delimiter belongs to the
    // delimiter and is cut off.
    auto parts = splitMultipart(body, ct);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name(), "a");
    EXPECT_EQ(parts[0].body, "1");
    EXPECT_EQ(parts[1].name(), "file");
    EXPECT_EQ(parts[1].fileName(), "p.png");
    // Looked up in lower case although it was sent as Content-Type: header names ignore case.
    EXPECT_EQ(parts[1].header("content-type"), "image/png");
    EXPECT_EQ(parts[1].body, "\x89PNG\r\n--XyZ not a delimiter");
    EXPECT_TRUE(parts[2].headers.empty());
    EXPECT_EQ(parts[2].body, "");
}

// One bad piece spoils the whole body: the result is empty, not the parts read so far.
TEST(HttpFixtureMultipart, MalformedBodiesGiveNothing) {
    struct Case {
        const char* contentType;
        const char* body;
    } cases[] = {
        {"multipart/form-data", "--a\r\n\r\nx\r\n--a--"},                        // no boundary
        {"multipart/form-data; boundary=a", "--a\r\n\r\nx"},                     // unterminated
        {"multipart/form-data; boundary=a", "--a\r\nbroken\r\n\r\nx\r\n--a--"},  // bad header
        {"multipart/form-data; boundary=a", "no delimiter at all"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(splitMultipart(c.body, c.contentType).empty()) << c.body;
}

TEST(HttpFixture, AnswersRangesAndRecordsRequests) {
    HttpFixture fixture;
    ASSERT_TRUE(fixture.start());
    HttpReply reply;
    reply.body = "0123456789";
    reply.honourRanges = true;
    fixture.route("/r", reply);
    // The body has 10 bytes, at positions 0 to 9, and both ends of a range are included.
    // "bytes=2-4" gives 3 bytes, "bytes=7-" runs to 9, and "bytes=-2" means the last two, 8 and 9.
    // 20-30 starts past the end, so it gives 416 with just the length. A null range sends no
    // header.
    struct Case {
        const char* range;
        const char* status;
        const char* contentRange;
        const char* body;
    } cases[] = {
        {"bytes=2-4", "206", "bytes 2-4/10", "234"}, {"bytes=7-", "206", "bytes 7-9/10", "789"},
        {"bytes=-2", "206", "bytes 8-9/10", "89"},   {"bytes=20-30", "416", "bytes */10", ""},
        {nullptr, "200", nullptr, "0123456789"},
    };
    for (const auto& c : cases) {
        std::string req = "GET /r?x=1 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n";
        if (c.range) req += std::string("Range: ") + c.range + "\r\n";
        const std::string out = exchange(fixture.port(), req + "\r\n");
        // "HTTP/1.1 " takes 9 characters, so the three digits of the status start at position 9.
        EXPECT_EQ(out.substr(9, 3), c.status) << out;
        if (c.contentRange) {
            EXPECT_NE(out.find(std::string("Content-Range: ") + c.contentRange), std::string::npos)
                << out;
        }
        // The body starts 4 characters after the start of the blank line that ends the headers.
        EXPECT_EQ(out.substr(out.find("\r\n\r\n") + 4), c.body);
    }
    const auto requests = fixture.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/r?x=1");
    // The route was registered as "/r" and still matched, since the query is not part of the path.
    EXPECT_EQ(requests[0].path(), "/r");
    EXPECT_EQ(requests[0].header("range"), "bytes=2-4");
    // Each exchange opens its own connection, so five cases make five. The request for the missing
    // path comes after this check and would add a sixth.
    EXPECT_EQ(fixture.connectionsAccepted(), 5u);
    EXPECT_EQ(
        exchange(fixture.port(), "GET /missing HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
            .substr(9, 3),
        "404");
}

TEST(HttpFixture, StopEndsStalledAndOpenConnections) {
    HttpFixture fixture;
    ASSERT_TRUE(fixture.start());
    HttpReply stall;
    stall.delivery = HttpReply::Delivery::Stall;
    fixture.route("/stall", stall);
    namespace asio = boost::asio;
    asio::io_context io;
    // Two states that stop() has to deal with: one connection that never sends anything, and one
    // whose request was read but gets no answer.
    asio::ip::tcp::socket idle(io), stalled(io);
    idle.connect({asio::ip::make_address("127.0.0.1"), fixture.port()});
    stalled.connect({asio::ip::make_address("127.0.0.1"), fixture.port()});
    asio::write(stalled, asio::buffer(std::string("GET /stall HTTP/1.1\r\nHost: a\r\n\r\n")));
    // Wait until the server has read the stalled request.
    while (fixture.requests().empty()) std::this_thread::yield();
    fixture.stop();  // must return: both connections are closed and joined
    std::string out;
    boost::system::error_code ec;
    asio::read(stalled, asio::dynamic_buffer(out), ec);
    EXPECT_EQ(out, "");
    // The client sees an orderly end with no bytes before it, not a reset and not a partial reply.
    EXPECT_EQ(ec, asio::error::eof);
}

}  // namespace
