// The received red packets list over a real window against the local
// service host, both on the harness day (2026-01-15 10:00 +08:00): the
// seven-day window, pages of 10 until a short page, the header's total and
// the count line from the first page, refused and lost pages, hostile
// replies, the entry from the receivers list, and pictures on both screen
// sizes.
#include "Automation/Query.h"
#include "Kits/Refresh/LoadMoreFooter.h"
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "Kits/SwipeBack/SwipeBack.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "Testing/Harness.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "modules/money/Screens/KBRedHeadListView.h"
#include "modules/money/Screens/KBRedListViewController.h"
#include "modules/money/Screens/KBRedRecordTableViewCell.h"
#include "modules/money/Screens/KBRedRecordViewController.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "ui/Category/UIColorHex.h"
#include "ui/NavBar/KBNormalNavBarView.h"

namespace received_list_test {
namespace {

constexpr int64_t kNowMs = 1768442400000;  // the harness clock
// Everything is in milliseconds, the unit of the seed's age_ms, so ages can be written as sums
// such as 7 * kDay + kHour.
constexpr int64_t kMinute = 60 * 1000, kHour = 60 * kMinute, kDay = 24 * kHour;
// Used both to aim a fault at the list's request and to pick that request out of the host's log,
// so the two cannot drift apart.
constexpr const char* kPath = "/api/v1/transfer/queryFrontReceiveRedEnvelopeByUserid";

std::string recordId(int i) {
    char buf[16];
    // The number is padded to 12 digits, so 1 becomes "R000000000001". That is 13 characters and
    // the closing zero, which fits the 16 bytes.
    std::snprintf(buf, sizeof buf, "R%012d", i);
    return buf;
}

// `inWindow` private packets of 1.00, 1.01, … from Alice, taken by Bob in
// the last seven days (the oldest on the window's first day, 7 days and 1 h
// ago), and one more taken 8 days ago, outside the window. The host's day
// is the device's (+08:00).
devhost::Json recordSeed(int inWindow) {
    // "messages" and "money" start as empty lists, and the loop below adds one entry to both for
    // each packet.
    devhost::Json seed = devhost::Json::parse(R"({
    "version": 1,
    "clock": {"start_ms": 1768442400000},
    "settings": {"random_header": "a0123456789", "timezone": "UTC+8"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice", "wallet": {"balance": "100.00"}},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob", "wallet": {"balance": "10.00"}},
      {"user_id": "10000003", "zv_id": "M000000003", "user_name": "Carol", "wallet": {"balance": "0"}}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}],
    "messages": [],
    "money": []
  })");
    // Amounts are whole cents and ages milliseconds, so the expected sums come out exact.
    struct Packet {
        int id;
        int64_t cents, age;
    };
    // The packet outside the window is worth 50.00, far more than the others, so counting it by
    // mistake would show in the total as well as in the row count.
    std::vector<Packet> packets{{999, 5000, 8 * kDay}};  // outside
    // Runs from the oldest to the newest. With inWindow = 3 it gives id 3 with 1.02 at 7 days and
    // 1 hour, id 2 with 1.01 at 20 minutes and id 1 with 1.00 at 10 minutes. The i > 0 test keeps
    // a lone packet at 10 minutes, and with 0 the loop adds nothing.
    for (int i = inWindow - 1; i >= 0; --i)
        packets.push_back({i + 1, 100 + i,
                           i == inWindow - 1 && i > 0 ? 7 * kDay + kHour : (i + 1) * 10 * kMinute});
    for (const Packet& p : packets) {  // oldest first
        char amount[32];
        // 102 cents become "1.02": the quotient is the whole part, and the remainder is padded to
        // two digits so that the zero is kept.
        std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(p.cents / 100),
                      static_cast<long long>(p.cents % 100));
        seed["messages"].push_back(
            {{"private", {"10000001", "10000002"}},
             {"sender", "10000001"},
             {"msg_type", "red"},
             {"body", {{"remark", "红包"}, {"id", recordId(p.id)}, {"user_id", "10000001"}}},
             {"age_ms", p.age}});
        // The record repeats the message's id, and its one share holds the whole amount. Bob takes
        // it one second after it was sent, so the receive time still falls in the same minute:
        // sent at 09:50:00, taken at 09:50:01.
        seed["money"].push_back(
            {{"record_id", recordId(p.id)},
             {"kind", "private"},
             {"sender", "10000001"},
             {"receiver", "10000002"},
             {"total", amount},
             {"age_ms", p.age},
             {"shares", {{{"amount", amount}, {"taker", "10000002"}, {"age_ms", p.age - 1000}}}}});
    }
    return seed;
}

// The sum of 1.00 + 1.01 + … over n packets, as shown.
std::string totalText(int n) {
    // The amounts are 100, 101, … cents, so the extra cents are 0 + 1 + … + (n - 1) = n(n - 1) /
    // 2. Three packets give 300 + 3 = 303, shown as "3.03元"; 25 give 2500 + 300, shown as
    // "28.00元".
    const int64_t cents = 100LL * n + n * (n - 1) / 2;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%02lld元", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    return buf;
}

// Runs a host with packets Bob has received and signs him in during SetUp, so a test can call
// open() at once. Derived fixtures change only the seed.
class KBRedRecordTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
        devhost::ServerOptions options;
        options.seed = seed();
        options.controls = true;
        std::string error;
        // The start has to come before the address is set and before the sign-in below: the first
        // needs the port, the second a session made by the host.
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        ::setenv(AppConfig::kHostEnvironmentKey,
                 ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
        signInAs("10000002", "Bob");
        screen = controller("chat");
        nav = navigation(screen);
        kits::installSwipeBack(nav);
        show(nav);
    }
    // Three packets fit on one page, so the default list ends after its first load.
    virtual devhost::Json seed() const { return recordSeed(3); }
    void TearDown() override {
        settle(1.0);
        // SetUp may have stopped before there was a host, and TearDown runs even then.
        if (server_) server_->stop();
        ::unsetenv(AppConfig::kHostEnvironmentKey);
        // The test of the record button sets the mode on this shared object, and it would
        // otherwise stay set for later tests.
        KBChatUtManage::shared()->setChatMode(KBChatModeNone);
        vctest::ControllersTest::TearDown();
    }

    // Takes a token from the host and gives the client a user model with the same id. A test may
    // call it again to change the user, as the header test does for each case.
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

    // The next `times` calls (-1: all, until cleared) of the list meet `action`.
    void fault(devhost::Json action, int times = 1) {
        // The rule is added behind those already there and stays until its count is used up. One
        // added with -1 has to be cleared by the test, or it goes on meeting later requests.
        server_->withState([&](devhost::State& st) {
            devhost::FaultRule rule;
            rule.path = kPath;
            rule.remaining = times;
            rule.action = std::move(action);
            st.faults.push_back(rule);
        });
    }
    // Returns the list requests logged by the host, query string included, so a test can check
    // both how many went out and which page each one asked for.
    std::vector<std::string> asked() const {
        std::vector<std::string> out;
        server_->withState([&](devhost::State& st) {
            // Searching backwards from position 0 can match only at the start of the target, so
            // this is a prefix test that leaves the query free to vary.
            for (const auto& e : st.requests)
                if (e.target.rfind(kPath, 0) == 0) out.push_back(e.target);
        });
        return out;
    }

    Ref<KBRedRecordViewController> open() {
        auto vc = alloc<KBRedRecordViewController>();
        vc->init();
        nav->pushViewController(vc, false);
        // The view has to load before loading() means anything: until the first request goes out
        // it could be false simply because nothing has started.
        settle(0.1);
        // The wait ends for a failed page as well as for a good one, so the same helper serves the
        // failure tests.
        EXPECT_TRUE(platform::testing::waitFor([&] { return !vc->loading(); }, 10));
        settle(0.1);
        return vc;
    }
    // Calls the load directly, without a drag, and waits for its end. It does not check that rows
    // arrived, since some callers expect the page to fail.
    void more(const Ref<KBRedRecordViewController>& vc) {
        vc->loadMoreData();
        EXPECT_TRUE(platform::testing::waitFor([&] { return !vc->loading(); }, 10));
        settle(0.1);
    }
    // Packets start at table row 1, below the summary, so row n shows rows()[n - 1]. The result is
    // null when the cell is missing or of another type.
    static Ref<KBRedRecordTableViewCell> row(const Ref<KBRedRecordViewController>& vc, int64_t n) {
        return std::dynamic_pointer_cast<KBRedRecordTableViewCell>(
            vc->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(n, 0)));
    }
    static Ref<KBRedHeadTableViewCell> summaryRow(const Ref<KBRedRecordViewController>& vc) {
        return std::dynamic_pointer_cast<KBRedHeadTableViewCell>(
            vc->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    }
    static std::string summary(const Ref<KBRedRecordViewController>& vc) {
        auto cell = summaryRow(vc);
        // A summary that is present but empty gives "", a missing one "(no row)"; the failed first
        // page relies on the difference.
        return cell ? cell->kbtextLabel()->text() : "(no row)";
    }
    static Ref<UIView> shown(const std::string& text) {
        automation::Query q;
        q.text = text;
        return automation::find(q);
    }
    bool snapshot(const std::string& file) {
        // Without this the picture could show frames from before the last change.
        window->layoutIfNeeded();
        return window->snapshotPNG(rendertest::outputPath(file));
    }

    std::unique_ptr<devhost::Server> server_;
    Ref<vctest::LoggingController> screen;
    Ref<UINavigationController> nav;
};

TEST_F(KBRedRecordTest, TheFirstPageFillsTheHeaderTheCountAndTheRows) {
    auto vc = open();
    // The window is the last seven days on the device's calendar.
    const auto q = asked();
    // One short page needs one request. The check has to stop the test on failure, since q[0] is
    // read next.
    ASSERT_EQ(q.size(), 1u);
    for (const char* part :
         {"startTime=2026-01-08", "endTime=2026-01-15", "pageNum=1", "pageSize=10"})
        EXPECT_NE(q[0].find(part), std::string::npos) << q[0];

    ASSERT_EQ(vc->rows().size(), 3u);  // the packet of 8 days ago is not in it
    auto head = vc->listView();
    // This screen takes the top picture out of the header altogether and does not just hide it.
    EXPECT_EQ(head->topImageView()->superview(), nullptr);
    EXPECT_EQ(head->nameLabel()->text(), "我共收到");
    // 1.00 + 1.01 + 1.02 = 3.03; with the older packet in it the total would be 53.03.
    EXPECT_EQ(head->moneyLabel()->text(), totalText(3));
    EXPECT_EQ(head->nameImageLabel()->text(), "Bo");
    auto s = summaryRow(vc);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kbtextLabel()->text(), "最近7天佐维收到3个红包");
    EXPECT_EQ(s->kbtextLabel()->textAlignment(), NSTextAlignment::Center);
    // Newest first as the host orders them; the oldest on the window's first day.
    auto newest = row(vc, 1), oldest = row(vc, 3);
    ASSERT_TRUE(newest && oldest);
    // The newest packet has id 1: 1.00, sent ten minutes before the harness time of 10:00, hence
    // 09:50.
    EXPECT_EQ(newest->nameLabel()->text(), "Alice");
    EXPECT_EQ(newest->moneyLabel()->text(), "1.00元");
    EXPECT_EQ(newest->timeLabel()->text(), "2026-01-15 09:50");
    // The oldest is 7 days and 1 hour back from 10:00 on the 15th, which is 09:00 on the 8th. It
    // is over seven times 24 hours old, yet it counts, because the window starts with the whole
    // first day.
    EXPECT_EQ(oldest->moneyLabel()->text(), "1.02元");
    EXPECT_EQ(oldest->timeLabel()->text(), "2026-01-08 09:00");
    EXPECT_EQ(vc->footer()->state(), RefreshState::NoMoreData);
    EXPECT_FALSE(vc->footer()->isHidden());
    // The bar: red, over the table, at the top inset − 20.
    EXPECT_EQ(vc->normalNavBarView()->frame(), CGRectMake(0, 0, 375, 64));
    EXPECT_EQ(vc->normalNavBarView()->titleLabel()->text(), "收到的红包");
    EXPECT_TRUE(snapshot("red-record-rows.png"));
}

// The row counts are running totals, so their number is also the number of requests a case may
// make.
struct RecordPagingCase {
    int inWindow;
    std::vector<size_t> rowsAfterEachLoad;  // the first page, then each load-more
    int64_t lastIndex;
};

// The parameter is already set when SetUp asks for the seed, so each case gets a host with its own
// number of packets.
class KBRedRecordPaging : public KBRedRecordTest,
                          public ::testing::WithParamInterface<RecordPagingCase> {
    devhost::Json seed() const override { return recordSeed(GetParam().inWindow); }
};

TEST_P(KBRedRecordPaging, PagesOfTenUntilAShortPageEndsTheList) {
    const auto& c = GetParam();
    auto vc = open();
    for (size_t load = 0; load < c.rowsAfterEachLoad.size(); ++load) {
        if (load > 0) {
            // The end must not be declared before the last page has come, or the packets behind it
            // could not be reached by scrolling.
            EXPECT_NE(vc->footer()->state(), RefreshState::NoMoreData) << "load " << load;
            more(vc);
        }
        EXPECT_EQ(vc->rows().size(), c.rowsAfterEachLoad[load]) << "load " << load;
        EXPECT_FALSE(vc->footer()->isHidden());
    }
    // Exactly 10 packets fill the first page, which leaves the end open. The second page is empty
    // and closes the list, so the last page number is 2.
    EXPECT_EQ(vc->index(), c.lastIndex);
    EXPECT_EQ(vc->footer()->state(), RefreshState::NoMoreData);
    // One request for each load: a list that asked once more on its own after the last page would
    // fail here.
    EXPECT_EQ(asked().size(), c.rowsAfterEachLoad.size());
    // The count and the total stay those of the first page.
    EXPECT_EQ(summary(vc), "最近7天佐维收到" + std::to_string(c.inWindow) + "个红包");
    EXPECT_EQ(vc->listView()->moneyLabel()->text(), c.inWindow ? totalText(c.inWindow) : "0.00元");
    // The extra table row is the summary, which is there even when nothing was received.
    EXPECT_EQ(vc->tableView()->numberOfRowsInSection(0), int64_t(vc->rows().size()) + 1);
    // Every page in order, none twice.
    for (size_t i = 0; i < vc->rows().size(); ++i)
        EXPECT_EQ(vc->rows()[i].amount, 100 + int64_t(i)) << i;
}

// The cases are an empty page, a short page, a page that is exactly full, and two full pages with
// a short one of 5.
INSTANTIATE_TEST_SUITE_P(Received, KBRedRecordPaging,
                         ::testing::Values(RecordPagingCase{0, {0}, 1}, RecordPagingCase{7, {7}, 1},
                                           RecordPagingCase{10, {10, 10}, 2},
                                           RecordPagingCase{25, {10, 20, 25}, 3}));

// With 25 packets the first page is full, so there is a second page to ask for, to lose and to
// load again.
class KBRedRecordLong : public KBRedRecordTest {
    devhost::Json seed() const override { return recordSeed(25); }
};

TEST_F(KBRedRecordLong, AFailedNextPageKeepsTheRowsAndIsAskedForAgainFromTheEnd) {
    struct Case {
        const char* name;
        devhost::Json action;
        const char* toast;  // nullptr: nothing shown
    } cases[] = {
        {"refused", {{"reply", {{"code", "0"}, {"msg", "系统繁忙"}}}}, "系统繁忙"},
        {"no reply", {{"drop", "before_reply"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto vc = open();
        ASSERT_EQ(vc->rows().size(), 10u);
        // Remembered so that the page check further down covers the requests made after the first
        // page and not those of the case before.
        const size_t before = asked().size();
        fault(c.action, -1);  // every attempt, a retry of the transport included
        more(vc);
        settle(0.2);
        if (c.toast) {
            EXPECT_TRUE(shown(c.toast));
        }
        // The failed page takes nothing away: the ten rows of page 1 stay, and the summary keeps
        // its count.
        EXPECT_EQ(vc->rows().size(), 10u);
        // The page number stays on 2, the page that failed, so the next attempt must ask for 2
        // again and not move on to 3.
        EXPECT_EQ(vc->index(), 2);
        EXPECT_EQ(summary(vc), "最近7天佐维收到25个红包");
        // The footer is back, idle: a drag to the end asks for page 2 again.
        EXPECT_FALSE(vc->footer()->isHidden());
        EXPECT_EQ(vc->footer()->state(), RefreshState::Idle);
        // The rule was set for every attempt, so it has to go before the drag or the new request
        // would fail too.
        server_->withState([](devhost::State& st) { st.faults.clear(); });
        settle(2.5);  // the toast goes
        // A drag of 500 points upwards brings the end of the list into view, so the footer itself
        // starts the load, unlike more(), which calls the controller.
        finger.drag({CGPointMake(187, 600), CGPointMake(187, 100)}, 0.02);
        ASSERT_TRUE(platform::testing::waitFor(
            [&] { return !vc->loading() && vc->rows().size() == 20u; }, 10));
        const auto q = asked();
        // At least two requests have followed the first page, one that failed and one from the
        // drag. There may be more, since the transport can retry.
        ASSERT_GT(q.size(), before + 1);
        for (size_t i = before; i < q.size(); ++i)
            EXPECT_NE(q[i].find("pageNum=2"), std::string::npos) << q[i];
        // Row i holds 100 + i cents, so index 10 is the first row of page 2 with 1.10 and index 19
        // its last with 1.19. A gap or a repeated row would shift these values.
        EXPECT_EQ(vc->rows()[10].amount, 110);  // page 2, once
        EXPECT_EQ(vc->rows()[19].amount, 119);
        nav->popViewControllerAnimated(false);
        settle(1.5);
    }
}

TEST_F(KBRedRecordLong, OnePageAtATime) {
    // open() is not used here because it waits for the first page, and this test has to act while
    // that page is still on its way.
    auto vc = alloc<KBRedRecordViewController>();
    vc->init();
    nav->pushViewController(vc, false);
    vc->view();  // loads, and the first page goes out
    // The test means something only while a load is running, so it stops here if none is.
    ASSERT_TRUE(vc->loading());
    // The first page is still on its way: a load-more now asks nothing.
    vc->loadMoreData();
    ASSERT_TRUE(platform::testing::waitFor([&] { return !vc->loading(); }, 10));
    settle(0.1);
    // The second call was dropped, not kept for later: after the first page has arrived there is
    // still one request and ten rows.
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_EQ(vc->rows().size(), 10u);
    EXPECT_EQ(summary(vc), "最近7天佐维收到25个红包");
}

// A null toast records that the case gives the user no text; the loop then skips the check for
// one.
struct FirstPageFailure {
    const char* name;
    devhost::Json action;
    const char* toast;  // nullptr: nothing shown
};

TEST_F(KBRedRecordTest, AFirstPageThatFailsLeavesAnEmptyListWithoutAFooter) {
    // The failures differ in kind: a refusal with a text, a refusal without one, a connection
    // dropped before the reply, and a body that is HTML where JSON is expected. They must all
    // leave the same screen behind.
    const FirstPageFailure cases[] = {
        {"refused", {{"reply", {{"code", "0"}, {"msg", "查询失败"}}}}, "查询失败"},
        {"refused without text", {{"reply", {{"code", "2"}}}}, nullptr},
        {"no reply", {{"drop", "before_reply"}}, nullptr},
        {"not a reply", {{"raw_body", "<html>"}, {"content_type", "text/html"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every attempt, a retry of the transport included.
        fault(c.action, -1);
        auto vc = open();
        settle(0.2);
        if (c.toast) {
            EXPECT_TRUE(shown(c.toast));
        }
        EXPECT_TRUE(vc->rows().empty());
        // The summary row is still in the table, as its one row, but has no text: with no reply
        // there is no count, and "0个" would claim that there was one.
        EXPECT_EQ(summary(vc), "");
        EXPECT_EQ(vc->tableView()->numberOfRowsInSection(0), 1);
        // With no rows there is nothing to continue, so the footer is hidden. A later page that
        // fails leaves it visible and idle.
        EXPECT_TRUE(vc->footer()->isHidden());
        // The header still has its placeholder texts, because a failed page gives it no total to
        // show.
        EXPECT_EQ(vc->listView()->nameLabel()->text(), "xxxx的红包");
        EXPECT_EQ(vc->listView()->moneyLabel()->text(), "恭喜发财");
        // Set with -1, the rule does not run out, and it would still meet the request of the next
        // case.
        server_->withState([](devhost::State& st) { st.faults.clear(); });
        nav->popViewControllerAnimated(false);
        settle(1.5);
    }
}

TEST_F(KBRedRecordTest, HostileRepliesShowTheMissingValueTexts) {
    const std::string longName(10000, 'x');
    // The four expectations are separate because the values are read separately: when "rows" is
    // unusable, a good count and total still show.
    struct Case {
        const char* name;
        devhost::Json data;
        size_t rows;
        const char *count, *total;
    };
    // Left non-const because the long name is put into the last case afterwards.
    Case cases[] = {
        {"rows not a list",
         devhost::Json::parse(R"({"total": 2, "totalAmount": 3.5, "rows": {"a": 1}})"), 0,
         "最近7天佐维收到2个红包", "3.50元"},
        {"text for numbers", devhost::Json::parse(R"({"total": "many", "totalAmount": "lots"})"), 0,
         "最近7天佐维收到0个红包", "0.00元"},
        {"below zero", devhost::Json::parse(R"({"total": -4, "totalAmount": -5})"), 0,
         "最近7天佐维收到0个红包", "0.00元"},
        {"no data", devhost::Json(), 0, "最近7天佐维收到0个红包", "0.00元"},
        {"odd rows and enormous totals",
         devhost::Json::parse(R"({"total": 1e300, "totalAmount": 1e20, "rows": [
            {"amount": -3, "receiveTime": "soon"},
            {"userName": 7, "amount": 131072.01},
            "not a row"]})"),
         3, "最近7天佐维收到0个红包", "0.00元"},
    };
    // Picks the case by its position, so "odd rows and enormous totals" has to stay at index 4 if
    // cases are added or moved.
    cases[4].data["rows"][0]["userName"] = longName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devhost::Json reply{{"code", "1"}};
        // For the case without data the key is left out of the reply altogether, not sent as null.
        if (!c.data.is_null()) reply["data"] = c.data;
        // The rule holds for one call, which open() uses up, so nothing needs clearing before the
        // next case.
        fault({{"reply", reply}});
        auto vc = open();
        EXPECT_EQ(vc->rows().size(), c.rows);
        EXPECT_EQ(summary(vc), c.count);
        EXPECT_EQ(vc->listView()->moneyLabel()->text(), c.total);
        // Each of these replies has fewer than ten rows, so it counts as a short last page and
        // ends the list in spite of its odd content.
        EXPECT_EQ(vc->footer()->state(), RefreshState::NoMoreData);
        // Counting starts at 1 to pass over the summary row.
        for (int64_t n = 1; n <= int64_t(c.rows); ++n) {
            auto cell = row(vc, n);
            ASSERT_TRUE(cell);
            EXPECT_LE(CGRectGetMaxX(cell->moneyLabel()->frame()), 375);
            // The name keeps its fixed width of 200, however long the text is.
            EXPECT_EQ(cell->nameLabel()->frame().size.width, 200);
        }
        if (c.rows == 3) {
            EXPECT_EQ(row(vc, 1)->moneyLabel()->text(), "0.00元");
            // "soon" is no number, so the time is read as 0, which is 08:00 on 1970-01-01 in the
            // +08:00 zone.
            EXPECT_EQ(row(vc, 1)->timeLabel()->text(), "1970-01-01 08:00");
            // This amount needs double precision: a 32-bit float has steps of 0.015625 at this
            // size, so it would hold 131072.015625 and show "131072.02".
            EXPECT_EQ(row(vc, 2)->moneyLabel()->text(), "131072.01元");
            // A number given as the name is shown as its text. The third entry, a bare string,
            // still makes a row, with an empty name.
            EXPECT_EQ(row(vc, 2)->nameLabel()->text(), "7");
            EXPECT_EQ(row(vc, 3)->nameLabel()->text(), "");
        }
        nav->popViewControllerAnimated(false);
        settle(1.5);
    }
}

// The row: the sender as given, the local receive time, two decimals.
TEST_F(KBRedRecordTest, ARowShowsTheSenderTheTimeAndTheAmount) {
    // The cell is built on its own, outside a table, so size and layout are set by hand and its
    // starting texts can be read before any filling.
    auto cell = alloc<KBRedRecordTableViewCell>();
    cell->initWithStyle(UITableViewCellStyle::Default, KBRedRecordTableViewCell::kIdentifier);
    cell->setFrame(CGRectMake(0, 0, 375, 60));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->nameLabel()->text(), "xxxx的红包");
    EXPECT_EQ(cell->moneyLabel()->text(), "恭喜发财");
    EXPECT_EQ(cell->nameLabel()->frame(), CGRectMake(10, 12, 200, 15));
    EXPECT_EQ(cell->timeLabel()->frame(), CGRectMake(10, 35, 200, 12));
    // Name and amount share the width without overlap: the name covers 10 to 210, the amount 210
    // to 365, which leaves a margin of 10 on the right.
    EXPECT_EQ(cell->moneyLabel()->frame(), CGRectMake(210, 12, 155, 15));
    EXPECT_EQ(cell->lineView()->frame(), CGRectMake(74, 59, 301, 1));
    // receiveTime is in seconds. 1609430400 is midnight of 2021-01-01 in +08:00, and half a second
    // less must still show 23:59 of the day before, so the time is cut and not rounded. The amount
    // "12.5", given as text, is read as a number.
    struct Case {
        JsonValue row;
        const char *name, *time, *money;
    } cases[] = {
        {{{"userName", "Eve"}, {"amount", 0.1}, {"receiveTime", 0}},
         "Eve",
         "1970-01-01 08:00",
         "0.10元"},
        {{{"userName", "欧阳娜娜"}, {"amount", 88}, {"receiveTime", 1609430399.5}},
         "欧阳娜娜",
         "2020-12-31 23:59",
         "88.00元"},
        {{{"amount", "12.5"}, {"receiveTime", 1609430400}}, "", "2021-01-01 00:00", "12.50元"},
        {{{"amount", 131072.01}}, "", "1970-01-01 08:00", "131072.01元"},
        {{{"userName", "Bob"}, {"amount", 8.8}}, "Bob", "1970-01-01 08:00", "8.80元"},
        {JsonValue::object(), "", "1970-01-01 08:00", "0.00元"},
    };
    // The same cell is filled again and again, as a table does with reused cells. A row without a
    // name must therefore clear the old one: the third case follows "欧阳娜娜" and expects "".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.dump());
        // The row goes through the parsing of a whole page, so the defaults for missing fields are
        // tested together with the cell.
        JsonValue data{{"rows", JsonValue::array({c.row})}};
        auto model = KBQueryFrontReceiveRedEnvelopeByUseridDataModel::from(data);
        ASSERT_EQ(model.rows.size(), 1u);
        cell->fillWithRModel(model.rows[0]);
        EXPECT_EQ(cell->nameLabel()->text(), c.name);
        EXPECT_EQ(cell->timeLabel()->text(), c.time);
        EXPECT_EQ(cell->moneyLabel()->text(), c.money);
    }
}

// The received list's header and summary row: the user, his escaped id in
// the avatar's address, his initials, and the centred line on the light
// background, also when it is empty.
TEST_F(KBRedRecordTest, TheHeaderShowsTheUserAndTheGivenTotal) {
    // The id "1&type=x#y" has to be escaped: a bare & would start a second type parameter, and #
    // would cut off the rest of the address. The initials fit a count of two UTF-16 units: "Bo",
    // "欧阳", but one emoji, which takes up both units.
    struct Case {
        const char *id, *name, *owner, *initials;
    } cases[] = {
        {"10000002", "Bob", "10000002", "Bo"},
        {"1&type=x#y", "欧阳娜娜", "1%26type%3Dx%23y", "欧阳"},
        {"10000003", "😀😁x", "10000003", "😀"},
        {"10000004", "", "10000004", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The user is changed before the header is built, since the header takes the name and id
        // from the signed-in user.
        signInAs(c.id, c.name);
        auto head = alloc<KBRedHeadListView>();
        head->initWithFrame(CGRectMake(0, 0, 375, KBRedHeadListView::kHeight));
        head->updatUItopImage();
        EXPECT_EQ(head->topImageView()->superview(), nullptr);
        EXPECT_EQ(head->topImageView()->image(), nullptr);
        head->updatUItopTopText("12.50元");
        EXPECT_EQ(head->nameLabel()->text(), "我共收到");
        EXPECT_EQ(head->moneyLabel()->text(), "12.50元");
        EXPECT_EQ(head->nameImageLabel()->text(), c.initials);
        auto url = kits::imageURL(*head->stateImageView());
        // The address is read through a pointer on the next line, so a missing one has to end the
        // test here.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), AppConfig::shared()->apiHost() +
                                             "/api/file/v2/get?owner=" + c.owner +
                                             "&type=user_avatar");
    }
    auto cell = alloc<KBRedHeadTableViewCell>();
    cell->initWithStyle(UITableViewCellStyle::Default, KBRedHeadTableViewCell::kIdentifier);
    cell->setFrame(CGRectMake(0, 0, 375, 41));
    // Empty text is the state after a failed first page, and the row must already have its
    // alignment and background then.
    cell->fillRecordText("");
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->kbtextLabel()->text(), "");
    EXPECT_EQ(cell->kbtextLabel()->textAlignment(), NSTextAlignment::Center);
    EXPECT_EQ(cell->contentView()->backgroundColor(), ColorWithHexString("#F8F9FB"));
    // The label is centred both ways in 375 × 41: 20 + 335 + 20 across and 13 + 15 + 13 down.
    EXPECT_EQ(cell->kbtextLabel()->frame(), CGRectMake(20, 13, 335, 15));
}

// The window's two ends on the device's calendar (+08:00 in the harness).
TEST(KBRedRecordWindow, SevenDaysEndingToday) {
    // This test has no fixture, so it makes its own harness, which has to live as long as the
    // dates are worked out, because it supplies the +08:00 zone.
    platform::testing::Harness harness;
    // The start is today's date minus seven, so both ends together span eight dates. The years
    // must be calendar years: 2024-12-30 lies in week 1 of 2025, and a week-based year would give
    // 2025-12-30. From 2020-03-01 seven days back is 02-23, since that February has 29 days.
    struct Case {
        double now;
        const char *start, *end;
    } cases[] = {
        {1609390800, "2020-12-24", "2020-12-31"},  // 2020-12-31 13:00
        {1609430399, "2020-12-24", "2020-12-31"},  // 2020-12-31 23:59:59
        {1609430400, "2020-12-25", "2021-01-01"},  // 2021-01-01 00:00
        {1609603200, "2020-12-27", "2021-01-03"},  // 2021-01-03 00:00
        {1735516800, "2024-12-23", "2024-12-30"},  // a Monday of the next year's week 1
        {1614528000, "2021-02-22", "2021-03-01"},  // 2021-03-01 00:00
        {1582992000, "2020-02-23", "2020-03-01"},  // a leap year
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KBRedRecordViewController::SevenDaysAgodate(NSDate{c.now}), c.start) << c.now;
        EXPECT_EQ(KBRedRecordViewController::gurrentdate(NSDate{c.now}), c.end) << c.now;
    }
}

// "红包记录" on a receivers list pushes a new received list on each press.
TEST_F(KBRedRecordTest, EachPressOfTheRecordButtonPushesANewList) {
    // The packet opened here, recordId(1), is a private one from Alice to Bob, so the mode is set
    // to match before the receivers list loads.
    KBChatUtManage::shared()->setChatMode(1);
    auto message = alloc<KBChatBaseMessage>();
    message->owner = 3;
    message->nickname = "Alice";
    message->msg = JsonValue{{"id", recordId(1)}, {"remark", "红包"}}.dump();
    auto list = alloc<KBRedListViewController>();
    list->init();
    list->setModel(message->getContextModel());
    list->setMessage(message);
    nav->pushViewController(list, false);
    settle(1.0);
    // The receivers list has to finish loading first, so that the presses below meet a settled
    // screen.
    ASSERT_TRUE(platform::testing::waitFor([&] { return !list->loading(); }, 10));
    settle(0.1);

    // Holding on to both controllers matters for the comparison at the end: if the first were
    // freed, the second could be given the same address and look like the same object.
    std::vector<Ref<KBRedRecordViewController>> pushed;
    for (int press = 0; press < 2; ++press) {
        // The button is looked up again for each press, since the list has been covered and shown
        // again in between.
        auto button = shown("红包记录");
        ASSERT_TRUE(button) << "press " << press;
        finger.tap(centerOf(button));
        settle(1.0);
        // The cast gives null when the press opened nothing or some other screen, and the next
        // line ends the test then.
        auto top = std::dynamic_pointer_cast<KBRedRecordViewController>(nav->topViewController());
        ASSERT_TRUE(top) << "press " << press;
        ASSERT_TRUE(platform::testing::waitFor([&] { return !top->loading(); }, 10));
        EXPECT_EQ(summary(top), "最近7天佐维收到3个红包");
        pushed.push_back(top);
        // Back to the receivers list with the bar's back button.
        top->defaultNaviBarLeftBtnPressed();
        settle(1.0);
        EXPECT_EQ(nav->topViewController(), list);
    }
    EXPECT_NE(pushed[0], pushed[1]);
    // Each new list loads its own first page. The request of the receivers list goes to another
    // path and is not counted.
    EXPECT_EQ(asked().size(), 2u);
}

// On a notched screen the bar sits 24 down, the table ends above the home
// indicator, and the header keeps its light top.
TEST_F(KBRedRecordTest, TheTallScreen) {
    // The size is set before the new window is made. SetUp has already built a window for the
    // smaller screen, so window and nav are both replaced, and open() pushes onto the new stack.
    platform::testing::setScreen(platform::Screen375x812);
    window = makeWindow();
    nav = navigation(controller("root"));
    kits::installSwipeBack(nav);
    window->setRootViewController(nav);
    settle();
    auto vc = open();
    // The bar's top is the screen's top inset less 20, here 44 - 20 = 24.
    EXPECT_EQ(vc->normalNavBarView()->frame(), CGRectMake(0, 24, 375, 64));
    // The table starts at the very top, under the bar, and stops 34 points above the lower edge,
    // at 778.
    EXPECT_EQ(vc->tableView()->frame(), CGRectMake(0, 0, 375, 812 - 34));
    EXPECT_EQ(vc->rows().size(), 3u);
    EXPECT_TRUE(snapshot("red-record-rows-812.png"));
}

// The host still holds the packet of eight days ago, so the empty list comes from the window and
// not from a lack of data.
class KBRedRecordEmpty : public KBRedRecordTest {
    devhost::Json seed() const override { return recordSeed(0); }
};

TEST_F(KBRedRecordEmpty, NothingReceivedShowsZeroAndTheEndOfTheList) {
    auto vc = open();
    // A good reply with nothing in it shows a count and a total of zero, unlike a failed one,
    // which leaves the summary empty and the placeholder texts in the header.
    EXPECT_EQ(summary(vc), "最近7天佐维收到0个红包");
    EXPECT_EQ(summaryRow(vc)->contentView()->backgroundColor(), ColorWithHexString("#F8F9FB"));
    EXPECT_EQ(vc->listView()->moneyLabel()->text(), "0.00元");
    // The footer shows its closing text even with no packets, because an empty page is a short
    // page.
    EXPECT_TRUE(shown("没有更多了"));
    EXPECT_TRUE(snapshot("red-record-empty.png"));
}

}  // namespace
}  // namespace received_list_test
