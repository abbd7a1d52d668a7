// The receivers list of a red packet over a real window at 375 × 667
// against the local service host: the header, the summary of a group and a
// private packet, the receiver rows with "我" and the crown, the end of the
// list, a refused first page, and a picture.
#include "Automation/Query.h"
#include "Kits/Refresh/LoadMoreFooter.h"
#include "Kits/SwipeBack/SwipeBack.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "modules/money/Screens/KBRedHeadListView.h"
#include "modules/money/Screens/KBRedListViewController.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "tests/modules/money/Screens/MoneyGolden.h"

namespace {

// Alice's lucky packet of 10.00 in the group, taken by Bob (3.00) and then
// Carol (7.00); her private packet of 6.66 to Bob, not taken yet.
devhost::Json listSeed() {
    // The id in a message body has to match a record_id under "money", since that is how a chat
    // message and its packet belong together. The two shares of the lucky packet add up to its
    // total, 3.00 + 7.00 = 10.00, and both ages are smaller than the packet's 50000 ms, so they
    // were taken after it was sent.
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
       "total": "10.00", "age_ms": 50000,
       "shares": [{"amount": "3.00", "taker": "10000002", "age_ms": 40000},
                  {"amount": "7.00", "taker": "10000003", "age_ms": 30000}]}
    ]
  })");
}

// A group of 26 and Alice's normal packet of `taken` × 1.00 in 25 shares,
// taken one by one by the first `taken` other members.
devhost::Json pagingSeed(int taken) {
    // Starting from listSeed() keeps Alice, Bob and Carol as users 1 to 3, so the added users
    // begin at 4.
    devhost::Json seed = listSeed();
    auto& users = seed["users"];
    auto& members = seed["groups"][0]["members"];
    // 23 new users join the three old ones, which makes 26 members. User 4 gets the id "10000004"
    // and the zv_id "M000000014"; adding 10 keeps the last part at two digits for the whole range,
    // so the ids have equal length.
    for (int i = 4; i <= 26; ++i) {
        const std::string id = std::to_string(10000000 + i);
        users.push_back({{"user_id", id},
                         {"zv_id", "M0000000" + std::to_string(10 + i)},
                         {"user_name", "U" + std::to_string(i)}});
        members.push_back({{"user_id", id}, {"role", "3"}});
    }
    devhost::Json shares = devhost::Json::array();
    // Share i goes to user 10000002 + i: share 0 to Bob, share 22 to 10000024. Even the last
    // share, 24, would land on 10000026, the last member, so the sender is not among the takers.
    for (int i = 0; i < 25; ++i) {
        devhost::Json share{{"amount", "1.00"}};
        if (i < taken) {
            share["taker"] = std::to_string(10000002 + i);
            // The ages fall by 100 ms a share, from 40000 down, so the takers have a definite
            // order in time. They stay below the packet's 45000 ms, which puts the takings after
            // the sending.
            share["age_ms"] = 40000 - i * 100;
        }
        shares.push_back(share);
    }
    seed["messages"].push_back(
        {{"chatroom", "2000000001"},
         {"sender", "10000001"},
         {"msg_type", "groupRed"},
         {"body", {{"remark", ""}, {"id", "R000000000003"}, {"user_id", "10000001"}}},
         {"age_ms", 45000}});
    // The total has to agree with the shares built above: 25 × 1.00 = 25.00, whatever the number
    // taken.
    seed["money"].push_back({{"record_id", "R000000000003"},
                             {"kind", "normal"},
                             {"sender", "10000001"},
                             {"chatroom", "2000000001"},
                             {"total", "25.00"},
                             {"age_ms", 45000},
                             {"shares", shares}});
    return seed;
}

// Runs a local service host and a navigation stack for each test. The tests sign in themselves and
// then call open(), in that order, because opening the list already sends a request under the
// current session.
class KBRedListTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
        devhost::ServerOptions options;
        // seed() is virtual and is called here, not in a constructor, so a derived fixture's own
        // data reaches the host.
        options.seed = seed();
        options.controls = true;
        std::string error;
        // The host has to be running before the client's address is set below, because the port is
        // read from it. A failure here ends SetUp and skips the test body, but TearDown still
        // runs, which is why it checks server_ before stopping it.
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        ::setenv(AppConfig::kHostEnvironmentKey,
                 ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
        screen = controller("chat");
        nav = navigation(screen);
        kits::installSwipeBack(nav);
        show(nav);
    }
    virtual devhost::Json seed() const { return listSeed(); }
    void TearDown() override {
        settle(1.0);
        if (server_) server_->stop();
        ::unsetenv(AppConfig::kHostEnvironmentKey);
        // The chat mode sits on a shared object that outlives the fixture; without this reset the
        // mode set by open() would carry over into the next test.
        KBChatUtManage::shared()->setChatMode(KBChatModeNone);
        vctest::ControllersTest::TearDown();
    }

    // Signs in on both sides: the host creates a session for the id and gives its token, and the
    // client gets that token with a user model of the same id. The two must agree, or the host
    // would answer for one user while the screen treats another as "我".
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

    // Builds the chat message that leads to the list and pushes the screen. The tests pass mode 1
    // for the private packet and 2 for the group ones; mode 1 alone gets a greeting, so a group
    // packet shows what an empty remark gives.
    Ref<KBRedListViewController> open(const std::string& id, int64_t mode) {
        KBChatUtManage::shared()->setChatMode(mode);
        auto message = alloc<KBChatBaseMessage>();
        message->owner = 3;
        message->nickname = "Alice";
        message->msg = JsonValue{{"id", id}, {"remark", mode == 1 ? "周末快乐" : ""}}.dump();
        auto vc = alloc<KBRedListViewController>();
        vc->init();
        // The context model is taken after msg is filled, and both setters run before the push, so
        // the screen has its packet id by the time it loads.
        vc->setModel(message->getContextModel());
        vc->setMessage(message);
        nav->pushViewController(vc, false);
        settle(0.1);
        // The footer's existence marks the end of the first load, for a refused page too. EXPECT
        // is used because the method returns a value and ASSERT needs a void function; after a
        // timeout the caller still gets the controller.
        EXPECT_TRUE(platform::testing::waitFor([&] { return vc->footer() != nullptr; }, 10));
        settle(0.1);
        return vc;
    }
    // Table row 0 is the summary, so receivers start at n = 1. The result is null when there is no
    // cell or it is of another type, so callers check it before use.
    static Ref<KBRedListTableViewCell> row(const Ref<KBRedListViewController>& vc, int64_t n) {
        return std::dynamic_pointer_cast<KBRedListTableViewCell>(
            vc->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(n, 0)));
    }
    static std::string summary(const Ref<KBRedListViewController>& vc) {
        auto cell = std::dynamic_pointer_cast<KBRedHeadTableViewCell>(
            vc->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        // "(no row)" keeps a missing summary row apart from one that is there with empty text,
        // which the refused page expects.
        return cell ? cell->kbtextLabel()->text() : "(no row)";
    }
    static Ref<UIView> shown(const std::string& text) {
        automation::Query q;
        q.text = text;
        return automation::find(q);
    }
    bool snapshot(const std::string& file) {
        // Pending layout is done first so that the picture shows the final frames.
        window->layoutIfNeeded();
        return window->snapshotPNG(rendertest::outputPath(file));
    }

    // The host is held here for the whole test, since requests may go out until TearDown stops it.
    std::unique_ptr<devhost::Server> server_;
    Ref<vctest::LoggingController> screen;
    Ref<UINavigationController> nav;
};

TEST_F(KBRedListTest, AGroupPacketListsItsReceiversWithTheLuckiestCrowned) {
    signInAs("10000002", "Bob");
    auto vc = open("R000000000002", 2);
    ASSERT_EQ(vc->kbArry().size(), 2u);
    EXPECT_EQ(vc->header()->nameLabel()->text(), "Alice的红包");
    EXPECT_EQ(vc->header()->moneyLabel()->text(), "恭喜发财");  // no greeting
    EXPECT_EQ(summary(vc), "已领取2/2个,共10.00元");
    // Fewer than a page: the end of the list, and the page number stays.
    EXPECT_EQ(vc->index(), 1);
    EXPECT_EQ(vc->footer()->state(), RefreshState::NoMoreData);
    // The receivers come in the order they took their shares: Bob 40 seconds ago, then Carol 30
    // seconds ago.
    auto bob = row(vc, 1), carol = row(vc, 2);
    ASSERT_TRUE(bob && carol);
    // Bob is the signed-in user, so his name is replaced by "我", while the initials still come
    // from his real name.
    EXPECT_EQ(bob->nameLabel()->text(), "我");
    EXPECT_EQ(bob->nameImageLabel()->text(), "Bo");
    EXPECT_EQ(bob->moneyLabel()->text(), "3.00元");
    // The crown goes to the largest share, 7.00 against 3.00, not to the viewer or the first
    // taker.
    EXPECT_TRUE(bob->crownLabel()->isHidden());
    EXPECT_EQ(carol->nameLabel()->text(), "Carol");
    EXPECT_EQ(carol->moneyLabel()->text(), "7.00元");
    EXPECT_FALSE(carol->crownLabel()->isHidden());
    EXPECT_TRUE(snapshot("red-list-group.png"));
    moneygolden::expectWindow(window, "receivers-crown.png");
}

TEST_F(KBRedListTest, APrivatePacketSaysItWaitsUntilTaken) {
    signInAs("10000001", "Alice");
    auto vc = open("R000000000001", 1);
    // The single share has no taker, so the sender sees the amount and the waiting text in place
    // of a count, and no receiver rows.
    EXPECT_EQ(summary(vc), "红包金额6.66元,等待对方领取");
    EXPECT_EQ(vc->header()->moneyLabel()->text(), "周末快乐");
    EXPECT_TRUE(vc->kbArry().empty());
    EXPECT_TRUE(snapshot("red-list-private-waiting.png"));
}

TEST_F(KBRedListTest, ARefusedFirstPageShowsTheHostsTextAndKeepsTheSummaryEmpty) {
    signInAs("10000003", "Carol");
    // Carol is neither the sender nor the receiver of this private packet, so the host turns the
    // request down.
    auto vc = open("R000000000001", 1);  // not hers to see
    settle(0.3);
    EXPECT_TRUE(shown("noPermission"));
    // The summary row is there but empty; a missing row would read "(no row)".
    EXPECT_EQ(summary(vc), "");
    EXPECT_TRUE(vc->kbArry().empty());
    // A refusal must not pass for a short page, which would declare the list finished.
    EXPECT_NE(vc->footer()->state(), RefreshState::NoMoreData);
}

// Pages the client cannot trust: amounts below zero or too large to be money
// read as missing ("0.00元"), a 10,000-character name stays inside its row,
// and "rows" that is no list gives no rows.
TEST_F(KBRedListTest, HostilePagesShowMissingAmountsInsideTheRows) {
    signInAs("10000002", "Bob");
    const std::string longName(10000, 'W');
    // The length of amounts is also the expected number of receiver rows, so an empty vector means
    // that no row may appear.
    struct Case {
        const char* name;
        devhost::Json data;
        const char* summary;
        std::vector<std::string> amounts;
    } cases[] = {
        {"negative and enormous",
         {{"numTotal", 2},
          {"receiveNum", 2},
          {"amountTotal", -3},
          {"rows",
           {{{"muid", "10000002"}, {"userName", "Bob"}, {"amount", -5}, {"luckiest", 1}},
            {{"muid", "10000003"}, {"userName", longName}, {"amount", 1e300}}}}},
         "已领取2/2个,共0.00元",
         {"0.00元", "0.00元"}},
        {"rows an object",
         {{"numTotal", 1},
          {"receiveNum", 1},
          {"amountTotal", 1e20},
          {"rows", {{"muid", "10000002"}, {"amount", 1}}}},
         "已领取1/1个,共0.00元",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule replaces the host's own answer with code "1" and the case's data. It has to be
        // in place before open(), which sends the request.
        server_->withState([&](devhost::State& st) {
            devhost::FaultRule rule;
            rule.path = "/api/v1/transfer/queryReceiveRedEnvelope";
            rule.action = devhost::Json{{"reply", {{"code", "1"}, {"data", c.data}}}};
            st.faults.push_back(rule);
        });
        auto vc = open("R000000000002", 2);
        EXPECT_EQ(summary(vc), c.summary);
        // The sizes must match before the loop below, which uses the same index for amounts and
        // rows.
        ASSERT_EQ(vc->kbArry().size(), c.amounts.size());
        for (size_t i = 0; i < c.amounts.size(); ++i) {
            auto cell = row(vc, int64_t(i) + 1);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->moneyLabel()->text(), c.amounts[i]);
            // The right edge of the name may touch the left edge of the amount but not pass it,
            // even with the 10,000-character name.
            EXPECT_LE(CGRectGetMaxX(cell->nameLabel()->frame()),
                      cell->moneyLabel()->frame().origin.x);
        }
        // The name is a plain char pointer, so it is wrapped in a string to compare the text and
        // not the address.
        if (std::string(c.name) == "negative and enormous") {
            EXPECT_TRUE(snapshot("red-list-hostile.png"));
        }
        // Going back to the chat screen lets the next case open a fresh list in place of stacking
        // on this one.
        nav->popViewControllerAnimated(false);
        settle(0.1);
    }
}

// The row counts are running totals, not page sizes. For 23 takers they are 10, 20 and 23, and the
// last page number is 3.
struct PagingCase {
    int taken;
    std::vector<size_t> rowsAfterEachLoad;  // the first page, then each load-more
    int64_t lastIndex;
};

// SetUp asks for the seed when the parameter is already set, so each case starts its host with its
// own number of takers.
class KBRedListPaging : public KBRedListTest, public ::testing::WithParamInterface<PagingCase> {
    devhost::Json seed() const override { return pagingSeed(GetParam().taken); }
};

TEST_P(KBRedListPaging, PagesOfTenUntilAShortPageEndsTheList) {
    const auto& c = GetParam();
    signInAs("10000002", "Bob");
    auto vc = open("R000000000003", 2);
    for (size_t load = 0; load < c.rowsAfterEachLoad.size(); ++load) {
        if (load > 0) {
            vc->loadMoreData();
            // Waiting for the count as well as for loading() makes sure the new rows are in. With
            // 10 takers the count is already 10 before the second load, so there the wait rests on
            // loading() alone.
            ASSERT_TRUE(platform::testing::waitFor(
                [&] { return !vc->loading() && vc->kbArry().size() >= c.rowsAfterEachLoad[load]; },
                10));
            settle(0.1);
        }
        EXPECT_EQ(vc->kbArry().size(), c.rowsAfterEachLoad[load]) << "load " << load;
    }
    // With exactly 10 takers the first page is full and cannot show that it is the last. A second,
    // empty page ends the list, so the page number is 2 although no row was added.
    EXPECT_EQ(vc->index(), c.lastIndex);
    EXPECT_EQ(vc->footer()->state(), RefreshState::NoMoreData);
    // Server order, and the summary from the first page only.
    for (size_t i = 0; i < vc->kbArry().size(); ++i)
        EXPECT_EQ(vc->kbArry()[i].muid, std::to_string(10000002 + i));
    // The count taken varies with the case, but 25 shares and 25.00 describe the whole packet and
    // stay the same.
    EXPECT_EQ(summary(vc), "已领取" + std::to_string(c.taken) + "/25个,共25.00元");
    // A normal packet crowns nobody.
    auto first = row(vc, 1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->crownLabel()->isHidden());
}

// The cases are one short page, one page that is exactly full, and two full pages followed by a
// short one of 3.
INSTANTIATE_TEST_SUITE_P(Receivers, KBRedListPaging,
                         ::testing::Values(PagingCase{7, {7}, 1}, PagingCase{10, {10, 10}, 2},
                                           PagingCase{23, {10, 20, 23}, 3}));

}  // namespace
