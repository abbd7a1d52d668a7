// The transfer screen over a real window at 375 × 667 against the local
// service host: the confirm button's states, the clamp, the note in the
// envelope, a transfer accepted by the host, and pictures.
#include "Automation/Query.h"
#include "Automation/Typing.h"
#include "Testing/Harness.h"
#include "UIKit/UIAlertController.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "modules/money/Screens/KBTransferViewController.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "tests/modules/money/Screens/MoneyGolden.h"

namespace {

// Seeds Alice with 3000.00 and a transfer limit of 2000. The two differ so that the clamp test can
// tell which one held an amount back. The pin and the pay account are the answers the full
// transfer gives later.
devhost::Json transferSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789",
      "money": {"transfer": {"maxAmount": 2000, "dayLimitCount": 50, "dayLimitAmount": 100000}}},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice",
       "wallet": {"balance": "3000.00"}, "pay": {"account": "alice", "pin": "123456"}},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob", "wallet": {"balance": "0"}}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}]
  })");
}

// Each test gets its own host, a session for Alice and a presenter screen in a window. The tests
// drive the controller through its views, then read the result from the host's state, so a
// transfer counts only once it is stored there.
class KBTransferTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
        devhost::ServerOptions options;
        options.seed = transferSeed();
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        ::setenv(AppConfig::kHostEnvironmentKey,
                 ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
        std::string token;
        // The session is made straight in the host's state, with no logon over the network. The
        // token is copied out because the state is reached only inside the callback.
        server_->withState(
            [&](devhost::State& st) { token = st.createSession("10000001", std::nullopt).token; });
        RXLogonSingleton::shared()->setToken(token);
        auto me = alloc<KBAccountGetModel>();
        me->user_id = "10000001";
        me->user_name = "Alice";
        RXLogonSingleton::shared()->setUserModel(me);
        screen = controller("chat");
        show(navigation(screen));
    }
    void TearDown() override {
        // A screen closed at the end of a flow is still animating away:
        // its transition ends here, in this test's runtime.
        settle(1.0);
        // A failed start ends SetUp early, yet googletest still runs TearDown, so the server may
        // be null here.
        if (server_) server_->stop();
        ::unsetenv(AppConfig::kHostEnvironmentKey);
        vctest::ControllersTest::TearDown();
    }

    // The fields are set before presenting, and the wait lasts until the stage has left Loading.
    // The room id is the two user ids joined, 10000001 and 10000002.
    Ref<KBTransferViewController> open() {
        auto vc = alloc<KBTransferViewController>();
        vc->init();
        vc->chatRoom = "1000000110000002";
        vc->type = 1;
        vc->foimid = "10000002";
        vc->name = "Bob";
        screen->presentViewController(vc, false);
        settle(0.1);
        EXPECT_TRUE(platform::testing::waitFor(
            [&] { return vc->stage() != KBTransferViewController::Stage::Loading; }, 10));
        settle(0.1);
        return vc;
    }
    // Typed text names no field, so the field must take the focus first.
    void type(const Ref<UITextField>& field, const std::string& text) {
        field->becomeFirstResponder();
        automation::typeText(text);
    }
    // Only writes the picture and reports whether that worked; nothing is compared here. Layout
    // runs first so that pending changes are in it.
    bool snapshot(const std::string& file) {
        window->layoutIfNeeded();
        return window->snapshotPNG(rendertest::outputPath(file));
    }
    // Reads the newest message of the room as JSON. With no room or no message the body stays as
    // constructed, and the checks on its fields cannot pass.
    devhost::Json lastTransferBody() {
        devhost::Json body;
        server_->withState([&](devhost::State& st) {
            const auto* room = st.findRoom("1000000110000002");
            if (room && !room->messages.empty())
                body = devhost::Json::parse(room->messages.back().msg);
        });
        return body;
    }

    std::unique_ptr<devhost::Server> server_;
    Ref<vctest::LoggingController> screen;
};

TEST_F(KBTransferTest, ConfirmStatesAndTheClamp) {
    auto vc = open();
    EXPECT_FALSE(vc->confirmBtn()->isEnabled());
    EXPECT_TRUE(snapshot("money-transfer-empty.png"));
    // 2500 lies between the limit and the balance and is held at 2000, while 5000 passes both and
    // is held at 3000. In 0.999 the third decimal is dropped, not rounded.
    struct Case {
        const char* typed;
        const char* held;
    } cases[] = {{"2500", "2000"}, {"5000", "3000"}, {"12.5", "12.5"}, {"0.999", "0.99"}};
    for (const Case& c : cases) {
        // Without this the digits of one case would follow the amount held from the case before.
        vc->moneyTextView()->setText("");
        type(vc->moneyTextView(), c.typed);
        EXPECT_EQ(vc->moneyTextView()->text(), c.held) << c.typed;
        EXPECT_TRUE(vc->confirmBtn()->isEnabled());
    }
    // The note stops at 20 units.
    type(vc->instructionsField(), "一二三四五六七八九十一二三四五六七八九十多");
    EXPECT_EQ(vc->instructionsField()->text(), "一二三四五六七八九十一二三四五六七八九十");
    // A character of two units that would pass 20 is refused whole, never
    // half of it kept; one that ends exactly at 20 is taken.
    struct Note {
        const char *typed, *held;
    } notes[] = {
        {"一二三四五六七八九十一二三四五六七八九😀", "一二三四五六七八九十一二三四五六七八九"},
        {"一二三四五六七八九十一二三四五六七八😀", "一二三四五六七八九十一二三四五六七八😀"}};
    // The emoji takes two UTF-16 units: 19 characters and an emoji make 21 and lose the emoji, 18
    // and an emoji make exactly 20.
    for (const Note& n : notes) {
        vc->instructionsField()->setText("");
        type(vc->instructionsField(), n.typed);
        EXPECT_EQ(vc->instructionsField()->text(), n.held) << n.typed;
    }
}

TEST_F(KBTransferTest, ATransferWithItsNoteReachesTheHostOnce) {
    auto vc = open();
    type(vc->moneyTextView(), "12.5");
    type(vc->instructionsField(), "房租");
    EXPECT_TRUE(snapshot("money-transfer-typed.png"));
    moneygolden::expectWindow(window, "transfer-typed.png");
    vc->sendMoney();
    settle(0.31);
    // The seeded pin goes to whatever holds the focus after sendMoney, hence the pause before it.
    automation::typeText("123456");
    settle(0.4);
    auto alert = std::dynamic_pointer_cast<UIAlertController>(vc->presentedViewController());
    ASSERT_TRUE(alert);
    alert->textFields()[0]->setText("alice");
    // The handler is called directly instead of by a tap, so the alert has to be dismissed by hand
    // afterwards.
    alert->actions()[0]->handler()(alert->actions()[0]);
    alert->dismissViewControllerAnimated(false);
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return vc->stage() == KBTransferViewController::Stage::Closed; }, 10));
    auto body = lastTransferBody();
    EXPECT_EQ(body.value("amount", ""), "12.5");
    EXPECT_EQ(body.value("remark", ""), "房租");
    EXPECT_EQ(body.value("p", ""), "transfer");
    int64_t held = 0;
    server_->withState([&](devhost::State& st) { held = st.money.wallets["10000001"].balance; });
    // Balances are held in cents: 3000.00 less 12.50 leaves 298750. A second charge would leave
    // 297500, so this also proves the transfer ran once.
    EXPECT_EQ(held, 300000 - 1250);
}

}  // namespace
