/*
 * Checks parseWebSocketURL from both sides: the parts a valid ws or wss URL is split into, and the
 * texts that yield an empty result. Tables of URLs drive the tests, and each entry runs under a
 * SCOPED_TRACE so that a failure names its URL. No state is carried from one URL to the next.
 */
#include "Kits/WebSocket/WebSocketURL.h"

#include <gtest/gtest.h>

namespace {

using platform::detail::parseWebSocketURL;

TEST(WebSocketURLTest, PartsOfValidURLs) {
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        const char* port;
        const char* hostHeader;
        const char* target;
        // The text for logs has a lower-case scheme and no query, so token=abc does not appear in
        // it.
        const char* loggable;
    } cases[] = {
        {"ws://127.0.0.1:18080/ws/v3?token=abc", false, "127.0.0.1", "18080", "127.0.0.1:18080",
         "/ws/v3?token=abc", "ws://127.0.0.1:18080/ws/v3"},
        {"WSS://Example.com", true, "Example.com", "443", "Example.com", "/", "wss://Example.com/"},
        {"ws://h?x=1#frag", false, "h", "80", "h", "/?x=1", "ws://h/"},
        {"ws://[::1]:9000/p", false, "::1", "9000", "[::1]:9000", "/p", "ws://[::1]:9000/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto u = parseWebSocketURL(c.url);
        // The checks below dereference u, so an empty result has to end the test here.
        ASSERT_TRUE(u);
        EXPECT_EQ(u->secure, c.secure);
        EXPECT_EQ(u->host, c.host);
        EXPECT_EQ(u->port, c.port);
        EXPECT_EQ(u->hostHeader, c.hostHeader);
        EXPECT_EQ(u->target, c.target);
        EXPECT_EQ(u->loggable(), c.loggable);
    }
}

TEST(WebSocketURLTest, RejectsWhatCannotBeASocketURL) {
    // The ports 0 and 65536 sit just outside the valid range of 1 to 65535.
    for (const char* url : {"", "127.0.0.1:80/ws", "http://h/ws", "ws://", "ws://:80/", "ws://h:0/",
                            "ws://h:65536/", "ws://h:8x/", "ws://u:p@h/", "ws://[::1/",
                            "ws://h/a b", "ws://h/?t=1\r\nX: y", "ws://h\n/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(parseWebSocketURL(url));
    }
}

TEST(WebSocketURLTest, ReadsTheURLAsTheURLParserDoes) {
    // A port is written back in its plain form; an escaped control
    // character is no host; text a URL may not hold is refused.
    auto u = parseWebSocketURL("ws://h:0443/p?x=%41");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->port, "443");
    EXPECT_EQ(u->hostHeader, "h:443");
    EXPECT_EQ(u->target, "/p?x=%41");
    for (const char* url : {"ws://a%0Ab/", "ws://h:/", "ws://h/p?t={x}", "ws://h/%zz"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(parseWebSocketURL(url));
    }
}

}  // namespace
