// "中奖记录" over a real window at 375 × 667 against the local service host:
// paging by tens until a short page, refusals and lost replies that keep the
// rows and ask the same page again, the result words, and a picture.
#include "Automation/Query.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "app/Base/ZVNavigationStyle.h"
#include "app/Base/ZVOpeners.h"
#include "devhost/Server.h"
#include "modules/plans/Screens/KBPlanRecordViewController.h"
#include "modules/plans/Screens/KBPlanTableViewCell.h"
#include "modules/plans/Screens/ZVPlansScreens.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {

// The rows differ in two fields: isPrize runs 0, 1, 2 and over again, and the issue falls by one
// per row. Row 1 thus has the issue 20261217059 and the prize value 1, which the row test counts
// on.
devhost::Json rows(int n) {
    devhost::Json out = devhost::Json::array();
    for (int i = 0; i < n; ++i)
        out.push_back(devhost::Json{{"isPrize", std::to_string(i % 3)},
                                    {"predictionResult", "1 3 5"},
                                    {"lotteryCode", "CQSSC"},
                                    {"issue", std::to_string(20261217060 - i)},
                                    {"gameName", "重庆时时彩"},
                                    {"openNumber", "1 2 3 4 5"}});
    return out;
}

// Plans of 23 and of 20 rows in Alice's group.
devhost::Json planSeed() {
    devhost::Json seed = devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [{"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice"}],
    "groups": [{"group_id": "2000000001", "members": [{"user_id": "10000001", "role": "1"}]}],
    "plans": [
      {"playId": "P23", "group_id": "2000000001", "body": {"betPlay": [], "playHistory": []}},
      {"playId": "P20", "group_id": "2000000001", "body": {"betPlay": [], "playHistory": []}}
    ]
  })");
    // The rows paged by the screen go into the plan's history, beside the body whose playHistory
    // stays empty. With 23 rows the third page is short; with 20 the second is full and the third
    // empty.
    seed["plans"][0]["history"] = rows(23);
    seed["plans"][1]["history"] = rows(20);
    return seed;
}

// Runs the screen inside a navigation controller against a host of its own. The tests watch both
// sides: the rows the controller holds, and the host's request log, which shows what page was
// really asked for.
class KBPlanRecordTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
        devhost::ServerOptions options;
        options.seed = planSeed();
        options.controls = true;
        std::string error;
        // The host has to be running before its address can go into the environment, since the
        // port is known only then.
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        ::setenv(AppConfig::kHostEnvironmentKey,
                 ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
        std::string token;
        server_->withState(
            [&](devhost::State& st) { token = st.createSession("10000001", std::nullopt).token; });
        RXLogonSingleton::shared()->setToken(token);
        screen = controller("chat");
        nav = navigation(screen);
        // The app's bar is opaque, so a pushed screen's view starts below
        // it; a see-through bar would lay the first row under the bar.
        zv::styleNavigationBar(nav);
        show(nav);
        // Fills the opener slot that open() calls, so it must run before any test opens the
        // screen.
        ZVPlansScreens::install();
    }
    void TearDown() override {
        // The openers are shared and outlive the test, so the slot is emptied again.
        ZVOpeners::shared().KBPlanRecordViewController.make.set(nullptr);
        // The server is null when its start failed in SetUp, after which TearDown still runs.
        if (server_) server_->stop();
        ::unsetenv(AppConfig::kHostEnvironmentKey);
        vctest::ControllersTest::TearDown();
    }

    // Opened as the chat opens it, through its slot.
    Ref<KBPlanRecordViewController> open(const std::string& playId) {
        // The slot hands back a more general type, so the cast also checks that it made this very
        // screen.
        auto vc = std::dynamic_pointer_cast<KBPlanRecordViewController>(
            ZVOpeners::shared().KBPlanRecordViewController.make(playId));
        EXPECT_TRUE(vc);
        nav->pushViewController(vc, false);
        settle(0.1);
        return vc;
    }

    // Lists the page numbers asked for, in the order the host logged them. Other requests are
    // passed over by the start of their target.
    std::vector<std::string> pagesAsked() {
        std::vector<std::string> out;
        server_->withState([&](devhost::State& st) {
            for (const auto& e : st.requests)
                if (e.target.rfind("/api/v1/chat/getPushPlayListFront", 0) == 0) {
                    const auto at = e.target.find("pageNum=");
                    // Skips the eight characters of "pageNum=" and reads up to the next "&", so
                    // "pageNum=2&" gives "2". When no "&" follows, the length comes out huge and
                    // substr stops at the end of the text.
                    out.push_back(e.target.substr(at + 8, e.target.find('&', at) - at - 8));
                }
        });
        return out;
    }

    // `count` -1: until cleared (a dropped connection is tried again once by
    // the transport, so a drop must hold for both tries).
    void fault(const devhost::Json& action, int count = 1) {
        // The rule is added after those already there and touches the list request alone, so the
        // rest of the host answers as usual.
        server_->withState([&](devhost::State& st) {
            devhost::FaultRule r;
            r.remaining = count;
            r.path = "/api/v1/chat/getPushPlayListFront";
            r.action = action;
            st.faults.push_back(r);
        });
    }

    // Returns at once if the count is already right. It therefore cannot show that a page which
    // adds no rows has arrived; such callers wait for the request first.
    bool waitRows(const Ref<KBPlanRecordViewController>& vc, size_t n) {
        const bool ok = platform::testing::waitFor([&] { return vc->dfArry().size() == n; }, 10);
        settle(0.1);
        return ok;
    }
    // The host logs a request before the screen has handled its reply, and the longer pause leaves
    // time for that.
    bool waitAsked(size_t n) {
        const bool ok = platform::testing::waitFor([&] { return pagesAsked().size() == n; }, 10);
        settle(0.2);
        return ok;
    }
    static Ref<UIView> shown(const std::string& text) {
        automation::Query q;
        q.text = text;
        return automation::find(q);
    }

    std::unique_ptr<devhost::Server> server_;
    Ref<UIViewController> screen;
    Ref<UINavigationController> nav;
};

// A full page cannot tell that the list has ended. P20 therefore asks for a third page, gets
// nothing and stays at 20 rows, while P23 ends with the three rows of its last page. An unknown
// plan ends on an empty first page.
TEST_F(KBPlanRecordTest, PagesByTensUntilAShortPage) {
    struct Case {
        const char* playId;
        std::vector<size_t> totals;  // rows after each page
        std::vector<std::string> asked;
    } cases[] = {
        {"P23", {10, 20, 23}, {"1", "2", "3"}},
        {"P20", {10, 20, 20}, {"1", "2", "3"}},
        {"nope", {0}, {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playId);
        // The log grows for as long as the host lives, so each case starts it afresh to count from
        // its own first page.
        server_->withState([](devhost::State& st) { st.requests.clear(); });
        auto vc = open(c.playId);
        EXPECT_EQ(vc->title(), "中奖记录");
        for (size_t i = 0; i < c.totals.size(); ++i) {
            // Opening the screen has already asked for the first page.
            if (i > 0) vc->loadMoreData();
            ASSERT_TRUE(waitAsked(i + 1));
            ASSERT_TRUE(waitRows(vc, c.totals[i]));
            EXPECT_FALSE(vc->footer()->isHidden());
        }
        EXPECT_EQ(pagesAsked(), c.asked);
        EXPECT_EQ(vc->footer()->state(), RefreshState::NoMoreData);
        EXPECT_EQ(vc->footer()->stateLabel()->text(), "没有更多了");
        nav->popViewControllerAnimated(false);
        settle(0.1);
    }
}

// Goes through a refused first page, a refused second page and a dropped connection. The page
// number may move on only after a page has come in, or rows would be skipped for good.
TEST_F(KBPlanRecordTest, FailedPagesKeepTheRowsAndAskTheSamePageAgain) {
    // A refused first page: its message, no rows, no footer.
    fault({{"reply", {{"code", "0"}, {"msg", "计划不存在"}, {"data", devhost::Json::object()}}}});
    auto first = open("P23");
    ASSERT_TRUE(waitAsked(1));
    EXPECT_TRUE(shown("计划不存在"));
    EXPECT_TRUE(first->dfArry().empty());
    EXPECT_TRUE(first->footer()->isHidden());
    nav->popViewControllerAnimated(false);
    settle(1.2);
    // Clears the refused opening from the log, so that index 0 below is the first page of the new
    // screen.
    server_->withState([](devhost::State& st) { st.requests.clear(); });

    auto vc = open("P23");
    ASSERT_TRUE(waitRows(vc, 10));
    fault({{"reply", {{"code", "0"}, {"msg", "稍后再试"}, {"data", devhost::Json::object()}}}});
    vc->loadMoreData();
    ASSERT_TRUE(waitAsked(2));
    EXPECT_TRUE(shown("稍后再试"));
    EXPECT_EQ(vc->dfArry().size(), 10u);
    settle(1.2);
    fault({{"drop", "before_reply"}}, -1);
    vc->loadMoreData();
    // Waits for the message and not for a number of requests, because the transport tries a
    // dropped one again by itself.
    EXPECT_TRUE(
        platform::testing::waitFor([&] { return shown("网络异常，请稍后重试") != nullptr; }, 10));
    EXPECT_EQ(vc->dfArry().size(), 10u);
    server_->withState([](devhost::State& st) { st.faults.clear(); });
    // Counted after the drop, so the check does not depend on how many tries the transport made.
    const size_t before = pagesAsked().size();
    vc->loadMoreData();
    ASSERT_TRUE(waitRows(vc, 20));
    const auto asked = pagesAsked();
    ASSERT_EQ(asked.size(), before + 1);
    // Everything after the first request asked for page 2: the refused one, the dropped tries and
    // the one that brought the rows.
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i], "2") << i;
}

TEST_F(KBPlanRecordTest, RowShowsItsFourTexts) {
    struct Case {
        std::optional<std::string> isPrize;
        const char* word;
    } cases[] = {{"1", "中"}, {"0", "不中"},          {"2", "等待"},
                 {"3", ""},   {std::nullopt, "不中"}, {"x", "不中"}};
    // An absent value and one that is no number get the word for 0; a number without a word, such
    // as 3, gives empty text.
    for (const Case& c : cases) EXPECT_EQ(KBPlanTableViewCell::isPrizeStr(c.isPrize), c.word);

    auto vc = open("P23");
    ASSERT_TRUE(waitRows(vc, 10));
    // Row 1 is used because its prize value is 1; row 0 would have the issue ending in 060 and the
    // word for 0.
    auto cell = std::dynamic_pointer_cast<KBPlanTableViewCell>(
        vc->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->attributedText()->string(), "[重庆时时彩]20261217059期");
    EXPECT_EQ(cell->openLabel()->text(), "开奖内容 1 2 3 4 5");
    EXPECT_EQ(cell->predictionLabel()->text(), "预测内容 1 3 5");
    EXPECT_EQ(cell->prizeLabel()->text(), "中");
    window->layoutIfNeeded();
    // The first row starts right below the 64-point bar.
    auto first = vc->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->convertRectToView(first->bounds(), window).origin.y, 64.0);
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("plans_records.png")));
}

// The list ends on the screen: the view is sized under the bar only after
// loading, and a table left at the loading size hid its last row and the
// "no more" footer below the window's edge.
TEST_F(KBPlanRecordTest, TheListEndsAboveTheWindowsBottomEdge) {
    auto vc = open("P23");
    for (size_t total : {10u, 20u, 23u}) {
        // Ten rows come from opening the screen; only the later totals need another page.
        if (total > 10) vc->loadMoreData();
        ASSERT_TRUE(waitRows(vc, total));
    }
    // The frames below are read only after layout, since the view gets its final size under the
    // bar there.
    window->layoutIfNeeded();
    const CGRect table = vc->tableView()->convertRectToView(vc->tableView()->bounds(), window);
    EXPECT_LE(table.origin.y + table.size.height, window->bounds().size.height);
    // Pins the table's bottom exactly, at the view's own bottom less the safe area. The check
    // above alone would also pass for a table that is too short.
    EXPECT_DOUBLE_EQ(table.origin.y + table.size.height,
                     vc->view()->convertRectToView(vc->view()->bounds(), window).origin.y +
                         vc->view()->bounds().size.height -
                         RXUIManage::sharedManager()->safeAreaInset().bottom);
}

}  // namespace
