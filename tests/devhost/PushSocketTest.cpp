// The push socket: upgrade with a token, pongs, pushes, closing on revoke,
// the idle time-out and the socket test controls, over plain TCP and TLS.
#include "devhost/DevhostFixture.h"
#include "devhost/TestCerts.h"
#include "devhost/WsClient.h"

#include <filesystem>

namespace devhost::testing {
namespace {

using Kind = WsEvent::Kind;
// Ids are text because the host's JSON carries them as text. Two of them joined name a one-to-one
// room: 10000001 and 10000002 share room 1000000110000002, which the push test below relies on.
constexpr const char* kAlice = "10000001";
constexpr const char* kBob = "10000002";
constexpr const char* kCarol = "10000003";

// Helpers over the fixture's running server. A test signs a user in with sessionFor(), holds
// sockets from open(), changes the host through its control routes, then reads what each socket
// saw with next(), one event per call and in order of arrival.
class PushSocketTest : public DevhostTest {
  protected:
    // A refused upgrade marks the test failed but still returns the client, because gtest's ASSERT
    // macros cannot be used in a function that returns a value. The caller owns the socket through
    // the pointer and keeps it for as long as the test needs the connection.
    std::unique_ptr<WsClient> open(const std::string& token) {
        auto ws = std::make_unique<WsClient>(server_->port(), "/ws/v3?token=" + token);
        EXPECT_EQ(ws->status(), 101);
        return ws;
    }
    // The client is a temporary, so it is gone when the call returns. Use this where the status is
    // the whole question, and open() where the socket must stay.
    int upgradeStatus(const std::string& target) {
        return WsClient(server_->port(), target).status();
    }
    Json sessions() { return json(client().send("GET", "/__dev/ws/sessions"))["sessions"]; }
    // The host forgets a socket once its end is handled on the host's thread,
    // which may follow the client's view of it by a moment: ask again.
    bool sessionsBecome(size_t count) {
        // There is no sleep between tries; the HTTP round trip is the only pacing. After 1000
        // answers with another count the result is false, so a host that never lets go fails the
        // test instead of hanging it.
        for (int i = 0; i < 1000; ++i)
            if (sessions().size() == count) return true;
        return false;
    }
};

TEST_F(PushSocketTest, PongCarriesThePingPayloadAndTheHostRecordsIt) {
    auto ws = open(sessionFor(kAlice));
    // The payload with leading zeros shows that the text is echoed as sent: read as a number,
    // "00042" would come back as "42".
    for (const char* payload : {"12345", "00042", "99999"}) {
        SCOPED_TRACE(payload);
        ASSERT_TRUE(ws->ping(payload));
        WsEvent e = ws->next();
        EXPECT_EQ(e.kind, Kind::Pong);
        EXPECT_EQ(e.text, payload);
    }
    // One socket is open in this test, so entry 0 must be it. The count of 3 and the last payload
    // below follow from the list in the loop and change with it.
    Json s = sessions();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]["user_id"], kAlice);
    EXPECT_EQ(s[0]["pings"], 3);
    EXPECT_EQ(s[0]["last_ping_payload"], "99999");
}

TEST_F(PushSocketTest, UpgradeNeedsALiveTokenOnTheSocketPath) {
    // Bob's token is a real one until the next line revokes it, so its row tests the revoking and
    // not an unknown value.
    const std::string good = sessionFor(kAlice), revoked = sessionFor(kBob);
    control("/__dev/token", Json{{"action", "revoke"}, {"token", revoked}});
    struct Case {
        const char* name;
        std::string target;
        int status;
    };
    // The unknown token has the same form as a real one, 32 lower-case hex digits, so its form
    // alone does not give it away. Both 404 rows carry the good token, which leaves the path as
    // the reason for the refusal.
    const Case cases[] = {
        {"live token", "/ws/v3?token=" + good, 101},
        {"no token", "/ws/v3", 401},
        {"empty token", "/ws/v3?token=", 401},
        {"unknown token", "/ws/v3?token=0123456789abcdef0123456789abcdef", 401},
        {"revoked token", "/ws/v3?token=" + revoked, 401},
        {"token in another parameter", "/ws/v3?tok=" + good, 401},
        {"other path", "/ws/v2?token=" + good, 404},
        {"path with a trailing slash", "/ws/v3/?token=" + good, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upgradeStatus(c.target), c.status);
    }
}

TEST_F(PushSocketTest, RefusedUpgradesThenSuccess) {
    const std::string target = "/ws/v3?token=" + sessionFor(kAlice);
    struct Case {
        Json control;
        std::vector<int> statuses;
    };
    // "count" is how many of the next upgrades are refused, and "status" is what they get, 503
    // when left out. A count of 3 gives 503 three times and then 101. Each row ends with a 101, so
    // no refusal is left over for the row after it.
    const Case cases[] = {
        {Json{{"count", 3}}, {503, 503, 503, 101}},
        {Json{{"count", 1}, {"status", 401}}, {401, 101}},
        {Json{{"count", 0}}, {101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.dump());
        ASSERT_TRUE(json(control("/__dev/ws/refuse", c.control))["ok"].get<bool>());
        for (int want : c.statuses) EXPECT_EQ(upgradeStatus(target), want);
    }
    // 200 is not accepted as the status of a refusal; the control answers with ok false.
    EXPECT_EQ(json(control("/__dev/ws/refuse", Json{{"count", 1}, {"status", 200}}))["ok"], false);
}

TEST_F(PushSocketTest, PushedFramesReachEverySocketOfTheirUsersInOrder) {
    const std::string alice = sessionFor(kAlice);
    // Alice holds two sockets on two separate sessions, so a push to her must go by user and not
    // by token.
    auto alice1 = open(alice), alice2 = open(sessionFor(kAlice)), bob = open(sessionFor(kBob)),
         carol = open(sessionFor(kCarol));
    const Json f1{{"p", "server_noti"}, {"api", "friend_updated"}, {"d", Json::array()}};
    const Json f2{{"p", "msgSend"}, {"msg_id", "7"}, {"msg", "你好"}};
    // Gives the number of sockets the host says it pushed to. With two for Alice and one each for
    // Bob and Carol, the pushes below count 2, 2, 2 + 1 = 3 for the room, 4 for all, and 0 for a
    // user without a socket.
    auto push = [&](Json body) { return json(control("/__dev/ws/push", body))["sockets"]; };
    EXPECT_EQ(push(Json{{"user_id", kAlice}, {"frame", f1}}), 2);
    EXPECT_EQ(push(Json{{"user_id", kAlice}, {"frame", f2}}), 2);
    // A one-to-one room reaches both of its users, not a third.
    EXPECT_EQ(push(Json{{"chatroom", "1000000110000002"}, {"raw", "not json"}}), 3);
    EXPECT_EQ(push(Json{{"all", true}, {"frame", f1}}), 4);
    EXPECT_EQ(push(Json{{"user_id", "10000099"}, {"frame", f1}}), 0);

    // Both of Alice's sockets must see all four pushes in the order they were made. The "raw" text
    // arrives as it was given, though it is not JSON.
    for (WsClient* ws : {alice1.get(), alice2.get()}) {
        for (const std::string& want : {f1.dump(), f2.dump(), std::string("not json"), f1.dump()}) {
            WsEvent e = ws->next();
            EXPECT_EQ(e.kind, Kind::Frame);
            EXPECT_EQ(e.text, want);
        }
    }
    // The first event Bob reads is the room's text, so neither of the two frames pushed to Alice
    // before it reached him.
    for (const std::string& want : {std::string("not json"), f1.dump()})
        EXPECT_EQ(bob->next().text, want);
    EXPECT_EQ(carol->next().text, f1.dump());
    // Four frames fit only Alice's sockets, since Bob got two and Carol one; the first entry of
    // the list must therefore be one of hers.
    EXPECT_EQ(sessions()[0]["frames_sent"], 4);
}

TEST_F(PushSocketTest, RevokingATokenClosesItsSocketsOnly) {
    struct Case {
        const char* name;
        // Takes the token as an argument because each round of the loop signs in anew, after this
        // table is built.
        std::function<void(const std::string& token)> revoke;
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {"control",
         [this](const std::string& token) {
             control("/__dev/token", Json{{"action", "revoke"}, {"token", token}});
         },
         4001, "token revoked"},
        {"logout",
         [this](const std::string& token) {
             post("/api/srvc/v1/userLogout", Json{{"d", Json::object()}}, token);
         },
         4000, "logout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string token = sessionFor(kAlice);
        // Two sockets share the token to be revoked, so closing just the first one found would
        // fail. The third belongs to the same user under another token, and the fourth to another
        // user.
        auto a1 = open(token), a2 = open(token), otherSession = open(sessionFor(kAlice)),
             bob = open(sessionFor(kBob));
        c.revoke(token);
        for (WsClient* ws : {a1.get(), a2.get()}) {
            WsEvent e = ws->next();
            EXPECT_EQ(e.kind, Kind::Closed);
            EXPECT_EQ(e.closeCode, c.code);
            EXPECT_EQ(e.closeReason, c.reason);
        }
        // Other sessions of the same user and other users stay open.
        control("/__dev/ws/push", Json{{"all", true}, {"raw", "still here"}});
        // next() gives the oldest unread event, so reading the pushed text here also shows that no
        // close came before it.
        EXPECT_EQ(otherSession->next().text, "still here");
        EXPECT_EQ(bob->next().text, "still here");
        EXPECT_EQ(upgradeStatus("/ws/v3?token=" + token), 401);
    }
}

TEST_F(PushSocketTest, BlackHoleSwallowsPingsAndFramesUntilDropped) {
    auto alice = open(sessionFor(kAlice)), bob = open(sessionFor(kBob));
    // One answered ping first, so that the silence later on is the black hole's doing and not a
    // socket that never worked.
    ASSERT_TRUE(alice->ping("11111"));
    ASSERT_EQ(alice->next().kind, Kind::Pong);

    EXPECT_EQ(
        json(control("/__dev/ws/blackhole", Json{{"user_id", kAlice}, {"on", true}}))["sockets"],
        1);
    EXPECT_TRUE(sessions()[0]["blackhole"].get<bool>());
    ASSERT_TRUE(alice->ping("22222"));  // the connection is still up
    control("/__dev/ws/push", Json{{"all", true}, {"raw", "frame"}});
    // Bob's copy shows that the push to all went out, so the wait on Alice's socket below covers a
    // frame that was really sent as well as the pong to "22222".
    EXPECT_EQ(bob->next().text, "frame");
    // Absence is checked with a short wait: nothing is due, so no time is asserted.
    EXPECT_EQ(alice->next(300).kind, Kind::Timeout);
    ASSERT_TRUE(bob->ping("33333"));
    EXPECT_EQ(bob->next().text, "33333");

    // Turning it off drops the silent socket: it cannot resume its stream.
    control("/__dev/ws/blackhole", Json{{"user_id", kAlice}, {"on", false}});
    // Failed and not Closed: the connection ends without a close frame, so there is no code or
    // reason to read.
    EXPECT_EQ(alice->next().kind, Kind::Failed);
}

TEST_F(PushSocketTest, DropCloseAndResetEndSockets) {
    struct Case {
        const char* name;
        const char* path;
        Json body;
        Kind kind;
        int code;
    };
    // A drop has no close frame, hence code 0. The reset hands over a seed of its own.
    const Case cases[] = {
        {"abort drops without a close frame", "/__dev/ws/abort", Json::object(), Kind::Failed, 0},
        {"close with a code", "/__dev/ws/close", Json{{"code", 4321}, {"reason", "bye"}},
         Kind::Closed, 4321},
        {"reset closes with 1012", "/__dev/reset", Json{{"seed", smallSeed()}}, Kind::Closed, 1012},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both users sign in again in each round, since the round before has ended the sockets.
        auto a = open(sessionFor(kAlice)), b = open(sessionFor(kBob));
        control(c.path, c.body);
        for (WsClient* ws : {a.get(), b.get()}) {
            WsEvent e = ws->next();
            EXPECT_EQ(e.kind, c.kind) << e.text;
            EXPECT_EQ(e.closeCode, c.code);
        }
        // Polled, because the clients can see the end before the host has dropped its entries.
        EXPECT_TRUE(sessionsBecome(0));
    }
}

TEST_F(PushSocketTest, SilentSocketIsClosedAsIdleAndTheLimitMustBePositive) {
    Json seed = smallSeed();
    seed["settings"]["ws"] = Json{{"idle_timeout_ms", 400}};
    // The limit is part of the seed, so the host is started again with it before the socket opens.
    // The socket then sends nothing, and 400 ms keeps the wait short.
    startWith(seed);
    auto silent = open(sessionFor(kAlice));
    WsEvent e = silent->next();
    EXPECT_EQ(e.kind, Kind::Closed);
    EXPECT_EQ(e.closeCode, 1001);
    EXPECT_EQ(e.closeReason, "idle");

    seed["settings"]["ws"] = Json{{"idle_timeout_ms", 0}};
    std::string error;
    ServerOptions bad;
    bad.seed = seed;
    // Server::start() is called directly here because the refusal is the expected result: it
    // returns nothing that tests true, and the error text names the seed field.
    EXPECT_FALSE(Server::start(bad, &error));
    EXPECT_NE(error.find("seed.settings.ws"), std::string::npos);
}

TEST_F(PushSocketTest, TokenNeverReachesTheLogAndClientFramesAreViolations) {
    const std::string token = sessionFor(kAlice);
    auto ws = open(token);
    ASSERT_TRUE(ws->sendText("hello"));
    ASSERT_TRUE(ws->ping("12345"));
    ASSERT_EQ(ws->next().kind, Kind::Pong);  // the text frame was read before the ping
    // This token is unknown to the host yet contains the whole live one, so a log that printed
    // refused targets in full would give the live token away.
    upgradeStatus("/ws/v3?token=" + token + "x");

    const std::string log = client().send("GET", "/__dev/requests?path=/ws/v3").body;
    // The first six characters are meant to be shown, so the search is for the rest. It runs over
    // the raw reply, which covers every field and not just "target".
    EXPECT_EQ(log.find(token.substr(6)), std::string::npos);
    Json entries = Json::parse(log)["requests"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["status"], 101);
    EXPECT_EQ(entries[0]["user_id"], kAlice);
    EXPECT_EQ(entries[0]["target"], "/ws/v3?token=" + token.substr(0, 6) + "…");
    EXPECT_EQ(entries[1]["status"], 401);
    const std::string violations = client().send("GET", "/__dev/violations").body;
    EXPECT_NE(violations.find("push socket of user 10000001"), std::string::npos);
    EXPECT_EQ(violations.find(token.substr(6)), std::string::npos);
}

// Starts its own server instead of using the fixture's, because the certificate files must exist
// before the start. Clients with and without ClientTls then connect to the same port.
TEST(PushSocketTlsTest, SecureAndPlainSocketsShareTheTlsPort) {
    // A writable array, since mkdtemp() replaces the X characters in place with the name it made.
    char pattern[] = "/tmp/devhost-ws-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    auto certs = makeThrowawayCerts(dir);
    ASSERT_TRUE(certs);
    ServerOptions o;
    o.seed = smallSeed();
    o.controls = true;
    o.tlsCertFile = certs->serverCert;
    o.tlsKeyFile = certs->serverKey;
    std::string error;
    auto server = Server::start(o, &error);
    ASSERT_TRUE(server) << error;
    auto token = Json::parse(TestClient(server->port())
                                 .send("POST", "/__dev/session", Json{{"user_id", kAlice}}.dump())
                                 .body)["token"]
                     .get<std::string>();

    WsClient secure(server->port(), "/ws/v3?token=" + token, ClientTls{certs->caCert});
    WsClient plain(server->port(), "/ws/v3?token=" + token);
    // A bad token is refused with the same 401 inside TLS, so the handshake does not stand in for
    // the token check.
    EXPECT_EQ(WsClient(server->port(), "/ws/v3?token=bad", ClientTls{certs->caCert}).status(), 401);
    for (WsClient* ws : {&secure, &plain}) {
        ASSERT_EQ(ws->status(), 101);
        ASSERT_TRUE(ws->ping("54321"));
        EXPECT_EQ(ws->next().text, "54321");
    }
    TestClient(server->port())
        .send("POST", "/__dev/ws/push", Json{{"user_id", kAlice}, {"raw", "over both"}}.dump());
    EXPECT_EQ(secure.next().text, "over both");
    EXPECT_EQ(plain.next().text, "over both");
    TestClient(server->port())
        .send("POST", "/__dev/token", Json{{"action", "revoke"}, {"token", token}}.dump());
    EXPECT_EQ(secure.next().closeCode, 4001);
    EXPECT_EQ(plain.next().closeCode, 4001);
    // The server goes before the folder that holds its certificate and key. The error_code form of
    // remove_all() keeps a failed clean-up from throwing out of a test that has passed.
    server.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace devhost::testing
