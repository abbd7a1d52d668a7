// The send red packet screen over a real window at 375 × 667 against the
// local service host: the balance line, the banner checks, one chain at a
// time from confirm to the posted envelope, the outcomes, and pictures.
#include "Automation/Query.h"
#include "Automation/Typing.h"
#include "Testing/Harness.h"
#include "UIKit/UIAlertController.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "modules/money/Screens/KBInputAlertView.h"
#include "modules/money/Screens/KBSendMoneyViewController.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "tests/modules/money/Screens/MoneyGolden.h"
#include "ui/Popup/JTPopViewManager.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {

// The private room id is the two seeded user ids written one after the other, 10000001 then
// 10000002. Group tests pass the seeded group id as the room instead.
constexpr const char* kRoomAB = "1000000110000002";

// Wallet balances are seeded as yuan strings, but the host state holds them in cents, so "1000.00"
// reads back as 100000 in balance(). The account, the PIN and maxAmount are repeated as literals
// in the tests below, so a change here has to be carried into them.
devhost::Json sendSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789",
      "money": {"red": {"maxAmount": 200, "dayLimitCount": 50, "dayLimitAmount": 5000}}},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice",
       "wallet": {"balance": "1000.00"}, "pay": {"account": "alice", "pin": "123456"}},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob",
       "wallet": {"balance": "50.00"}}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}],
    "groups": [{"group_id": "2000000001",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}]
  })");
}

// Every test gets its own host, seeded afresh, so balances, request logs and fault rules never
// carry over from one test to the next.
class KBSendMoneyTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
        devhost::ServerOptions options;
        options.seed = sendSeed();
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        // A failed assertion here leaves only SetUp. The test body is then skipped but TearDown
        // still runs, which is why TearDown checks server_ for null.
        ASSERT_TRUE(server_) << error;
        ::setenv(AppConfig::kHostEnvironmentKey,
                 ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
        // The session is created straight in the host's state, so no login request is made. The
        // same token then goes to the client's singleton, and the user model below has to name the
        // same user as the token.
        std::string token;
        server_->withState(
            [&](devhost::State& st) { token = st.createSession("10000001", std::nullopt).token; });
        RXLogonSingleton::shared()->setToken(token);
        auto me = alloc<KBAccountGetModel>();
        me->user_id = "10000001";
        me->user_name = "Alice";
        RXLogonSingleton::shared()->setUserModel(me);
        // This plain controller stands in for the chat. It sits in a navigation controller and
        // does the presenting, so a closed send screen has something to return to.
        screen = controller("chat");
        show(navigation(screen));
    }
    void TearDown() override {
        // A screen closed at the end of a flow is still animating away:
        // its transition ends here, in this test's runtime.
        settle(1.0);
        // The host stops only after the transitions have settled. The variable with its address is
        // then removed, so nothing later in the process is pointed at a port that no longer
        // answers.
        if (server_) server_->stop();
        ::unsetenv(AppConfig::kHostEnvironmentKey);
        vctest::ControllersTest::TearDown();
    }

    // Presents the screen without animation and waits up to 10 seconds for it to leave Loading.
    // That can mean Ready or Closed, so a caller that needs Ready has to check it. A timeout is
    // recorded as a failure, but the screen is still returned. Type 1 gets the private room, any
    // other value the group.
    Ref<KBSendMoneyViewController> open(int64_t type) {
        auto vc = alloc<KBSendMoneyViewController>();
        vc->init();
        vc->chatRoom = type == 1 ? kRoomAB : "2000000001";
        vc->type = type;
        vc->foimid = "10000002";
        vc->peopleCount = 2;
        screen->presentViewController(vc, false);
        settle(0.1);
        EXPECT_TRUE(platform::testing::waitFor(
            [&] { return vc->stage() != KBSendMoneyViewController::Stage::Loading; }, 10));
        settle(0.1);
        return vc;
    }

    // Text goes in through the focused field as keystrokes, so the field's own editing rules apply
    // to it.
    void type(const Ref<UITextField>& field, const std::string& text) {
        field->becomeFirstResponder();
        automation::typeText(text);
    }

    // Gives null while no view with this text is found, so it serves both as an assertion and as a
    // condition to poll.
    static Ref<UIView> shown(const std::string& text) {
        automation::Query q;
        q.text = text;
        return automation::find(q);
    }

    // The result is in cents: a payment of 8.8 yuan lowers it by 880.
    int64_t balance(const std::string& user) {
        int64_t cents = 0;
        server_->withState([&](devhost::State& st) { cents = st.money.wallets[user].balance; });
        return cents;
    }
    // Counts envelope requests that reached the host, whatever their outcome, so a refused PIN
    // counts too. The target has to match exactly; one with a query string would not be counted.
    size_t posts() {
        size_t n = 0;
        server_->withState([&](devhost::State& st) {
            for (const auto& e : st.requests) n += e.target == "/api/platform/trans/v2";
        });
        return n;
    }

    // Types the PIN into the popup and confirms the account prompt.
    void pay(const Ref<KBSendMoneyViewController>& vc, const std::string& pin,
             const std::string& account) {
        // The digits go to whatever holds the keyboard focus, so the PIN popup must already be
        // open when this helper is called.
        automation::typeText(pin);
        settle(0.4);
        auto alert = std::dynamic_pointer_cast<UIAlertController>(vc->presentedViewController());
        // This assertion returns from the helper only, and the calling test carries on. Callers
        // therefore still check the stage or the result afterwards.
        ASSERT_TRUE(alert) << "no account prompt";
        alert->textFields()[0]->setText(account);
        // The handler is called directly instead of through a tap, so the alert does not close by
        // itself and is dismissed on the next line.
        alert->actions()[0]->handler()(alert->actions()[0]);
        alert->dismissViewControllerAnimated(false);
    }

    // Pending layout is applied first so the picture shows the current state. The result only
    // tells whether the picture was written; nothing is compared with a reference here.
    bool snapshot(const std::string& file) {
        window->layoutIfNeeded();
        return window->snapshotPNG(rendertest::outputPath(file));
    }

    std::unique_ptr<devhost::Server> server_;
    Ref<vctest::LoggingController> screen;
};

TEST_F(KBSendMoneyTest, BalanceLineAndAPrivateRedPacketPostedOnce) {
    auto vc = open(1);
    EXPECT_EQ(vc->moneyDesLabel()->text(), "可提现金额 1000元");
    type(vc->moneyTextView(), "8.8");
    EXPECT_EQ(vc->moneyCenterLabel()->text(), "¥ 8.8");
    EXPECT_TRUE(snapshot("money-send-private.png"));
    // A double tap opens one popup.
    finger.tap(centerOf(vc->confirmBtn()));
    // The second tap follows with no settle in between, so it arrives before the first one's popup
    // has had time to finish opening.
    finger.tap(centerOf(vc->confirmBtn()));
    settle(0.31);
    EXPECT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Password);
    EXPECT_TRUE(snapshot("money-send-pay-popup.png"));
    pay(vc, "123456", "alice");
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return vc->stage() == KBSendMoneyViewController::Stage::Closed; }, 10));
    EXPECT_EQ(posts(), 1u);
    // 8.8 yuan is 880 cents, which leaves 99120.
    EXPECT_EQ(balance("10000001"), 100000 - 880);
}

// Until the limits arrive the balance line invents nothing and confirm does
// nothing; then the lucky style of a group packet shows its total as typed.
TEST_F(KBSendMoneyTest, TheBalanceWaitsForTheLimitsAndTheLuckyStyleShowsItsTotal) {
    // The rule has to be in place before the screen is presented, since the screen asks for its
    // limits while loading. The 1.5 second delay is the window in which the Loading checks below
    // must run.
    server_->withState([](devhost::State& st) {
        devhost::FaultRule rule;
        rule.path = "/api/v1/transfer/queryConfigurationInformation";
        rule.action = devhost::Json{{"delay_ms", 1500}};
        st.faults.push_back(rule);
    });
    // The open() helper is not used because it returns only after Loading is over, and this test
    // has to look at the screen during it.
    auto vc = alloc<KBSendMoneyViewController>();
    vc->init();
    vc->chatRoom = "2000000001";
    vc->type = 2;
    vc->foimid = "10000002";
    vc->peopleCount = 2;
    screen->presentViewController(vc, false);
    // (A settle would wait for the host's reply: the checks come first.)
    EXPECT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Loading);
    EXPECT_EQ(vc->moneyDesLabel()->text(), "可提现金额 --元");
    EXPECT_TRUE(snapshot("money-send-balance-placeholder.png"));
    // Calling the action directly shows that the screen itself refuses while loading, whatever
    // state the button is in.
    vc->sendMoney();
    EXPECT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Loading);
    EXPECT_FALSE(JTPopViewManager::sharePopViewManager()->isShowPopView());
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return vc->stage() == KBSendMoneyViewController::Stage::Ready; }, 10));
    EXPECT_EQ(vc->moneyDesLabel()->text(), "可提现金额 1000元");

    vc->selectStyle();
    settle(0.3);
    type(vc->moneyTextView(), "10");
    type(vc->mmoneyTextView(), "3");
    window->endEditing(true);
    settle(0.5);
    // In the lucky style the typed 10 is the total for all 3 packets, so the label stays at 10 and
    // is not multiplied to 30. The default group style multiplies, as the 7.50 in the banner test
    // shows.
    EXPECT_EQ(vc->moneyCenterLabel()->text(), "¥ 10");
    EXPECT_TRUE(shown("总金额"));
    EXPECT_TRUE(snapshot("money-send-group-lucky.png"));
    EXPECT_EQ(posts(), 0u);
    vc->dismissViewControllerAnimated(false);
}

// Closing the pay popup without six digits gives the screen back: the same
// inputs, and a new confirm opens one popup again.
TEST_F(KBSendMoneyTest, ClosingThePayPopupReturnsTheScreenToReady) {
    auto vc = open(1);
    type(vc->moneyTextView(), "8.8");
    finger.tap(centerOf(vc->confirmBtn()));
    settle(0.31);
    ASSERT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Password);
    // Two digits of six leave the PIN incomplete, so no account prompt follows and the popup can
    // still be cancelled.
    automation::typeText("12");
    auto popups = JTPopViewManager::sharePopViewManager()->popViews();
    ASSERT_EQ(popups.size(), 1u);
    auto popup = std::dynamic_pointer_cast<KBInputAlertView>(popups[0]);
    ASSERT_TRUE(popup);
    finger.tap(centerOf(popup->cancelbtn()));
    settle(0.31);
    EXPECT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Ready);
    EXPECT_FALSE(JTPopViewManager::sharePopViewManager()->isShowPopView());
    EXPECT_EQ(vc->moneyTextView()->text(), "8.8");
    finger.tap(centerOf(vc->confirmBtn()));
    settle(0.31);
    EXPECT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Password);
    // Exactly one popup shows that the cancelled one was really removed and not left underneath
    // the new one.
    EXPECT_EQ(JTPopViewManager::sharePopViewManager()->popViews().size(), 1u);
    EXPECT_EQ(posts(), 0u);
    // Six digits and the account send it once.
    pay(vc, "123456", "alice");
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return vc->stage() == KBSendMoneyViewController::Stage::Closed; }, 10));
    EXPECT_EQ(posts(), 1u);
}

// While the envelope is out nothing closes the screen: "取消" lies under the
// loading overlay, and the screen closes once, on the host's answer.
TEST_F(KBSendMoneyTest, CancelDoesNothingWhileTheEnvelopeIsOut) {
    // The delayed reply holds the screen in Posting for about a second, and the cancel attempts
    // below have to fit into that time.
    server_->withState([](devhost::State& st) {
        devhost::FaultRule rule;
        rule.path = "/api/platform/trans/v2";
        rule.action = devhost::Json{{"delay_ms", 1000}};
        st.faults.push_back(rule);
    });
    auto vc = open(1);
    type(vc->moneyTextView(), "3");
    finger.tap(centerOf(vc->confirmBtn()));
    settle(0.31);
    pay(vc, "123456", "alice");
    ASSERT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Posting);
    ASSERT_TRUE(vc->presentingViewController());
    auto cancel = shown("取消");
    ASSERT_TRUE(cancel);
    finger.tap(centerOf(cancel));
    // The tap checks that the overlay covers the button. The direct call gets past the overlay and
    // checks that the screen's own handler also refuses while posting.
    vc->cancelTapped();
    EXPECT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Posting);
    EXPECT_TRUE(vc->presentingViewController()) << "still presented";
    EXPECT_TRUE(vc->view()->window()) << "still on screen";
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return vc->stage() == KBSendMoneyViewController::Stage::Closed; }, 10));
    EXPECT_EQ(posts(), 1u);
    EXPECT_EQ(balance("10000001"), 100000 - 300);
}

TEST_F(KBSendMoneyTest, TheAmountFieldKeepsItsForm) {
    auto vc = open(1);
    // In order: a second dot is dropped, digits after a leading zero are dropped, a comma is
    // dropped without splitting the number, a third decimal is cut and not rounded, and an amount
    // over the limit becomes the limit.
    struct Case {
        const char* typed;
        const char* held;
    } cases[] = {{"1..5", "1.5"},
                 {"007", "0"},
                 {"12,5", "125"},
                 {"1.234", "1.23"},
                 {"300", "200"}};  // above maxAmount 200 with a balance of 1000
    for (const Case& c : cases) {
        // Each case starts from an empty field, otherwise the digits would join those held from
        // the case before.
        vc->moneyTextView()->setText("");
        type(vc->moneyTextView(), c.typed);
        EXPECT_EQ(vc->moneyTextView()->text(), c.held) << c.typed;
    }
}

TEST_F(KBSendMoneyTest, BannerChecksAndARefusedPinKeepTheScreen) {
    auto vc = open(2);
    EXPECT_TRUE(shown("单个金额"));
    // Confirming with no amount brings up the banner instead of the PIN popup.
    finger.tap(centerOf(vc->confirmBtn()));
    settle(0.6);
    EXPECT_TRUE(shown("金额不能为空"));
    EXPECT_TRUE(snapshot("money-send-banner.png"));
    type(vc->moneyTextView(), "2.5");
    type(vc->mmoneyTextView(), "3");
    settle(3);
    EXPECT_TRUE(snapshot("money-send-group.png"));
    // Without the keyboard, so the picture holds the big amount label.
    window->endEditing(true);
    settle(0.5);
    // Unlike snapshot(), this checks the window against a stored picture, so the inputs and the
    // hidden keyboard above are part of what it expects.
    moneygolden::expectWindow(window, "send-group.png");
    finger.tap(centerOf(vc->confirmBtn()));
    settle(0.31);
    // The default group style takes the amount per packet: 2.5 times 3 packets gives 7.50 in the
    // popup.
    auto popupAmount = shown("¥ 7.50");
    EXPECT_TRUE(popupAmount);
    // The seeded PIN is 123456, so the host refuses this one. The request still counts as one
    // post, but no money moves and the typed amount stays for another try.
    pay(vc, "000000", "alice");
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return vc->stage() == KBSendMoneyViewController::Stage::Ready; }, 10));
    EXPECT_EQ(balance("10000001"), 100000);
    EXPECT_EQ(vc->moneyTextView()->text(), "2.5");
    EXPECT_EQ(posts(), 1u);
}

TEST_F(KBSendMoneyTest, AReplyLostAfterTheHostActedShowsTheUnknownBox) {
    auto vc = open(1);
    server_->withState([](devhost::State& st) {
        devhost::FaultRule rule;
        rule.method = "POST";
        rule.path = "/api/platform/trans/v2";
        // The host handles the request and takes the money, and only then is the reply dropped.
        // The client cannot tell this from a request that never arrived.
        rule.action = devhost::Json{{"drop", "after_handler"}};
        st.faults.push_back(rule);
    });
    type(vc->moneyTextView(), "5");
    finger.tap(centerOf(vc->confirmBtn()));
    settle(0.31);
    pay(vc, "123456", "alice");
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return shown("网络异常，红包可能已发出，请在聊天中查看，勿重复发送") != nullptr; },
        10));
    EXPECT_TRUE(snapshot("money-send-unknown.png"));
    EXPECT_EQ(posts(), 1u);
    EXPECT_EQ(balance("10000001"), 100000 - 500);  // taken once, never twice
    // Going back to Ready would invite a second confirm, and with it a second payment for a packet
    // that was already sent.
    EXPECT_NE(vc->stage(), KBSendMoneyViewController::Stage::Ready);
}

TEST_F(KBSendMoneyTest, ALimitsReplyWithoutMaxAmountClosesTheScreen) {
    server_->withState([](devhost::State& st) {
        devhost::FaultRule rule;
        rule.path = "/api/v1/transfer/queryConfigurationInformation";
        // The reply reports success and carries data, but has no maxAmount. This checks that the
        // screen looks at the field itself and not just at the success code.
        rule.action = devhost::Json{
            {"reply", {{"code", "1"}, {"msg", "success"}, {"data", {{"amount", 10}}}}}};
        st.faults.push_back(rule);
    });
    // The open() helper returns normally here because Closed also counts as having left Loading.
    auto vc = open(1);
    EXPECT_EQ(vc->stage(), KBSendMoneyViewController::Stage::Closed);
}

// The refusal can land before the screen has slid in: it still closes.
TEST_F(KBSendMoneyTest, ALimitsRefusalDuringTheSlideInStillClosesTheScreen) {
    server_->withState([](devhost::State& st) {
        devhost::FaultRule rule;
        rule.path = "/api/v1/transfer/queryConfigurationInformation";
        // Here the code itself reports a refusal, unlike the reply in the test above, which
        // succeeds but lacks a field.
        rule.action = devhost::Json{{"reply", {{"code", "0"}, {"msg", "type错误"}}}};
        st.faults.push_back(rule);
    });
    auto vc = alloc<KBSendMoneyViewController>();
    vc->init();
    vc->chatRoom = kRoomAB;
    vc->type = 1;
    vc->foimid = "10000002";
    vc->peopleCount = 2;
    // The animated presentation is the point of this test, and open() presents without one. The
    // reply has to arrive while the slide is still running.
    screen->presentViewController(vc, true);
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return vc->stage() == KBSendMoneyViewController::Stage::Closed; }, 10));
    // The stage turns Closed at once, while the view is still on its way in. The actual dismissal
    // can only show after the slide, so the two are checked separately.
    EXPECT_TRUE(vc->isBeingPresented()) << "the reply came during the slide";
    // Leaves time for the rest of the slide in and for the dismissal that follows it.
    settle(1.5);
    EXPECT_EQ(vc->presentingViewController(), nullptr) << "the screen is gone";
    EXPECT_EQ(vc->view()->window(), nullptr);
}

}  // namespace
