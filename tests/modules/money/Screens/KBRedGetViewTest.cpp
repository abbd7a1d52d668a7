// The open-red-packet card over a real window at 375 × 667 against the
// local service host: what the card says for each owner, chat and state,
// the open requests with their spin, one open per tap while one runs, the
// lost and refused opens, and pictures.
#include "Automation/Query.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "modules/money/Screens/KBRedGetView.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "tests/modules/money/Screens/MoneyGolden.h"

namespace {

// Serves as the expected text and also as the mark by which the case loop picks the cards that get
// the two-line layout checks.
constexpr const char* kExpired = "该红包已超过12小时,如已领取可在余额中查看";

// Alice's private packet of 6.66 to Bob, and her lucky packet of 10.00 in
// two shares (3.00 and 7.00) in the group of the three, nothing taken yet.
devhost::Json redSeed() {
    // The private packet can be opened by Bob for exactly 6.66, while the lucky one gives 3.00 or
    // 7.00. Carol starts with nothing, so her balance after an open is her share. Record ids must
    // agree between the messages and the money records.
    return devhost::Json::parse(R"({
    "version": 1,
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
      {"private": ["10000001", "10000002"], "sender": "10000001", "msg_type": "red",
       "body": {"remark": "周末快乐", "id": "R000000000001", "user_id": "10000001"}, "age_ms": 60000},
      {"chatroom": "2000000001", "sender": "10000001", "msg_type": "groupRed",
       "body": {"remark": "抢", "id": "R000000000002", "user_id": "10000001", "num": "2", "type": "2"},
       "age_ms": 50000}
    ],
    "money": [
      {"record_id": "R000000000001", "kind": "private", "sender": "10000001", "receiver": "10000002",
       "total": "6.66", "shares": ["6.66"], "age_ms": 60000},
      {"record_id": "R000000000002", "kind": "lucky", "sender": "10000001", "chatroom": "2000000001",
       "total": "10.00", "shares": ["3.00", "7.00"], "age_ms": 50000}
    ]
  })");
}

// Builds the chat message a card is opened from. Owner 3 makes the packet someone else's and 2
// makes it the user's own; the nickname follows from that and ends up in the card's title. Id and
// remark travel as JSON text inside msg, where the card has to parse them.
Ref<KBChatBaseMessage> redMessage(uint64_t owner, const std::string& id,
                                  const std::string& remark = "") {
    auto m = alloc<KBChatBaseMessage>();
    m->owner = owner;
    m->nickname = owner == 3 ? "Alice" : "Bob";
    m->msg = JsonValue{{"id", id}, {"remark", remark}}.dump();
    return m;
}

// The fixture runs a freshly seeded host for each test and signs Bob in. Tests hand the card its
// state record themselves through open(), so the host comes into play when the open button is
// tapped.
class KBRedGetViewTest : public vctest::ControllersTest {
  public:
    // The host starts first because its port goes into the address the client reads, and because
    // signInAs() takes its token from the running host.
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
        devhost::ServerOptions options;
        options.seed = redSeed();
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        ::setenv(AppConfig::kHostEnvironmentKey,
                 ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
        signInAs("10000002", "Bob");
        screen = controller("chat");
        show(navigation(screen));
    }
    // The settle has to come first, while the window and the host still exist. The chat mode lives
    // in a shared object that outlasts the test, so it is put back to none, or the next test would
    // start in this one's chat.
    void TearDown() override {
        // A card closed at the end of a test is still sliding away: its
        // removal runs here, in this test's runtime.
        settle(1.0);
        if (server_) server_->stop();
        ::unsetenv(AppConfig::kHostEnvironmentKey);
        KBChatUtManage::shared()->setChatMode(KBChatModeNone);
        vctest::ControllersTest::TearDown();
    }

    // The token makes the host see this user, the model makes the client see him; changing one
    // alone would leave the two sides disagreeing about who opens a packet.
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

    // The chat mode isn't passed to the card but set on the shared chat object, so it must be in
    // place before the card is built. In the calls below, 1 stands for a private chat and 2 for a
    // group.
    Ref<KBRedGetView> open(const Ref<KBChatBaseMessage>& message, int64_t mode,
                           const JsonValue& state) {
        KBChatUtManage::shared()->setChatMode(mode);
        auto card = alloc<KBRedGetView>();
        card->initWithChatMessage(message, KBQueryTransfConfigDataModel::from(state));
        card->show();
        settle(0.31);
        return card;
    }

    // Takes the path because private and group packets are opened through different requests. It
    // counts what reached the host, including opens that were refused or whose reply was lost.
    size_t opens(const std::string& path) {
        size_t n = 0;
        server_->withState([&](devhost::State& st) {
            for (const auto& e : st.requests) n += e.target == path;
        });
        return n;
    }
    // Wallet sums are in cents, so the 6.66 of the private packet adds 666.
    int64_t balance(const std::string& user) {
        int64_t cents = 0;
        server_->withState([&](devhost::State& st) { cents = st.money.wallets[user].balance; });
        return cents;
    }
    // Searches the view tree by text, which finds messages that belong to no view the test holds;
    // null means the text isn't shown.
    static Ref<UIView> shown(const std::string& text) {
        automation::Query q;
        q.text = text;
        return automation::find(q);
    }
    // Asks the layer for the spin by its key, so the answer turns false as soon as the animation
    // is taken off.
    static bool spinning(const Ref<UIButton>& button) {
        return button->layer()->animationForKey(KBRedGetView::kSpinKey) != nullptr;
    }
    bool snapshot(const std::string& file) {
        window->layoutIfNeeded();
        return window->snapshotPNG(rendertest::outputPath(file));
    }

    std::unique_ptr<devhost::Server> server_;
    Ref<vctest::LoggingController> screen;
};

TEST_F(KBRedGetViewTest, TheCardSaysWhatTheOwnerChatAndStateGive) {
    // One row per mix of owner, chat mode and state. State 1 is open, 2 taken by the user, 0 all
    // gone (or, for one's own packet, received), 3 expired; a missing or non-numeric state reads
    // like an expired one. The open button shows just for someone else's packet in state 1.
    struct Case {
        const char* name;
        uint64_t owner;
        int64_t mode;
        JsonValue state;
        const char* remark;
        // The two are never shown together, but both can be hidden: one's own open packet in a
        // group offers neither, while in a private chat it shows the link.
        bool openShown, linkShown;
        // The rows with the user's own id as sendMuid expect the "my packet" title; the others
        // build it from the message's nickname, even when the packet is the user's own.
        const char* title;
        const char* money;
        // The large 43-point font is expected for the amount on one's own packet; an amount on
        // someone else's card stays at 22 when the card opens with it.
        CGFloat size;
    } cases[] = {
        {"other's, open, group",
         3,
         2,
         {{"state", 1}},
         "周末快乐",
         true,
         false,
         "Alice的红包",
         "恭喜发财",
         22},
        {"other's, open, private",
         3,
         1,
         {{"state", 1}},
         "",
         true,
         false,
         "Alice的红包",
         "恭喜发财",
         22},
        {"other's, taken by me",
         3,
         2,
         {{"state", 2}, {"amount", 0.5}},
         "",
         false,
         true,
         "Alice的红包",
         "0.50元",
         22},
        {"other's, all taken", 3, 2, {{"state", 0}}, "", false, true, "Alice的红包", "已抢完", 22},
        {"other's, no state", 3, 2, JsonValue::object(), "", false, true, "Alice的红包", kExpired,
         22},
        {"own, open, group",
         2,
         2,
         {{"state", 1}, {"sendMuid", "10000002"}},
         "周末快乐",
         false,
         false,
         "我的红包",
         "周末快乐",
         22},
        {"own, open, private",
         2,
         1,
         {{"state", 1}, {"sendMuid", "10000002"}},
         "",
         false,
         true,
         "我的红包",
         "恭喜发财",
         22},
        {"own, received", 2, 2, {{"state", 0}}, "", false, true, "Bob的红包", "已领取", 22},
        {"own, taken by me",
         2,
         2,
         {{"state", 2}, {"amount", 8.8}},
         "",
         false,
         true,
         "Bob的红包",
         "8.80元",
         43},
        {"own, expired", 2, 1, {{"state", 3}}, "", false, true, "Bob的红包", kExpired, 22},
        // A share below zero reads as a missing amount.
        {"other's, taken, below zero",
         3,
         2,
         {{"state", 2}, {"amount", -5}},
         "",
         false,
         true,
         "Alice的红包",
         "0.00元",
         22},
        // A state that is no number is no state: nothing to open.
        {"other's, state not a number",
         3,
         2,
         {{"state", "open"}},
         "",
         false,
         true,
         "Alice的红包",
         kExpired,
         22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record id is the same in each case, private ones included, since no case taps the
        // open button and so nothing is looked up by it.
        auto card = open(redMessage(c.owner, "R000000000002", c.remark), c.mode, c.state);
        EXPECT_EQ(!card->openBtn()->isHidden(), c.openShown);
        EXPECT_EQ(!card->bottomBtn()->isHidden(), c.linkShown);
        EXPECT_EQ(card->nameLabel()->text(), c.title);
        EXPECT_EQ(card->moneyLabel()->text(), c.money);
        EXPECT_EQ(card->moneyLabel()->font().pointSize(), c.size);
        if (std::string(c.money) == kExpired) {
            // Two lines, laid out inside the card above the link.
            EXPECT_EQ(card->moneyLabel()->numberOfLines(), 2);
            EXPECT_GT(card->moneyLabel()->frame().size.height, 30);
            // This compares against the link, which is visible in all the rows that expect the
            // expired text.
            EXPECT_LT(CGRectGetMaxY(card->moneyLabel()->frame()),
                      card->bottomBtn()->frame().origin.y);
        }
        if (std::string(c.name) == "own, expired") {
            EXPECT_TRUE(snapshot("red-get-expired.png"));
        }
        // A picture of each case, named after it.
        std::string file = "red-get-case-" + std::string(c.name) + ".png";
        // Spaces, commas and apostrophes become dashes one by one, so "own, open, group" gives
        // red-get-case-own--open--group.png.
        for (char& ch : file)
            if (ch == ' ' || ch == ',' || ch == '\'') ch = '-';
        EXPECT_TRUE(snapshot(file));
        // The card must be gone before the next one opens, or two cards would lie over each other
        // in the following picture.
        card->dismiss();
        settle(0.31);
        EXPECT_FALSE(card->superview());
    }
}

TEST_F(KBRedGetViewTest, APrivateOpenSpinsSendsOnceAndShowsTheAmount) {
    // No receiver in the state record: the open names the user himself.
    auto card = open(redMessage(3, "R000000000001", "周末快乐"), 1,
                     {{"state", 1}, {"sendMuid", "10000001"}});
    // The left edge is 187.5 - 152 = 35.5, which leaves 34.5 on the right of the 305-point card.
    EXPECT_EQ(card->frame(), CGRectMake(375.0 / 2 - 152, 100, 305, 500));
    // The avatar text is the first two letters of the nickname Alice.
    EXPECT_EQ(card->nameImageLabel()->text(), "Al");
    EXPECT_TRUE(snapshot("red-get-open.png"));
    moneygolden::expectWindow(window, "red-card-open-button.png");
    // The host answers a second later, so the second tap surely lands while
    // the first open is out.
    server_->withState([](devhost::State& st) {
        devhost::FaultRule rule;
        rule.path = "/api/v1/transfer/openPersonaRedEnvelope";
        rule.action = devhost::Json{{"delay_ms", 1000}};
        st.faults.push_back(rule);
    });
    finger.tap(centerOf(card->openBtn()));
    // Checked with no settle after the tap: the spin and the opening flag have to start with the
    // tap itself, not with the reply.
    EXPECT_TRUE(spinning(card->openBtn()));
    EXPECT_TRUE(card->opening());
    finger.tap(centerOf(card->openBtn()));  // ignored while the first runs
    EXPECT_TRUE(card->opening());
    // (Any settle here waits for the reply: the picture is the spin's start.)
    EXPECT_TRUE(snapshot("red-get-spinning.png"));
    // opening() is the flag that shuts out further taps, and it falls when the request ends, so it
    // is the thing to wait for.
    ASSERT_TRUE(platform::testing::waitFor([&] { return !card->opening(); }, 10));
    EXPECT_EQ(opens("/api/v1/transfer/openPersonaRedEnvelope"), 1u);
    EXPECT_EQ(card->moneyLabel()->text(), "6.66元");
    // An amount that arrives through an open is set in 43 points, up from the 22 of the greeting
    // it replaces.
    EXPECT_EQ(card->moneyLabel()->font().pointSize(), 43);
    EXPECT_TRUE(card->openBtn()->isHidden());
    EXPECT_FALSE(spinning(card->openBtn()));
    EXPECT_FALSE(card->bottomBtn()->isHidden());
    // Bob's 10.00 plus 6.66 makes 1666 cents; a second open that paid out would show here as well.
    EXPECT_EQ(balance("10000002"), 1000 + 666);
    settle(0.3);
    EXPECT_TRUE(snapshot("red-get-opened.png"));
}

TEST_F(KBRedGetViewTest, AnOpenWithALostReplyShowsNothingAndARetryShowsTheShareOnce) {
    // Carol opens this one because her wallet is empty, which lets the test read the share
    // straight from her balance.
    signInAs("10000003", "Carol");
    server_->withState([](devhost::State& st) {
        devhost::FaultRule rule;
        rule.method = "POST";
        rule.path = "/api/v1/transfer/openRedEnvelope";
        // The host carries out the open and the reply is dropped afterwards, so the money has
        // moved although the client sees a failure.
        rule.action = devhost::Json{{"drop", "after_handler"}};
        st.faults.push_back(rule);
    });
    auto card = open(redMessage(3, "R000000000002"), 2, {{"state", 1}});
    finger.tap(centerOf(card->openBtn()));
    ASSERT_TRUE(platform::testing::waitFor([&] { return !card->opening(); }, 10));
    // The host took the share, but the card cannot know it: a still button.
    const int64_t share = balance("10000003");
    // Proves that the first open really took effect on the host; without this the retry would be
    // no different from a first try.
    EXPECT_GT(share, 0);
    EXPECT_EQ(card->moneyLabel()->text(), "恭喜发财");
    EXPECT_FALSE(card->openBtn()->isHidden());
    EXPECT_FALSE(spinning(card->openBtn()));
    EXPECT_TRUE(card->bottomBtn()->isHidden());

    // With the rule gone the retry gets a real answer.
    server_->withState([](devhost::State& st) { st.faults.clear(); });
    finger.tap(centerOf(card->openBtn()));
    ASSERT_TRUE(platform::testing::waitFor([&] { return !card->opening(); }, 10));
    EXPECT_EQ(opens("/api/v1/transfer/openRedEnvelope"), 2u);
    // Which of the two shares Carol drew isn't fixed, so the expected text follows from her
    // balance: 300 cents reads as 3.00, otherwise 7.00.
    EXPECT_EQ(card->moneyLabel()->text(), share == 300 ? "3.00元" : "7.00元");
    // Two requests arrived but the wallet is unchanged since the first, so the retry has to return
    // the share already taken, not a second one.
    EXPECT_EQ(balance("10000003"), share);  // rose once
    EXPECT_FALSE(card->bottomBtn()->isHidden());
}

TEST_F(KBRedGetViewTest, ARefusedOpenShowsTheHostsTextAndCanBeTriedAgain) {
    // The state record was made while the packet was open and isn't refreshed, so the card still
    // offers the button after the clock moves on.
    auto card = open(redMessage(3, "R000000000001"), 1,
                     {{"state", 1}, {"sendMuid", "10000001"}, {"reveiveMuid", "10000002"}});
    // The packet passes its 12 hours while the card is up.
    server_->withState([](devhost::State& st) { st.setClock(st.now() + 13LL * 3600 * 1000); });
    finger.tap(centerOf(card->openBtn()));
    ASSERT_TRUE(platform::testing::waitFor([&] { return !card->opening(); }, 10));
    settle(0.3);
    EXPECT_TRUE(shown("该红包已过期"));
    // A refusal must leave the card as it was, button and greeting included, with no money moved.
    EXPECT_FALSE(card->openBtn()->isHidden());
    EXPECT_EQ(card->moneyLabel()->text(), "恭喜发财");
    EXPECT_EQ(balance("10000002"), 1000);
    // The second tap shows that the refusal released the opening flag: the button spins again and
    // the host counts two requests.
    finger.tap(centerOf(card->openBtn()));
    EXPECT_TRUE(spinning(card->openBtn()));
    ASSERT_TRUE(platform::testing::waitFor([&] { return !card->opening(); }, 10));
    EXPECT_EQ(opens("/api/v1/transfer/openPersonaRedEnvelope"), 2u);
}

TEST_F(KBRedGetViewTest, AnOpenedPacketWithoutAUsableAmountNeverReadsZero) {
    // The five ways an amount can be useless: absent, not a number, far too large, negative and
    // zero. All must end in the plain "received" text, since "0.00元" would tell the user he got
    // nothing.
    for (const JsonValue& amount :
         {JsonValue(), JsonValue("lots"), JsonValue(1e20), JsonValue(-5), JsonValue(0)}) {
        SCOPED_TRACE(amount.dump());
        server_->withState([&](devhost::State& st) {
            // The rule from the previous round is removed first, so that the answer in force is
            // this round's.
            st.faults.clear();
            JsonValue data{{"state", 2}};
            // The null entry leaves the key out altogether, which tests a missing amount rather
            // than a null one.
            if (!amount.is_null()) data["amount"] = amount;
            devhost::FaultRule rule;
            rule.path = "/api/v1/transfer/openRedEnvelope";
            rule.action =
                devhost::Json{{"reply", {{"code", "1"}, {"msg", "success"}, {"data", data}}}};
            st.faults.push_back(rule);
        });
        auto card = open(redMessage(3, "R000000000002"), 2, {{"state", 1}});
        finger.tap(centerOf(card->openBtn()));
        ASSERT_TRUE(platform::testing::waitFor([&] { return !card->opening(); }, 10));
        EXPECT_EQ(card->moneyLabel()->text(), "已领取");
        // State 2 in the answer still counts as opened, so the button goes and the link appears
        // although no sum can be shown.
        EXPECT_TRUE(card->openBtn()->isHidden());
        EXPECT_FALSE(card->bottomBtn()->isHidden());
        card->dismiss();
        settle(0.31);
    }
}

TEST_F(KBRedGetViewTest, ARecordIdStillAPlaceholderSendsNothing) {
    // The id has the form of a template marker, not of a record id like R000000000002, and the
    // card must notice this before it sends anything.
    auto card = open(redMessage(3, "##RECORDID##"), 2, {{"state", 1}});
    finger.tap(centerOf(card->openBtn()));
    // The flag must also come down on this path, where no reply will ever arrive to clear it.
    ASSERT_TRUE(platform::testing::waitFor([&] { return !card->opening(); }, 10));
    settle(0.3);
    EXPECT_TRUE(shown("数据异常 请检查"));
    EXPECT_EQ(opens("/api/v1/transfer/openRedEnvelope"), 0u);
    // The button stays, just as after a refused open.
    EXPECT_FALSE(card->openBtn()->isHidden());
}

}  // namespace
