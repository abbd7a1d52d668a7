// The transfer state screen over a real window at 375 × 667 against the
// local service host: the type of each side, one update per tap, the return
// confirmation, the re-query after a refused update, and pictures.
#include "Automation/Query.h"
#include "Kits/SwipeBack/SwipeBack.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "modules/money/Screens/KBMoneyStateViewController.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "tests/modules/money/Screens/MoneyGolden.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {

// Alice's waiting transfers: 25.00 to Bob in their room, 7.00 to Carol in
// the group where Bob only watches.
devhost::Json stateSeed() {
    // Each transfer stands here twice, as a chat message and as a money record, tied by its record
    // id; sums and parties have to agree in both. Wallet sums are decimal text here, while the
    // tests read them back in cents, so Bob's "10.00" is 1000.
    return devhost::Json::parse(R"({
    "version": 1,
    "clock": {"start_ms": 1768442400000},
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice", "wallet": {"balance": "100.00"}},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob", "wallet": {"balance": "10.00"}},
      {"user_id": "10000003", "zv_id": "M000000003", "user_name": "Carol", "wallet": {"balance": "0"}}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}],
    "groups": [{"group_id": "2000000001",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"},
                            {"user_id": "10000003", "role": "3"}]}],
    "messages": [
      {"private": ["10000001", "10000002"], "sender": "10000001", "msg_type": "friendTransfer",
       "body": {"p": "transfer", "id": "R000000000001", "muid": "10000001", "muidTarget": "10000002",
                "amount": "25.00", "remark": "", "state": "1"}, "age_ms": 60000},
      {"chatroom": "2000000001", "sender": "10000001", "msg_type": "transferPrivate",
       "body": {"p": "transferPrivate", "id": "R000000000002", "muid": "10000001", "muidTarget": "10000003",
                "amount": "7.00", "remark": "", "state": "1"}, "age_ms": 50000}
    ],
    "money": [
      {"record_id": "R000000000001", "kind": "transfer", "sender": "10000001", "receiver": "10000002",
       "total": "25.00", "state": 1, "age_ms": 60000},
      {"record_id": "R000000000002", "kind": "transfer", "sender": "10000001", "receiver": "10000003",
       "chatroom": "2000000001", "total": "7.00", "state": 1, "age_ms": 50000}
    ]
  })");
}

// Each test talks to a host of its own, seeded afresh, so money moved in one test can't reach the
// next. Bob is signed in at the start, which makes him the receiver of the first transfer.
class KBMoneyStateTest : public vctest::ControllersTest {
  public:
    // The order matters: the port is known once the host runs, so the address goes into the
    // environment after the start, and signInAs() needs the running host to create a session. The
    // random header set for the client equals the one in the seed.
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
        devhost::ServerOptions options;
        options.seed = stateSeed();
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        // A fatal failure here skips the test body, but TearDown() still runs, which is why that
        // one checks server_ for null.
        ASSERT_TRUE(server_) << error;
        ::setenv(AppConfig::kHostEnvironmentKey,
                 ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
        signInAs("10000002", "Bob");
        screen = controller("chat");
        nav = navigation(screen);
        kits::installSwipeBack(nav);  // as the app's navigation controllers have it
        show(nav);
    }
    void TearDown() override {
        if (server_) server_->stop();
        ::unsetenv(AppConfig::kHostEnvironmentKey);
        vctest::ControllersTest::TearDown();
    }

    // Creates a session on the host and gives the client its token and a matching user model. Both
    // halves must name the same user, since the host goes by the token and the client by the
    // model. It may be called again in mid-test to change sides.
    void signInAs(const std::string& id, const std::string& name) {
        std::string token;
        server_->withState(
            [&](devhost::State& st) { token = st.createSession(id, std::nullopt).token; });
        RXLogonSingleton::shared()->setToken(token);
        auto me = alloc<KBAccountGetModel>();
        me->user_id = id;
        me->user_name = name;
        RXLogonSingleton::shared()->setUserModel(me);
    }

    // Pushes the screen and waits until its state query has produced a presentation. It therefore
    // suits records the signed-in user may read; otherwise the wait runs out and the expectation
    // fails. The partner names fit the transfer between Alice and Bob.
    Ref<KBMoneyStateViewController> open(const std::string& id, bool sentByMe, int64_t mode) {
        auto vc = alloc<KBMoneyStateViewController>();
        vc->init();
        vc->recordId = id;
        vc->sentByMe = sentByMe;
        vc->partnerName = sentByMe ? "Bob" : "Alice";
        vc->chatMode = mode;
        nav->pushViewController(vc, false);
        settle(0.1);
        EXPECT_TRUE(platform::testing::waitFor([&] { return vc->presentation().has_value(); }, 10));
        settle(0.1);
        return vc;
    }

    // Counts entries in the host's request log, so an update the host refuses counts too, and zero
    // means that nothing was sent.
    size_t updates() {
        size_t n = 0;
        server_->withState([&](devhost::State& st) {
            for (const auto& e : st.requests) n += e.target == "/api/v1/transfer/updateTransfer";
        });
        return n;
    }
    // In cents: 25.00 reads as 2500, which keeps the comparisons free of rounding.
    int64_t balance(const std::string& user) {
        int64_t cents = 0;
        server_->withState([&](devhost::State& st) { cents = st.money.wallets[user].balance; });
        return cents;
    }
    // Looks through the direct subviews of the key window and gives null when no box is up, so
    // callers assert on it before they press one of its buttons.
    static Ref<ZVShowBoxView> box() {
        for (const auto& v : UIApplication::sharedApplication()->keyWindow()->subviews())
            if (auto b = std::dynamic_pointer_cast<ZVShowBoxView>(v)) return b;
        return nullptr;
    }
    bool snapshot(const std::string& file) {
        // Pending layout is carried out first, or the picture could show frames from before the
        // last change.
        window->layoutIfNeeded();
        return window->snapshotPNG(rendertest::outputPath(file));
    }

    std::unique_ptr<devhost::Server> server_;
    Ref<vctest::LoggingController> screen;
    Ref<UINavigationController> nav;
};

TEST_F(KBMoneyStateTest, TheReceiverAcceptsOnceWithADoubleTap) {
    auto vc = open("R000000000001", false, 1);
    EXPECT_EQ(vc->presentation()->type, 6);
    EXPECT_EQ(vc->nameLabel()->text(), "待确认");
    EXPECT_EQ(vc->moneyLabel()->text(), "¥ 25.00");
    EXPECT_FALSE(vc->confirmBtn()->isHidden());
    EXPECT_TRUE(snapshot("money-state-type6.png"));
    moneygolden::expectWindow(window, "state-type6.png");
    finger.tap(centerOf(vc->confirmBtn()));
    // Nothing settles between the two taps, so the second comes while the first update is still
    // under way; the count below proves that it sent nothing.
    finger.tap(centerOf(vc->confirmBtn()));
    // An accepted update pops the screen, so the chat screen being back on top marks the end of
    // the request.
    ASSERT_TRUE(platform::testing::waitFor([&] { return nav->topViewController() == screen; }, 10));
    EXPECT_EQ(updates(), 1u);
    // Bob's 10.00 plus the 25.00 he accepted: 3500 cents, and not 6000 as two acceptances would
    // give.
    EXPECT_EQ(balance("10000002"), 1000 + 2500);
}

TEST_F(KBMoneyStateTest, ReturningAsksFirstAndCancelSendsNothing) {
    auto vc = open("R000000000001", false, 1);
    finger.tap(centerOf(vc->returnLink()));
    settle(0.3);
    ASSERT_TRUE(box());
    EXPECT_TRUE(snapshot("money-state-return-box.png"));
    // The left button cancels and leaves the transfer waiting, so the same link can be used again;
    // the right button below sends the return.
    box()->leftAction();
    settle(0.3);
    EXPECT_EQ(updates(), 0u);
    finger.tap(centerOf(vc->returnLink()));
    settle(0.3);
    ASSERT_TRUE(box());
    box()->rightAction();
    ASSERT_TRUE(platform::testing::waitFor([&] { return nav->topViewController() == screen; }, 10));
    EXPECT_EQ(updates(), 1u);
    // The seeded 100.00 doesn't include the waiting 25.00, so a return lifts Alice's wallet to
    // 125.00, or 12500 cents.
    EXPECT_EQ(balance("10000001"), 10000 + 2500);  // back with the payer
}

TEST_F(KBMoneyStateTest, ARefusedUpdateShowsWhatReallyHappened) {
    auto vc = open("R000000000001", false, 1);
    // The transfer expires while the screen is open.
    server_->withState([](devhost::State& st) { st.setClock(st.now() + 25LL * 3600 * 1000); });
    // The screen still shows the action it loaded before the clock moved on 25 hours. The tap
    // makes the host refuse, and the screen then asks for the state again instead of keeping type
    // 6.
    finger.tap(centerOf(vc->confirmBtn()));
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return vc->presentation() && vc->presentation()->type == 4; }, 10));
    EXPECT_EQ(vc->nameLabel()->text(), "已退还");
    EXPECT_TRUE(vc->confirmBtn()->isHidden());
    EXPECT_FALSE(vc->owerLabel()->isHidden());
    // Gives the message about the refusal time to go, so that it isn't in the picture.
    settle(2.5);
    EXPECT_TRUE(snapshot("money-state-type4.png"));
}

// State records the client cannot trust never offer an action nor show a
// negative sum; the amount reads as missing.
TEST_F(KBMoneyStateTest, HostileStateRecordsOfferNothing) {
    // The data of each case takes the place of the host's answer to the state query. Bob stays
    // signed in, so an action needs both a state that reads as 1 and his id as the receiver: the
    // text "1" passes, "waiting" doesn't, and neither does the id ending in 9. A sum of -25 or
    // 1e300 turns into 0.00.
    struct Case {
        const char* name;
        devhost::Json data;
        const char* money;
        bool actions;
    } cases[] = {
        {"a number held as text",
         {{"state", "1"}, {"amount", 25}, {"reveiveMuid", "10000002"}, {"sendMuid", "10000001"}},
         "¥ 25.00",
         true},
        {"state not a number",
         {{"state", "waiting"}, {"amount", 25}, {"reveiveMuid", "10000002"}},
         "¥ 25.00",
         false},
        {"negative amount",
         {{"state", 2}, {"amount", -25}, {"reveiveMuid", "10000002"}},
         "¥ 0.00",
         false},
        {"enormous amount",
         {{"state", 3}, {"amount", 1e300}, {"reveiveMuid", "10000002"}},
         "¥ 0.00",
         false},
        {"someone else's",
         {{"state", 1}, {"amount", 25}, {"reveiveMuid", "10000009"}},
         "¥ 25.00",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->withState([&](devhost::State& st) {
            devhost::FaultRule rule;
            rule.path = "/api/v1/transfer/queryTransferCircumstance";
            rule.action = devhost::Json{{"reply", {{"code", "1"}, {"data", c.data}}}};
            st.faults.push_back(rule);
        });
        // Even an unusable record has to yield a presentation, or open() would fail here before
        // the checks are reached.
        auto vc = open("R000000000001", false, 1);
        EXPECT_EQ(vc->moneyLabel()->text(), c.money);
        EXPECT_EQ(!vc->confirmBtn()->isHidden(), c.actions);
        // Takes the screen off again so that the next case starts from the chat screen.
        nav->popViewControllerAnimated(false);
        settle(0.1);
    }
    // Counted over all the cases: looking at a record, even one that offers the action, sends no
    // update.
    EXPECT_EQ(updates(), 0u);
}

TEST_F(KBMoneyStateTest, TheSenderAndAThirdMemberSeeNoActions) {
    signInAs("10000001", "Alice");
    // The same record as Bob's type 6, seen from the paying side: it reads as type 5, and the
    // title is built around the partner's name that open() sets.
    auto sender = open("R000000000001", true, 1);
    EXPECT_EQ(sender->presentation()->type, 5);
    EXPECT_EQ(sender->nameLabel()->text(), "待Bob确认");
    EXPECT_TRUE(sender->confirmBtn()->isHidden());
    EXPECT_TRUE(snapshot("money-state-type5.png"));
    nav->popViewControllerAnimated(false);
    // Bob watches Alice's transfer to Carol in the group: the host does not
    // let him read it, and nothing offers him an action.
    signInAs("10000002", "Bob");
    // Built by hand because open() waits for a presentation, and here none may come.
    auto vc = alloc<KBMoneyStateViewController>();
    vc->init();
    vc->recordId = "R000000000002";
    vc->chatMode = 2;
    nav->pushViewController(vc, false);
    // A fixed wait, as there is no state to wait for when the query is refused.
    settle(1);
    EXPECT_TRUE(vc->confirmBtn()->isHidden());
    EXPECT_FALSE(vc->presentation().has_value());
    settle(2.5);  // the refusal's toast goes
    EXPECT_TRUE(snapshot("money-state-third-party.png"));
    // Calls the action directly, past the hidden button: without a presentation the method itself
    // must send nothing.
    vc->sendMoney();
    EXPECT_EQ(updates(), 0u);
}

}  // namespace
