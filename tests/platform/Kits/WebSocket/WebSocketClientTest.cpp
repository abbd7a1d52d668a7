/*
 * Tests the WebSocket client against real servers on the loopback address, covering opening,
 * messages, pings, closing, failures and TLS. Most tests start a server, make a client whose
 * delegate is a Recorder, and wait for a condition with waitFor before they check the recorded
 * events. Three threads take part: the test's main thread, where events are delivered, the
 * client's socket thread, and the server's own thread. What the server recorded can therefore lag
 * behind what the client reports, so the tests wait for it as well. Some tests hold back the main
 * queue on purpose, to look at the client between an action on the socket thread and its event.
 */
#include "Kits/WebSocket/WebSocketClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>

#include "Core/MainThread.h"
#include "Dispatch/Activity.h"
#include "Kits/WebSocket/SocketThread.h"
#include "Testing/Harness.h"
#include "platform/Kits/WebSocket/LoopbackTlsWebSocketServer.h"
#include "platform/Kits/WebSocket/LoopbackWebSocketServer.h"

namespace {

using kits::WebSocketClient;
using kits::WebSocketReadyState;
using platform::testing::waitFor;
using wstest::LoopbackWebSocketServer;

// Records every event with the ready state the client showed at that moment.
struct Recorder : kits::WebSocketDelegate {
    // note() reads through this plain pointer, so it may be used only while the client lives. When
    // null, events are recorded without a state.
    WebSocketClient* client = nullptr;
    std::vector<std::string> events;
    std::vector<WebSocketReadyState> statesAtEvent;
    std::vector<std::string> messages;
    std::vector<std::string> pongs;
    // Stays empty unless the connection failed, which tells a failure from a close.
    std::optional<NSError> error;
    int64_t closeCode = 0;
    std::string closeReason;
    bool closeClean = false;
    // Turns false at the first event off the main thread and stays false, so one check at the end
    // covers the whole run.
    bool allOnMain = true;

    // Callbacks store their details before they call this, so the event name is added once its
    // data is in place.
    void note(std::string what) {
        allOnMain = allOnMain && platform::isMainThread();
        events.push_back(std::move(what));
        if (client) statesAtEvent.push_back(client->readyState());
    }
    void webSocketDidOpen() override { note("open"); }
    void didFailWithError(const NSError& e) override {
        error = e;
        note("fail");
    }
    void didCloseWithCode(int64_t code, const std::string& reason, bool wasClean) override {
        closeCode = code;
        closeReason = reason;
        closeClean = wasClean;
        note("close");
    }
    void didReceiveMessage(const std::string& m) override {
        messages.push_back(m);
        note("message");
    }
    void didReceivePong(const NSData& d) override {
        pongs.push_back(d.toString());
        note("pong");
    }
    // True after a failure, or when the latest event is a close. Tests wait on this so that an
    // unexpected failure also ends the wait.
    bool ended() const { return error || (!events.empty() && events.back() == "close"); }
};

// Returns once the socket thread has run everything queued to it so far:
// the connection's own reaction to a request is then done, while nothing it
// sent to the main queue has run yet.
void drainSocketThread() {
    std::promise<void> done;
    // The promise is on this function's stack, so the wait below must not be left before the
    // posted handler has run.
    boost::asio::post(platform::detail::socketContext(), [&] { done.set_value(); });
    done.get_future().wait();
}

// Waits for real I/O without running the main queue, so what the socket
// thread posted there stays queued. True when `pred` held in time.
bool waitOffMain(const std::function<bool()>& pred) {
    // A steady clock keeps the ten seconds independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // waiting.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Looks for a pending activity whose name begins with this text; rfind with position 0 matches at
// the start of the string only. The result turns false when the opening is over, even if the main
// queue has not run its event yet.
bool stillOpening() {
    for (const auto& what : platform::detail::pendingActivities())
        if (what.rfind("WebSocket opening", 0) == 0) return true;
    return false;
}

class WebSocketClientTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
    // The fixture keeps the recorder alive, because setting it as a delegate does not. Tests that
    // loop over cases put in a new one so that events do not mix.
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();

    // Does not open the connection. The delegate is in place before open(), so no early event is
    // missed.
    std::unique_ptr<WebSocketClient> makeClient(const std::string& url) {
        auto c = std::make_unique<WebSocketClient>(url);
        c->setDelegate(recorder_);
        recorder_->client = c.get();
        return c;
    }
    // Checks the first event, so it stays true after messages arrive and false if the attempt
    // failed.
    bool opened() const {
        return !recorder_->events.empty() && recorder_->events.front() == "open";
    }
    std::unique_ptr<WebSocketClient> openTo(LoopbackWebSocketServer& server,
                                            const std::string& path = "/ws/v3?token=abc") {
        auto c = makeClient(server.url(path));
        c->open();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function must
        // return the client. After a failed open the test goes on with a client that is not open.
        EXPECT_TRUE(waitFor([&] { return opened(); }));
        return c;
    }
    // By now the client local to the test is gone, so an event that still arrives must not read
    // its state.
    void TearDown() override { recorder_->client = nullptr; }
};

// Follows one connection through its whole life and checks the state seen inside each callback as
// well as between steps.
TEST_F(WebSocketClientTest, OpensReceivesTextAndPongAndClosesCleanlyOnMain) {
    LoopbackWebSocketServer server;
    auto client = makeClient(server.url("/ws/v3?token=abc"));
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Connecting);
    client->open();
    ASSERT_TRUE(waitFor([&] { return opened(); }));
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Open);
    EXPECT_EQ(server.lastTarget(), "/ws/v3?token=abc");
    // An open socket with nothing in flight is idle, not pending work:
    // runUntilIdle would otherwise run into its cap and fail the test.
    platform::testing::runUntilIdle();
    EXPECT_EQ(platform::detail::pendingActivityCount(), 0u);

    server.sendText(R"({"p":"msg","msg":"hello"})");
    server.sendText("中文 ✓");
    ASSERT_TRUE(waitFor([&] { return recorder_->messages.size() == 2; }));
    EXPECT_EQ(recorder_->messages[0], R"({"p":"msg","msg":"hello"})");
    EXPECT_EQ(recorder_->messages[1], "中文 ✓");

    ASSERT_TRUE(client->sendPing(NSData::fromString("12345")));
    ASSERT_TRUE(waitFor([&] { return !recorder_->pongs.empty(); }));
    EXPECT_EQ(recorder_->pongs, std::vector<std::string>{"12345"});
    EXPECT_EQ(server.pings(), std::vector<std::string>{"12345"});

    client->close();
    // The state changes within the close() call itself; Closed follows with the close event.
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closing);
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
    EXPECT_EQ(recorder_->closeCode, kits::WebSocketCloseNormal);
    EXPECT_TRUE(recorder_->closeClean);
    EXPECT_FALSE(recorder_->error);
    // The server records the close frame on its own thread, perhaps after the client has reported
    // its close.
    ASSERT_TRUE(waitFor([&] { return server.clientClose().has_value(); }));
    EXPECT_EQ(server.clientClose()->first, 1000);

    EXPECT_EQ(recorder_->events,
              (std::vector<std::string>{"open", "message", "message", "pong", "close"}));
    // One state for each event above. The last is Closed, so the client changes its state before
    // it tells the delegate.
    EXPECT_EQ(recorder_->statesAtEvent,
              (std::vector<WebSocketReadyState>{
                  WebSocketReadyState::Open, WebSocketReadyState::Open, WebSocketReadyState::Open,
                  WebSocketReadyState::Open, WebSocketReadyState::Closed}));
    EXPECT_TRUE(recorder_->allOnMain);
    platform::testing::runUntilIdle();
    EXPECT_EQ(platform::detail::pendingActivityCount(), 0u);
}

TEST_F(WebSocketClientTest, FragmentedMessageArrivesWhole) {
    LoopbackWebSocketServer server;
    auto client = openTo(server);
    // The split falls inside a three-byte character as well.
    const std::string whole = R"({"msg":"你好"})";
    // The text before 你 takes 8 bytes and each character 3. The first piece ends after one byte of
    // 你, the second holds its other two bytes and one byte of 好, and the third has the rest. No
    // piece with a split character is valid UTF-8 by itself, so a check must wait for the whole
    // message.
    const std::string first = whole.substr(0, 9), second = whole.substr(9, 3),
                      third = whole.substr(12);
    server.sendFragments({first, second, third});
    // A following message shows that the client is ready for new text after the last fragment.
    server.sendText("after");
    ASSERT_TRUE(waitFor([&] { return recorder_->messages.size() == 2; }));
    EXPECT_EQ(recorder_->messages, (std::vector<std::string>{whole, "after"}));
}

TEST_F(WebSocketClientTest, CloseCodesAndReasonsBothWays) {
    // A close frame carries at most 125 bytes, two of them for the code, which leaves 123 for the
    // reason. These 130 bytes are therefore cut to 123.
    const std::string longReason(130, 'x');
    // A cut at 123 bytes would keep one byte of 好 and break the UTF-8, so the expected reason goes
    // back to the 122 letters before it.
    const std::string cjkReason = std::string(122, 'y') + "好";  // 125 bytes, cut before 好
    // The sent values are checked when the client closes; the server cases leave them at 0 and
    // empty. Code 1006 may not appear in a close frame, so the client is expected to send 1000 in
    // its place.
    struct Case {
        const char* name;
        bool serverCloses;
        int64_t code;
        std::string reason;
        uint16_t expectSentCode;  // what the server got (client closes)
        std::string expectSentReason;
        // What the delegate got: the peer's close frame. The server here
        // answers a client's close with the code alone.
        int64_t expectCode;
        std::string expectReason;
    } cases[] = {
        {"server revokes", true, 4001, "token revoked", 0, "", 4001, "token revoked"},
        {"server going away", true, 1001, "idle", 0, "", 1001, "idle"},
        {"client logout", false, 4000, "logout", 4000, "logout", 4000, ""},
        {"client reserved code", false, 1006, "r", 1000, "r", 1000, ""},
        {"client long reason", false, 4000, longReason, 4000, longReason.substr(0, 123), 4000, ""},
        {"client reason cut at a character", false, 3000, cjkReason, 3000, std::string(122, 'y'),
         3000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = std::make_shared<Recorder>();
        LoopbackWebSocketServer server;
        // Declared after the server, so the client is destroyed first at the end of each case.
        auto client = openTo(server);
        if (c.serverCloses)
            server.closeWith(static_cast<uint16_t>(c.code), c.reason);
        else
            client->closeWithCode(c.code, c.reason);
        ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
        EXPECT_FALSE(recorder_->error);
        EXPECT_EQ(recorder_->closeCode, c.expectCode);
        EXPECT_EQ(recorder_->closeReason, c.expectReason);
        EXPECT_TRUE(recorder_->closeClean);
        EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
        if (!c.serverCloses) {
            ASSERT_TRUE(waitFor([&] { return server.clientClose().has_value(); }));
            EXPECT_EQ(server.clientClose()->first, c.expectSentCode);
            EXPECT_EQ(server.clientClose()->second, c.expectSentReason);
        }
        // A closed client refuses text and pings through the return value and does not queue them.
        EXPECT_FALSE(client->sendString("late"));
        EXPECT_FALSE(client->sendPing(NSData::fromString("1")));
    }
}

// An end of the connection without a close frame must give one failure event and no close event
// after it.
TEST_F(WebSocketClientTest, ServerDropIsAFailure) {
    LoopbackWebSocketServer server;
    auto client = openTo(server);
    server.drop();
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
    ASSERT_TRUE(recorder_->error);
    EXPECT_EQ(recorder_->error->domain, kits::WebSocketErrorDomain);
    EXPECT_EQ(recorder_->error->code, kits::WebSocketErrorConnectionLost);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"open", "fail"}));
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
    // The delegate already sees Closed while it handles the failure.
    EXPECT_EQ(recorder_->statesAtEvent.back(), WebSocketReadyState::Closed);
    EXPECT_TRUE(recorder_->allOnMain);
}

TEST_F(WebSocketClientTest, UpgradeRefusalCarriesTheStatus) {
    LoopbackWebSocketServer server(LoopbackWebSocketServer::Mode::Refuse401);
    auto client = makeClient(server.url("/ws/v3?token=revoked"));
    client->open();
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
    ASSERT_TRUE(recorder_->error);
    EXPECT_EQ(recorder_->error->code, kits::WebSocketErrorUpgradeRefused);
    // The second argument is the value for a missing key, so an absent status shows up as 0 and
    // fails the check.
    EXPECT_EQ(recorder_->error->userInfo.value(kits::WebSocketHTTPStatusCodeKey, 0), 401);
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"fail"});
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
    // The token in the URL stays out of the error text.
    EXPECT_EQ(recorder_->error->localizedDescription.find("revoked"), std::string::npos);
}

TEST_F(WebSocketClientTest, HandshakeTimesOutAgainstASilentServer) {
    // Set before open() and kept short, so the test does not sit through a normal handshake
    // timeout.
    platform::testing::setWebSocketHandshakeTimeout(0.3);
    LoopbackWebSocketServer server(LoopbackWebSocketServer::Mode::Stall);
    auto client = makeClient(server.url());
    client->open();
    // Connecting counts as pending work until it ends.
    EXPECT_GE(platform::detail::pendingActivityCount(), 1u);
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
    ASSERT_TRUE(recorder_->error);
    EXPECT_EQ(recorder_->error->code, kits::WebSocketErrorHandshakeTimedOut);
    // The TCP connection was accepted, so the timeout has to cover the wait for the upgrade answer
    // too, not just the connect.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
    platform::testing::runUntilIdle();
    EXPECT_EQ(platform::detail::pendingActivityCount(), 0u);
}

TEST_F(WebSocketClientTest, ClosingWhileConnectingReportsAnUncleanCloseNotAFailure) {
    LoopbackWebSocketServer server(LoopbackWebSocketServer::Mode::Stall);
    auto client = makeClient(server.url());
    client->open();
    // Makes sure the close comes after TCP has connected and while the upgrade is still
    // unanswered.
    ASSERT_TRUE(waitFor([&] { return server.connections() == 1; }));
    client->close();
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closing);
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"close"});
    // No close frame was exchanged, so the client reports the abnormal code itself, and the close
    // counts as unclean.
    EXPECT_EQ(recorder_->closeCode, kits::WebSocketCloseAbnormal);
    EXPECT_FALSE(recorder_->closeClean);
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
}

// The owner's view moves only on its own queue: after close() it reads
// Closing until the close event arrives there, however long ago the
// connection itself ended.
TEST_F(WebSocketClientTest, StateAfterCloseWaitsForTheCloseEvent) {
    // The second case closes a client that was not opened. It still owes its delegate one close
    // event with the same code.
    struct Case {
        const char* name;
        bool opened;  // open() called (against a server that never answers)
    } cases[] = {{"closed while connecting", true}, {"closed before opening", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = std::make_shared<Recorder>();
        LoopbackWebSocketServer server(LoopbackWebSocketServer::Mode::Stall);
        auto client = makeClient(server.url());
        if (c.opened) {
            client->open();
            ASSERT_TRUE(waitFor([&] { return server.connections() == 1; }));
        }
        client->close();
        // The socket thread has now dealt with the close, while its event still waits on the main
        // queue. Using waitFor here could deliver that event and hide the state to be checked.
        drainSocketThread();
        EXPECT_EQ(client->readyState(), WebSocketReadyState::Closing);
        EXPECT_TRUE(recorder_->events.empty());
        ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
        EXPECT_EQ(recorder_->events, std::vector<std::string>{"close"});
        // The single event must already see Closed; the Closing state read above belongs to the
        // time before it.
        EXPECT_EQ(recorder_->statesAtEvent,
                  std::vector<WebSocketReadyState>{WebSocketReadyState::Closed});
        EXPECT_EQ(recorder_->closeCode, kits::WebSocketCloseAbnormal);
        EXPECT_FALSE(recorder_->closeClean);
        EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
        platform::testing::runUntilIdle();
        EXPECT_EQ(platform::detail::pendingActivityCount(), 0u);
    }
}

// The socket opened, but the open event still waits on the owner's queue:
// the owner still reads Connecting and cannot send. Closing then ends the
// fresh connection with a close handshake and the owner never hears of the
// open, only of the close.
TEST_F(WebSocketClientTest, OwnerClosingBeforeTheOpenEventNeverSeesItOpen) {
    LoopbackWebSocketServer server;
    auto client = makeClient(server.url());
    client->open();
    // Waits without running the main queue, or the open event would be delivered. The opening
    // counts as pending from the open() call on, so its absence means it has finished.
    ASSERT_TRUE(waitOffMain([] { return !stillOpening(); }));
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Connecting);
    // Sending depends on the state the owner sees, not on the socket, which is already open.
    EXPECT_FALSE(client->sendString("too early"));
    client->close();
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closing);
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"close"});
    // The upgrade had succeeded, so the close goes through a real handshake with the normal code,
    // unlike a close during connecting.
    EXPECT_TRUE(recorder_->closeClean);
    EXPECT_EQ(recorder_->closeCode, kits::WebSocketCloseNormal);
    EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
    ASSERT_TRUE(waitFor([&] { return server.clientClose().has_value(); }));
    EXPECT_EQ(server.clientClose()->first, kits::WebSocketCloseNormal);
}

TEST_F(WebSocketClientTest, FailuresBeforeTheUpgrade) {
    // A port nobody listens on: bind one, note it, close it.
    unsigned short deadPort;
    {
        // The end of this scope closes the listener. Its port was free a moment ago, so a connect
        // to it should be refused.
        LoopbackWebSocketServer gone;
        deadPort = gone.port();
    }
    // The first case reaches the network. The others must be turned down as URLs: a wrong scheme,
    // no host, port 0, a port above 65535, and a space with line breaks that would otherwise add a
    // header line to the request.
    struct Case {
        std::string url;
        int64_t code;
    } cases[] = {
        {"ws://127.0.0.1:" + std::to_string(deadPort) + "/ws", kits::WebSocketErrorConnectFailed},
        {"http://127.0.0.1/ws", kits::WebSocketErrorInvalidURL},
        {"ws:///ws", kits::WebSocketErrorInvalidURL},
        {"ws://127.0.0.1:0/ws", kits::WebSocketErrorInvalidURL},
        {"ws://127.0.0.1:70000/ws", kits::WebSocketErrorInvalidURL},
        {"ws://127.0.0.1/ws?token=a b\r\nX-Evil: 1", kits::WebSocketErrorInvalidURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        recorder_ = std::make_shared<Recorder>();
        auto client = makeClient(c.url);
        client->open();
        ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
        ASSERT_TRUE(recorder_->error);
        EXPECT_EQ(recorder_->error->code, c.code);
        // A bad URL is reported through the delegate like a network failure, not by open() itself,
        // and gives exactly one event.
        EXPECT_EQ(recorder_->events, std::vector<std::string>{"fail"});
        EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
    }
}

TEST_F(WebSocketClientTest, SendsTextOnlyWhileOpen) {
    LoopbackWebSocketServer server;
    auto client = makeClient(server.url());
    // Refused before open(), and not kept for later: the server's list below holds just the two
    // texts sent while open.
    EXPECT_FALSE(client->sendString("too early"));
    EXPECT_FALSE(client->sendPing(NSData::fromString("1")));
    client->open();
    ASSERT_TRUE(waitFor([&] { return opened(); }));
    // A ping is a control frame, and these carry at most 125 bytes. 126 is refused and 125 goes
    // out whole.
    EXPECT_FALSE(client->sendPing(NSData(std::vector<uint8_t>(126, 'p'))));
    EXPECT_TRUE(client->sendPing(NSData(std::vector<uint8_t>(125, 'p'))));
    EXPECT_TRUE(client->sendString("one"));
    EXPECT_TRUE(client->sendString("two"));
    ASSERT_TRUE(waitFor([&] { return server.textFrames().size() == 2; }));
    // Frames reach the server in the order of the calls.
    EXPECT_EQ(server.textFrames(), (std::vector<std::string>{"one", "two"}));
    ASSERT_TRUE(waitFor([&] { return recorder_->pongs.size() == 1; }));
    // The pong repeats the payload of the one ping that was accepted, at its full length.
    EXPECT_EQ(recorder_->pongs[0], std::string(125, 'p'));
}

TEST_F(WebSocketClientTest, DroppedClientClosesQuietly) {
    LoopbackWebSocketServer server;
    auto client = openTo(server);
    // Destroying an open client still sends a close frame, with the going-away code in place of
    // the normal one.
    client.reset();
    ASSERT_TRUE(waitFor([&] { return server.clientClose().has_value(); }));
    EXPECT_EQ(server.clientClose()->first, kits::WebSocketCloseGoingAway);
    // Runs whatever is left on the main queue, so a close event sent by mistake would show up in
    // the check below.
    platform::testing::runUntilIdle();
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"open"});
}

TEST_F(WebSocketClientTest, DeadDelegateAndNullQueueAreHarmless) {
    LoopbackWebSocketServer server;
    auto client = std::make_unique<WebSocketClient>(server.url());
    // A null queue selects the main queue; the getter returns that queue and not null.
    client->setDelegateQueue(nullptr);
    EXPECT_EQ(client->delegateQueue(), dispatch_get_main_queue());
    {
        // The recorder dies at the end of this scope. The null result below shows that the client
        // does not keep its delegate alive.
        auto temporary = std::make_shared<Recorder>();
        client->setDelegate(temporary);
    }
    EXPECT_EQ(client->delegate(), nullptr);
    client->open();
    // There is no recorder to ask, so the test follows the connection by its ready state.
    ASSERT_TRUE(waitFor([&] { return client->readyState() == WebSocketReadyState::Open; }));
    server.sendText("nobody listens");
    client->close();
    ASSERT_TRUE(waitFor([&] { return client->readyState() == WebSocketReadyState::Closed; }));
    platform::testing::runUntilIdle();
}

// A close that crosses a frame the server just pushed: the server's close
// answer often lands in the same read as that frame, behind it. The
// handshake must still finish cleanly every time; several rounds give the
// crossing more chances to happen.
TEST_F(WebSocketClientTest, CloseRightAfterAPushedFrameFinishesTheHandshake) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        recorder_ = std::make_shared<Recorder>();
        LoopbackWebSocketServer server;
        auto client = openTo(server);
        // Returns once the write has been started, so the close below is sent while this frame may
        // still be on its way. Whether the message is delivered is left open, and the test checks
        // just the close.
        server.sendText("last words");
        client->close();
        ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
        EXPECT_FALSE(recorder_->error);
        EXPECT_TRUE(recorder_->closeClean);
        EXPECT_EQ(recorder_->closeCode, kits::WebSocketCloseNormal);
        EXPECT_EQ(client->readyState(), WebSocketReadyState::Closed);
        ASSERT_TRUE(waitFor([&] { return server.clientClose().has_value(); }));
        EXPECT_EQ(server.clientClose()->first, kits::WebSocketCloseNormal);
        platform::testing::runUntilIdle();
        // A handshake left half done would keep its activity pending and show up here.
        EXPECT_EQ(platform::detail::pendingActivityCount(), 0u);
    }
}

// Puts an environment variable back as it was when the scope ends.
class EnvironmentGuard {
  public:
    // Stores the pointer and not a copy, so the name must outlive the guard; a string literal
    // does.
    explicit EnvironmentGuard(const char* name) : name_(name) {
        // The value is copied because a later setenv may change or free the text getenv points to.
        // An unset variable leaves saved_ empty, which differs from one set to an empty text.
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~EnvironmentGuard() {
        // A variable that was unset before is removed again, not set to an empty text.
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST_F(WebSocketClientTest, SecureSocketsVerifyTheServer) {
    // Restores the variable on every way out of the test, including a failed ASSERT, so later
    // tests do not see this CA.
    EnvironmentGuard caFile("PHONECLIENT_CA_FILE");
    // The client should open only if it knows the issuer and the certificate names the address it
    // dialled. The second case takes away the issuer and the third the matching name, so each
    // check is tested alone.
    struct Case {
        const char* name;
        const char* subjectAltName;
        bool trustTestCA;  // through $PHONECLIENT_CA_FILE
        bool opens;
    } cases[] = {
        {"trusted, name matches", "IP:127.0.0.1", true, true},
        {"unknown issuer", "IP:127.0.0.1", false, false},
        {"trusted, other name", "DNS:other.example", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = std::make_shared<Recorder>();
        // The loop variable is a reference into the array, so the subtraction gives the index. The
        // cases write to certs-0, certs-1 and certs-2 and do not share files.
        const std::string folder = harness_.home() + "/certs-" + std::to_string(&c - cases);
        std::filesystem::create_directories(folder);
        const auto certs = wstest::makeTestCertificates(folder, c.subjectAltName);
        // An empty path means an openssl step failed, for example because the tool is not
        // installed.
        ASSERT_FALSE(certs.caFile.empty());
        // Set or removed before the client is made, so no case inherits the setting of the one
        // before.
        if (c.trustTestCA)
            setenv("PHONECLIENT_CA_FILE", certs.caFile.c_str(), 1);
        else
            unsetenv("PHONECLIENT_CA_FILE");
        wstest::LoopbackTlsWebSocketServer server(certs, "hello over tls");
        auto client =
            makeClient("wss://127.0.0.1:" + std::to_string(server.port()) + "/ws/v3?token=t");
        client->open();
        if (!c.opens) {
            ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
            ASSERT_TRUE(recorder_->error);
            // An unknown issuer and a wrong name give the same error code, and the delegate does
            // not see an open first.
            EXPECT_EQ(recorder_->error->code, kits::WebSocketErrorTLSFailed);
            EXPECT_EQ(recorder_->events, std::vector<std::string>{"fail"});
            continue;
        }
        // Waits for the greeting and not just for the open event, which shows that data passes
        // through the TLS layer.
        ASSERT_TRUE(waitFor([&] { return recorder_->messages.size() == 1; }));
        EXPECT_EQ(recorder_->messages[0], "hello over tls");
        client->closeWithCode(4000, "logout");
        ASSERT_TRUE(waitFor([&] { return recorder_->ended(); }));
        EXPECT_EQ(recorder_->events, (std::vector<std::string>{"open", "message", "close"}));
        // The server answers a close with the code it received, so the client gets its own 4000
        // back.
        EXPECT_EQ(recorder_->closeCode, 4000);
        EXPECT_TRUE(recorder_->closeClean);
        EXPECT_TRUE(recorder_->allOnMain);
    }
}

}  // namespace
