/*
 * Drives the chat socket singleton through its public calls, partly by handing frames straight to
 * didReceiveMessage and partly over a real connection to a loopback WebSocket server that can
 * accept, refuse or stall the upgrade. Pings, back-off delays and time-outs run on virtual time,
 * so a test moves the clock with advance() and then uses waitFor() for the socket work that
 * follows. The client, the notification center and the logon session are shared between tests, so
 * a test that changes them has to put them back. Effects are observed through the server's
 * connection count, posted notifications, the frame handler and captured logs.
 */
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Clock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Kits/HTTPClient/NetworkReachabilityManager.h"
#include "Kits/Logging/LogCapture.h"
#include "Kits/WebSocket/WebSocketClient.h"
#include "SystemConfiguration/NetworkMonitor.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "platform/Kits/WebSocket/LoopbackWebSocketServer.h"

namespace {

using platform::testing::advance;
using platform::testing::runUntilIdle;
using platform::testing::waitFor;
using wstest::LoopbackWebSocketServer;

// Keeps null messages as entries too, so the size of received is the number of calls, whatever was
// delivered.
struct Recorder : KBMSGMessageDelegate {
    std::vector<Ref<NSObject>> received;
    void onReceiveMessage(const Ref<NSObject>& message) override { received.push_back(message); }
};

// One observed or expected notification. An empty object means it was posted without a JSON
// object, which differs from one carrying a JSON value.
struct Posted {
    std::string name;
    std::optional<JsonValue> object;
};

// The same value goes into the channel URL, the session and the log search, so the tests can tell
// whether the socket's token is still the session's.
const std::string kToken = "5f0c2a9e7d1b4c3a8e6f9d2b1a0c7e4f";

// Fixture for tests that share one client singleton. A test's local server is already destroyed
// when TearDown runs, so the final close must work without a peer.
class KBMessageTest : public ::testing::Test {
  protected:
    // Being a member, it outlives TearDown, so the close and the draining of queued work there
    // still run under the harness.
    platform::testing::Harness harness_;

    // Connects the singleton to `server` and waits until the connection is
    // handled (opened, or failed and its reconnect scheduled).
    Ref<KBMessage> connect(LoopbackWebSocketServer& server) {
        // Returns right after connectServer without waiting for an outcome. Callers follow with
        // waitFor on the state they need: status 1 for an open socket, or a null webScoket() for a
        // handled failure.
        auto message = KBMessage::setupKBMessageForChannel(server.url("/ws/v3?token=" + kToken));
        message->connectServer();
        return message;
    }

    void TearDown() override {
        // The singleton survives the test, so a heartbeat or waiting reconnect left running would
        // carry over into the next one. Closing cancels both, and draining afterwards finishes
        // what the close queued.
        if (auto m = KBMessage::shared()) m->webSocketClose();
        runUntilIdle();
    }
};

TEST_F(KBMessageTest, ChannelURLFollowsTheAPIHostScheme) {
    struct Case {
        std::string host, expected;
    } cases[] = {
        {"http://127.0.0.1:8080", "ws://127.0.0.1:8080/ws/v3?token=abc"},
        // The token must not travel in the clear when the API host uses TLS.
        {"https://api.example.test", "wss://api.example.test/ws/v3?token=abc"},
        {"HTTPS://api.example.test:443", "wss://api.example.test:443/ws/v3?token=abc"},
        {"api.example.test", "ws://api.example.test/ws/v3?token=abc"},
    };
    // The scheme is matched without regard to case, a port is kept as given, and a host without a
    // scheme gets plain ws.
    for (const auto& c : cases)
        EXPECT_EQ(KBMessage::channelURL(c.host, "abc"), c.expected) << c.host;
}

TEST_F(KBMessageTest, PingPayloadIsTheLastFiveDigitsOfTheSeconds) {
    struct Case {
        double seconds;
        std::string expected;
    } cases[] = {
        {1768442400.0, "42400"},    {1768442400.999, "42400"},
        {1768442399.9996, "42400"},  // milliseconds round up first
        {1768442401.5, "42401"},    {12.0, "12"},
    };
    // The time is rounded to milliseconds and then cut to whole seconds. 1768442399.9996 becomes
    // 1768442400000 ms, hence 42400, while 1768442400.999 stays within its second. Short values
    // are not padded: 12.0 gives "12".
    for (const auto& c : cases)
        EXPECT_EQ(KBMessage::pingPayloadForTime(c.seconds), c.expected) << c.seconds;
}

TEST_F(KBMessageTest, RegistryKeepsOneChatScreenAndHoldsReceiversWeakly) {
    auto message = KBMessage::shared();
    auto tab = std::make_shared<Recorder>();
    auto single = std::make_shared<Recorder>();
    auto group = std::make_shared<Recorder>();

    // Registering without a conversation puts the receiver under the "all" type, so it gets
    // messages of any conversation.
    message->addDelegate(tab, std::nullopt);
    // Type 1 is listed as a single chat and type 2 as a group. The two share one slot, so
    // registering either evicts the other.
    message->addDelegate(single, KBMSGRegisteredConversation{1, "room1"});
    EXPECT_EQ(KBMessage::allRegistereDelegate(),
              (std::vector<std::string>{kKBMSGConversationTypeAll, kKBMSGConversationTypeSingle}));

    // A group screen replaces the one-to-one screen.
    message->addDelegate(group, KBMSGRegisteredConversation{2, "g1"});
    EXPECT_EQ(KBMessage::allRegistereDelegate(),
              (std::vector<std::string>{kKBMSGConversationTypeAll, kKBMSGConversationTypeGroup}));

    auto payload = alloc<NSObject>();
    // "g1" reaches the tab and the group screen. "room1" then reaches the tab alone, because the
    // single screen lost its slot to the group even though its object is still alive.
    message->deliverToReceivers("g1", payload);
    message->deliverToReceivers("room1", nullptr);
    ASSERT_EQ(tab->received.size(), 2u);
    EXPECT_EQ(tab->received[0], payload);
    // A null message is passed on as a call with null rather than dropped.
    EXPECT_EQ(tab->received[1], nullptr);
    // One entry and not two: a chat screen is called just for its own conversation id.
    ASSERT_EQ(group->received.size(), 1u);
    EXPECT_TRUE(single->received.empty());

    // A receiver that went away is neither listed nor called.
    group.reset();
    EXPECT_EQ(KBMessage::allRegistereDelegate(),
              (std::vector<std::string>{kKBMSGConversationTypeAll}));
    message->deliverToReceivers("g1", payload);
    // The tab goes from two entries to three, so a dead receiver in the registry does not stop
    // delivery to the live one.
    EXPECT_EQ(tab->received.size(), 3u);

    // Registering the chats tab again drops the chat screen.
    message->addDelegate(single, KBMSGRegisteredConversation{1, "room1"});
    message->addDelegate(tab, std::nullopt);
    EXPECT_EQ(KBMessage::allRegistereDelegate(),
              (std::vector<std::string>{kKBMSGConversationTypeAll}));
}

// Each row feeds one frame and states which notifications it posts and whether the frame handler
// sees it. A server notice never reaches the handler, even when its api is unknown or not a
// string. Text that is not a JSON object reaches neither side. For friend_updated with uids 7 and
// 8, just the entry for 7 is announced.
TEST_F(KBMessageTest, ServerNoticesBecomeNotificationsAndOtherFramesReachTheHandler) {
    struct Case {
        std::string frame;
        std::vector<Posted> posted;
        bool handled;
    } cases[] = {
        {R"({"p":"server_noti","api":"group_member"})", {{kChangeGroup, {}}}, false},
        {R"({"p":"server_noti","api":"group_info"})", {{kChangeGroup, {}}}, false},
        {R"({"p":"server_noti","api":"group_apply"})", {{kChangeGroup, {}}}, false},
        {R"({"p":"server_noti","api":"addGroupMembers"})", {{kChangeGroup, {}}}, false},
        {R"({"p":"server_noti","api":"user_freeze"})", {{kOutLongfreeze, {}}}, false},
        {R"({"p":"server_noti","api":"friend_updated","d":[{"uid":"7"},{"uid":"8"}]})",
         {{kFriendUpdated, JsonValue{{"uid", "7"}}}},
         false},
        {R"({"p":"server_noti","api":"friend_updated","d":[]})", {}, false},
        {R"({"p":"server_noti","api":"friend_updated","d":{"uid":"7"}})", {}, false},
        {R"({"p":"server_noti","api":"unknown"})", {}, false},
        {R"({"p":"server_noti","api":5})", {}, false},
        {R"({"p":"msg","chatroom":"r1","msg_id":12})", {}, true},
        {R"({"p":"recall","chatroom":"r1","msg_id":"12"})", {}, true},
        // "p" of the wrong type reads as absent: not a server notice.
        {R"({"p":["server_noti"],"chatroom":"r1"})", {}, true},
        {R"(not json)", {}, false},
        {R"([1,2])", {}, false},
    };
    auto message = KBMessage::shared();
    auto center = NSNotificationCenter::defaultCenter();
    for (const auto& c : cases) {
        std::vector<Posted> posted;
        // Declared after posted, so the tokens are destroyed before the vector their observers
        // write to.
        std::vector<NotificationToken> tokens;
        for (const char* name : {kChangeGroup, kOutLongfreeze, kFriendUpdated}) {
            tokens.push_back(
                center->addObserverForName(name, nullptr, nullptr, [&](const NSNotification& n) {
                    // objectJson() gives null for a notification without a JSON object, which is
                    // recorded as an empty optional to match the {} in the table.
                    const JsonValue* json = n.objectJson();
                    posted.push_back(
                        {n.name, json ? std::optional<JsonValue>(*json) : std::nullopt});
                }));
        }
        std::vector<std::string> handled;
        // Installed anew for each case because it captures that case's local vector by reference.
        message->setFrameHandler([&](const std::string& text, const JsonValue& frame) {
            EXPECT_TRUE(frame.is_object());
            handled.push_back(text);
        });
        message->didReceiveMessage(c.frame);
        // Must be an ASSERT: the loop below indexes c.posted by the size of posted and would run
        // past its end if the sizes differed.
        ASSERT_EQ(posted.size(), c.posted.size()) << c.frame;
        for (size_t i = 0; i < posted.size(); ++i) {
            EXPECT_EQ(posted[i].name, c.posted[i].name) << c.frame;
            EXPECT_EQ(posted[i].object, c.posted[i].object) << c.frame;
        }
        // Comparing whole vectors checks that the handler ran exactly once and got the frame text
        // unchanged.
        EXPECT_EQ(handled,
                  c.handled ? std::vector<std::string>{c.frame} : std::vector<std::string>{})
            << c.frame;
    }
    // The singleton would otherwise keep a handler that refers to locals which no longer exist.
    message->setFrameHandler(nullptr);
}

// A friend update names the changed friend as the first entry of "d". A "d"
// without one is read through the checked operations: nothing is announced
// and the checked read writes its error entry (none when "d" is absent).
TEST_F(KBMessageTest, AFriendUpdateWithoutAFirstEntryAnnouncesNothingAndWritesItsEntry) {
    // d is raw JSON text spliced into the frame, posted is the expected notification object, and
    // errors is the full list of error entries expected. An object with a key "0" is not an array,
    // so it announces nothing and logs the dictionary entry instead.
    struct Case {
        const char* d;  // nullptr: key absent
        std::optional<JsonValue> posted;
        std::vector<std::string> errors;
    } cases[] = {
        {R"([{"uid":"7"}])", JsonValue{{"uid", "7"}}, {}},
        {R"(["7"])", JsonValue("7"), {}},
        {nullptr, std::nullopt, {}},
        {"[]", std::nullopt, {"NSArray invalid index:[0]"}},
        {R"({"0":{"uid":"7"}})", std::nullopt, {"[NSDictionary objectAtIndex:]"}},
        {R"("7")", std::nullopt, {"[NSString objectAtIndex:]"}},
        {"7", std::nullopt, {"[NSNumber objectAtIndex:]"}},
        {"null", std::nullopt, {"[NSNull objectAtIndex:]"}},
    };
    auto message = KBMessage::shared();
    auto center = NSNotificationCenter::defaultCenter();
    for (const auto& c : cases) {
        // With d "[]" this builds {"p":"server_noti","api":"friend_updated","d":[]}. With a null
        // pointer the "d" key is left out altogether, which is a different case from the JSON
        // value null.
        const std::string frame = std::string(R"({"p":"server_noti","api":"friend_updated")") +
                                  (c.d ? std::string(R"(,"d":)") + c.d : std::string()) + "}";
        // A vector of optionals keeps "nothing posted" (an empty vector) apart from "posted
        // without an object" (one empty optional).
        std::vector<std::optional<JsonValue>> posted;
        auto token = center->addObserverForName(
            kFriendUpdated, nullptr, nullptr, [&](const NSNotification& n) {
                const JsonValue* json = n.objectJson();
                posted.push_back(json ? std::optional<JsonValue>(*json) : std::nullopt);
            });
        bool handled = false;
        message->setFrameHandler([&](const std::string&, const JsonValue&) { handled = true; });
        // Created per case, so the comparison of error entries below sees this frame's entries
        // alone.
        kits::testing::LogCapture logs;
        EXPECT_NO_THROW(message->didReceiveMessage(frame)) << frame;
        EXPECT_FALSE(handled) << frame;
        EXPECT_EQ(posted, c.posted ? std::vector<std::optional<JsonValue>>{c.posted}
                                   : std::vector<std::optional<JsonValue>>{})
            << frame;
        EXPECT_EQ(logs.texts(kits::LogFlag::Error), c.errors) << frame;
    }
    message->setFrameHandler(nullptr);
}

TEST_F(KBMessageTest, OpenSocketPingsEveryThirtySecondsAndDeliversFrames) {
    // Started before the connection is made, so the token check at the end also covers whatever is
    // logged while connecting with the URL.
    kits::testing::LogCapture logs;
    LoopbackWebSocketServer server;
    auto message = connect(server);
    ASSERT_TRUE(waitFor([&] { return message->socketStatus() == 1; }));
    EXPECT_TRUE(message->isConnect());
    EXPECT_EQ(server.lastTarget(), "/ws/v3?token=" + kToken);
    // The heartbeat timer is checked after queued work has run, since status 1 can be visible
    // before the handling of the open has finished.
    runUntilIdle();
    EXPECT_TRUE(message->hasHeartBeatTimer());

    // 29.5 s and then 0.5 s bracket the 30 s interval: no ping just before it, one right at it.
    advance(29.5);
    EXPECT_TRUE(server.pings().empty());
    advance(0.5);
    // Taken before any further advance, so it is computed from the same virtual second in which
    // the ping was sent.
    const std::string expected = KBMessage::pingPayloadForTime(platform::clock().wallSeconds());
    ASSERT_TRUE(waitFor([&] { return server.pings().size() == 1; }));
    EXPECT_EQ(server.pings()[0], expected);
    EXPECT_EQ(expected.size(), 5u);
    // A second interval shows that the ping repeats and is not sent just once after opening.
    advance(30);
    ASSERT_TRUE(waitFor([&] { return server.pings().size() == 2; }));

    std::vector<std::string> frames;
    message->setFrameHandler(
        [&](const std::string& text, const JsonValue&) { frames.push_back(text); });
    int groupChanges = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kChangeGroup, nullptr, nullptr, [&](const NSNotification&) { ++groupChanges; });
    // The order matters. The notice goes first, so once the later frame has reached the handler
    // the notice has been processed too, and groupChanges can be checked without its own wait. A
    // frame count of 1 also shows the notice bypassed the handler.
    server.sendText(R"({"p":"server_noti","api":"group_info"})");
    server.sendText(R"({"p":"msg","chatroom":"r1","msg_id":1})");
    ASSERT_TRUE(waitFor([&] { return frames.size() == 1; }));
    EXPECT_EQ(groupChanges, 1);
    message->setFrameHandler(nullptr);

    // A close by the client: no socket, no timers, no reconnect.
    message->webSocketClose();
    runUntilIdle();
    EXPECT_EQ(message->socketStatus(), 0);
    EXPECT_FALSE(message->hasHeartBeatTimer());
    // Two ping intervals long, and far beyond the immediate first reconnect, so a surviving timer
    // would show up as a second connection.
    advance(60);
    EXPECT_EQ(server.connections(), 1);

    // Neither the token nor message contents reach the log.
    for (auto flag : {kits::LogFlag::Error, kits::LogFlag::Warning, kits::LogFlag::Info,
                      kits::LogFlag::Debug, kits::LogFlag::Verbose}) {
        for (const auto& text : logs.texts(flag)) {
            EXPECT_EQ(text.find(kToken), std::string::npos) << text;
            EXPECT_EQ(text.find("chatroom"), std::string::npos) << text;
        }
    }
}

TEST_F(KBMessageTest, FailuresBackOffDoublingAndStopAfterElevenInARow) {
    LoopbackWebSocketServer server(LoopbackWebSocketServer::Mode::Refuse503);
    auto message = connect(server);
    // Each attempt fails; its handling drops the socket and schedules the next.
    auto settled = [&](int n) {
        // The count alone is not enough: the server counts the connection before the client has
        // handled the refusal. The null socket shows that the handling is done and the next delay
        // is set.
        return waitFor(
            [&] { return server.connections() == n && message->webScoket() == nullptr; });
    };
    // The first reconnect follows the failure at once.
    ASSERT_TRUE(settled(2));
    // reConnectTime holds the delay of the attempt now waiting, in seconds. The immediate
    // reconnect used 0, so the next one waits 2.
    EXPECT_EQ(message->reConnectTime(), 2);
    int expectedConnections = 2;
    for (double delay : {2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 256.0, 512.0, 1024.0}) {
        // Checks both sides of each delay. For 8 s, nothing new may arrive at 7.5 s and one more
        // connection must arrive at 8 s.
        advance(delay - 0.5);
        EXPECT_EQ(server.connections(), expectedConnections) << "early before " << delay;
        advance(0.5);
        ++expectedConnections;
        ASSERT_TRUE(settled(expectedConnections)) << "attempt after " << delay;
    }
    // The reconnect after the attempt at 1024 s gives up.
    advance(5000);
    // That makes 12 connections: the first, the immediate reconnect and ten delayed ones. The 5000
    // s wait exceeds 2048 s, the delay another doubling would give.
    EXPECT_EQ(server.connections(), expectedConnections);
    EXPECT_EQ(message->reConnectTime(), 0);
    EXPECT_FALSE(message->hasHeartBeatTimer());

    // Only connectServer starts again, with the sequence from its start.
    message->connectServer();
    // Two more connections without advancing the clock: connectServer's own attempt and the
    // immediate reconnect after it fails.
    ASSERT_TRUE(settled(expectedConnections + 2));
    EXPECT_EQ(message->reConnectTime(), 2);
}

// A 401 on the upgrade says the service does not know the token. With the
// session still holding that token the session ends, once, and no attempt
// follows; a session whose token the service has replaced since keeps going,
// and the next attempt carries the new token. While the user's own sign-out
// is on its way the socket stops as well, but the sign-out's reply ends the
// session: no lost-session notice races the sign-out's own screens.
TEST_F(KBMessageTest, ARefusedTokenEndsTheSessionOnceUnlessTheTokenWasReplaced) {
    const std::string replaced = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    // stops says whether the first refusal is final, and failures is the expected number of
    // kTokenFailureNotice posts by the end of the case. The socket's URL starts with kToken in
    // each case, so sessionToken decides whether the refused token is still current.
    struct Case {
        const char* name;
        std::string sessionToken;
        bool signingOut;
        bool stops;
        int failures;
    };
    const Case cases[] = {{"the socket's token", kToken, false, true, 1},
                          {"a replaced token", replaced, false, false, 1},
                          {"the user's own sign-out on its way", kToken, true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackWebSocketServer server(LoopbackWebSocketServer::Mode::Refuse401);
        // The session must be set up before connecting, because the refusal is judged against the
        // session's token and sign-out state.
        RXLogonSingleton::shared()->setToken(c.sessionToken);
        RXLogonSingleton::shared()->setSigningOut(c.signingOut);
        int failures = 0;
        auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            kTokenFailureNotice, nullptr, nullptr, [&](const NSNotification&) { ++failures; });
        auto message = connect(server);
        ASSERT_TRUE(waitFor([&] { return message->webScoket() == nullptr; }));
        if (c.stops) {
            // Longer than the whole back-off sequence, whose delays add up to 2046 s, so a
            // reconnect at any of its steps would be counted.
            advance(5000);
            EXPECT_EQ(server.connections(), 1);
            EXPECT_EQ(failures, c.failures);
            EXPECT_FALSE(message->hasHeartBeatTimer());
            if (c.failures) {
                // The fallback "?" makes a missing token fail the check: the token has to be
                // present and empty. The sign-out case skips this, since there the session is left
                // for the sign-out's reply to end.
                EXPECT_EQ(RXLogonSingleton::shared()->token().value_or("?"), "");
            }
        } else {
            // The next attempt, at once, is refused as well here: its
            // token is the session's, so that one ends the session.
            ASSERT_TRUE(waitFor([&] { return server.connections() == 2 && failures == 1; }));
            // The reconnect rebuilds the URL from the session instead of reusing the refused one,
            // and urlString() reports the rebuilt URL.
            EXPECT_EQ(server.lastTarget(), "/ws/v3?token=" + replaced);
            EXPECT_EQ(KBMessage::tokenOfChannel(message->urlString()), replaced);
            advance(5000);
            EXPECT_EQ(server.connections(), 2);
            EXPECT_EQ(failures, c.failures);
        }
        // The logon singleton is shared, so a sign-out flag left set would change how later cases
        // and tests react to a 401.
        RXLogonSingleton::shared()->setSigningOut(false);
        message->webSocketClose();
        runUntilIdle();
    }
}

TEST_F(KBMessageTest, AnOpenedConnectionRestartsTheBackOff) {
    LoopbackWebSocketServer server;
    auto message = connect(server);
    ASSERT_TRUE(waitFor([&] { return message->socketStatus() == 1; }));
    // Each close by the server is followed at once by a reconnect, because
    // every successful open starts the delays from 0 again.
    for (int n = 2; n <= 4; ++n) {
        // On the first pass, n = 2, this closes connection 1 and the client must come back as
        // connection 2.
        server.closeWith(1001, "going");
        ASSERT_TRUE(waitFor([&] {
            // Both conditions are needed. Status may still read 1 from the old connection before
            // the close is noticed, and the count may rise before the new one has opened.
            return server.connections() == n && message->socketStatus() == 1;
        })) << n;
        EXPECT_EQ(message->reConnectTime(), 0);
        // A close from the server must not be recorded as the client's own.
        EXPECT_FALSE(message->isActiveClose());
    }
}

TEST_F(KBMessageTest, CloseByTheClientCancelsAWaitingReconnect) {
    LoopbackWebSocketServer server(LoopbackWebSocketServer::Mode::Refuse503);
    auto message = connect(server);
    // The immediate reconnect is already used up here, so what remains pending is a delayed
    // attempt, the kind the close has to cancel.
    ASSERT_TRUE(
        waitFor([&] { return server.connections() == 2 && message->webScoket() == nullptr; }));
    EXPECT_EQ(message->reConnectTime(), 2);  // the next attempt waits 2 s
    message->webSocketClose();
    // Well past the 2 s delay, so an attempt that was not cancelled would have raised the count to
    // 3.
    advance(100);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(KBMessageTest, HeartbeatLeavesAConnectingSocketAloneUntilTheConnectTimeOut) {
    LoopbackWebSocketServer server(LoopbackWebSocketServer::Mode::Stall);
    auto message = connect(server);
    // Read without a wait: connectServer creates the socket before it returns. It is kept to tell
    // the stalled attempt from its replacement.
    auto first = message->webScoket();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] { return server.connections() == 1; }));

    // The stalled attempt stays in flight, so virtual time is moved by hand
    // rather than by advance(), which waits for work in flight to finish.
    auto* clock = platform::virtualClock();
    ASSERT_TRUE(clock);
    clock->advanceNs(static_cast<int64_t>((KBMessage::kConnectTimeout - 1) * 1e9));
    // Called directly, so the test chooses the exact moment. One second short of the time-out the
    // heartbeat must not replace a socket that is still connecting.
    message->senderheartBeat();
    EXPECT_EQ(message->webScoket(), first);

    // The last second brings the total to exactly kConnectTimeout, so reaching the limit already
    // counts as timed out.
    clock->advanceNs(1'000'000'000);
    message->senderheartBeat();
    // The null check matters, as an empty socket between dropping the old one and creating the new
    // one would also differ from first.
    ASSERT_TRUE(waitFor([&] { return message->webScoket() && message->webScoket() != first; }));
    EXPECT_TRUE(waitFor([&] { return server.connections() == 2; }));
}

TEST_F(KBMessageTest, OfflineFailureWaitsForTheNetworkThenReconnects) {
    auto& reachability = kits::NetworkReachabilityManager::sharedManager();
    // Monitoring starts before the status changes, and the queue is drained afterwards so that the
    // manager has taken in NotReachable before the socket fails.
    reachability.startMonitoring();
    platform::testing::Network::set(platform::NetworkStatus::NotReachable);
    runUntilIdle();
    ASSERT_EQ(reachability.networkReachabilityStatus(),
              kits::NetworkReachabilityStatus::NotReachable);

    LoopbackWebSocketServer server;
    // The simulated status does not block the loopback connection, so the socket still opens and
    // the offline state matters just when it fails.
    auto message = connect(server);
    ASSERT_TRUE(waitFor([&] { return message->socketStatus() == 1; }));
    server.drop();
    ASSERT_TRUE(waitFor([&] { return message->socketStatus() == 2; }));
    runUntilIdle();
    // Offline, the client runs a timer that watches the network in place of the immediate
    // reconnect it makes when online.
    EXPECT_TRUE(message->hasNetworkTestingTimer());

    // Time passing alone must not cause an attempt while the network stays unreachable.
    advance(5);
    EXPECT_EQ(server.connections(), 1);

    platform::testing::Network::set(platform::NetworkStatus::ReachableViaWiFi);
    // One second is enough for the timer to notice the network and reconnect. Once the socket is
    // open again the timer must be gone.
    advance(1);
    ASSERT_TRUE(waitFor([&] { return server.connections() == 2 && message->socketStatus() == 1; }));
    runUntilIdle();
    EXPECT_FALSE(message->hasNetworkTestingTimer());
    // The manager is shared, so monitoring is switched off again for the tests that follow.
    reachability.stopMonitoring();
}

}  // namespace
