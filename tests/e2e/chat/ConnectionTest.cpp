// The push socket's heartbeat and reconnect schedule against the host, on
// the virtual clock: pings every 30 s with the seconds payload, and a
// doubling back-off while the host refuses the upgrade.
#include "Core/Clock.h"
#include "tests/e2e/chat/ChatE2EFixture.h"

namespace chate2e {
namespace {

using devhost::Json;
using platform::testing::advance;
using platform::testing::waitFor;

class ConnectionTest : public ChatE2ETest {
  protected:
    // Alice's open socket as the host sees it (null when none).
    Json aliceSession() const {
        for (const auto& s : wsSessions())
            if (s.value("user_id", "") == kAlice) return s;
        return nullptr;
    }
    size_t upgrades() { return requestLog("/ws/v3").size(); }
};

TEST_F(ConnectionTest, HeartbeatPingsTheHostEveryThirtySeconds) {
    ASSERT_TRUE(aliceSession().is_object());
    advance(29);
    EXPECT_EQ(aliceSession().value("pings", -1), 0);

    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        advance(n == 1 ? 1 : 30);
        const std::string payload = KBMessage::pingPayloadForTime(platform::clock().wallSeconds());
        ASSERT_TRUE(waitFor([&] { return aliceSession().value("pings", -1) == n; }));
        EXPECT_EQ(aliceSession().value("last_ping_payload", ""), payload);
        EXPECT_EQ(payload.size(), 5u);
    }
    EXPECT_EQ(socket()->socketStatus(), 1);
    EXPECT_EQ(upgrades(), 1u);
}

TEST_F(ConnectionTest, RefusedUpgradesBackOffDoublingThenTheSocketOpensAgain) {
    control("/__dev/ws/refuse", Json{{"count", 3}, {"status", 503}});
    control("/__dev/ws/abort", Json{{"user_id", kAlice}});

    // The first attempt follows the failure at once; each refusal then
    // waits twice as long as the one before.
    auto attemptsSettle = [&](size_t n) {
        return waitFor([&] { return upgrades() == n && socket()->webScoket() == nullptr; });
    };
    ASSERT_TRUE(attemptsSettle(2));
    size_t attempts = 2;
    for (double delay : {2.0, 4.0}) {
        SCOPED_TRACE(delay);
        advance(delay - 0.5);
        EXPECT_EQ(upgrades(), attempts) << "too early";
        advance(0.5);
        ASSERT_TRUE(attemptsSettle(++attempts));
    }
    // The fourth attempt, 8 s later, is accepted.
    advance(7.5);
    EXPECT_EQ(upgrades(), attempts);
    advance(0.5);
    ASSERT_TRUE(waitFor([&] { return socket()->socketStatus() == 1; }));
    EXPECT_EQ(upgrades(), attempts + 1);
    EXPECT_TRUE(aliceSession().is_object());
    // An open connection starts the delays over.
    EXPECT_EQ(socket()->reConnectTime(), 0);

    // And it is live: a frame pushed to Alice reaches the engine.
    auto screen = std::make_shared<ChatsTab>();
    socket()->addDelegate(screen, std::nullopt);
    auto reply = bobSends(kAliceBob, "msg", "back again");
    ASSERT_EQ(reply.value("s", ""), "1");
    ASSERT_TRUE(waitFor([&] { return screen->received.size() == 1; }));
}

TEST_F(ConnectionTest, CloseByTheClientLeavesTheHostWithoutSocketAndNoReconnect) {
    socket()->webSocketClose();
    ASSERT_TRUE(waitFor([&] { return aliceSession().is_null(); }));
    advance(120);
    EXPECT_EQ(upgrades(), 1u);
    EXPECT_TRUE(aliceSession().is_null());
}

}  // namespace
}  // namespace chate2e
