// The group notices list ("群通知", the new-friends list opened in its
// group mode from the groups tab) against the local service host: the row's
// lines and badge by kind and state, the empty footer, and where a tap on
// each kind leads (the state is looked at before the kind).
#include "Foundation/NSDate.h"
#include "Testing/Harness.h"
#include "UIKit/UILabel.h"
#include "modules/friends/Screens/ZVAddNewFriendVc.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Views/ZVFriendRowViews.h"
#include "tests/modules/friends/FriendsFixture.h"
#include "ui/Labels/ZVListLabels.h"

namespace friendstest {
namespace {

constexpr const char* kNotices = "/api/srvc/v1/groupNotiGet";

devhost::Json party(const std::string& id, const std::string& name) {
    return {{"user_id", id}, {"user_name", name}};
}

Ref<ZVGroupNotiModel> notice(const std::string& kind, const std::string& state,
                             const JsonValue& from, const JsonValue& done) {
    auto n = alloc<ZVGroupNotiModel>();
    n->group_id = std::string("2000000002");
    n->group_name = std::string("周末徒步");
    n->type = kind;
    n->state = state;
    n->from = from;
    n->done = done;
    n->time = std::string("1700000000000");
    return n;
}

class GroupNoticesListTest : public FriendsTest {
  protected:
    Ref<ZVAddNewFriendVc> open() {
        startWindow();
        auto list = ZVAddNewFriendVc::pushFromVC(nav->topViewController(), 1);
        settle();
        return list;
    }
    // The row showing `second` as its second line.
    std::optional<NSIndexPath> rowWith(const Ref<ZVAddNewFriendVc>& list,
                                       const std::string& second) {
        for (size_t s = 0; s < list->groupAr().size(); ++s)
            for (size_t r = 0; r < list->groupAr()[s].size(); ++r)
                if (ZVNewFriendCell::noticeLines(*list->groupAr()[s][r]).first == second)
                    return NSIndexPath::indexPathForRow(int64_t(r), int64_t(s));
        return std::nullopt;
    }
};

TEST_F(GroupNoticesListTest, LinesAndBadgeFollowTheKindAndTheState) {
    const JsonValue eve = party("10000005", "Eve"), dave = party(kDave, "Dave");
    const JsonValue nobody = "";
    const struct {
        const char* name;
        Ref<ZVGroupNotiModel> n;
        const char* second;
        const char* third;
        const char* badge;
        bool look;
    } cases[] = {
        {"waiting for Dave", notice("applying", "0", eve, nobody), "“Eve” 申请加入群", "", "查看",
         true},
        {"Dave's own, waiting", notice("applying", "0", dave, nobody), "“你” 申请加入群", "",
         "申请中", false},
        {"handled by Dave", notice("applying", "1", eve, dave), "“Eve” 申请加入群",
         "处理人: “你”", "已同意", false},
        {"refused", notice("applying", "2", eve, party("10000006", "Frank")), "“Eve” 申请加入群",
         "处理人: “Frank”", "已拒绝", false},
        {"expired", notice("applying", "3", eve, nobody), "“Eve” 申请加入群", "", "已经过期",
         false},
        {"nobody applying", notice("applying", "0", JsonValue::object(), nobody), "“”申请加入群", "",
         "查看", true},
        {"dismissed", notice("group_disband", "1", nobody, nobody), "该群已被群主解散", "", "",
         false},
        {"promoted", notice("upgrade_admin", "1", dave, eve), "你已成为管理员", "", "", false},
        {"demoted", notice("downgrade_admin", "0", dave, eve), "你已被取消群管理员", "", "",
         false},
        {"removed", notice("delMember", "1", dave, eve), "“Eve”把“你”移出群", "", "", false},
        {"invited by a member", notice("memberInvited", "1", eve, dave), "成员邀请“Eve”加入群",
         "", "已同意", false},
        {"invited by an admin", notice("adminInvited", "9", eve, dave), "管理员邀请“Eve”加入群",
         "", "", false},
        {"unknown kind", notice("no_such_kind", "2", eve, dave), "", "", "已拒绝", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [second, third] = ZVNewFriendCell::noticeLines(*c.n);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(third, c.third);
        bool look = !c.look;
        EXPECT_EQ(ZVNewFriendCell::noticeBadge(*c.n, &look), c.badge);
        EXPECT_EQ(look, c.look);
    }
}

TEST_F(GroupNoticesListTest, EachKindOpensWhereItShould) {
    devhost::Json rows = devhost::Json::array();
    auto row = [&](const char* group, const char* name, const char* kind, const char* state,
                   devhost::Json from, devhost::Json done, int64_t time) {
        rows.push_back({{"group_id", group},
                        {"group_name", name},
                        {"type", kind},
                        {"state", state},
                        {"from", from},
                        {"done", done},
                        {"time", std::to_string(time)}});
    };
    const int64_t now = int64_t(NSDate::date().timeIntervalSince1970() * 1000);
    row("2000000002", "周末徒步", "applying", "0", party("10000005", "Eve"), "", now - 1000);
    row("2000000003", "读书会", "group_disband", "0", party(kDave, "Dave"), "", now - 2000);
    row("2000000004", "摄影群", "delMember", "1", party("10000006", "Frank"),
        party("10000005", "Eve"), now - 3000);
    fault(kNotices, {{"reply", {{"s", "1"}, {"m", ""}, {"t", "5"}, {"d", rows}}}});
    auto list = open();
    ASSERT_TRUE(list);
    ASSERT_TRUE(until([&] { return list->groupAr().size() == 3; }));
    EXPECT_TRUE(shows("群通知"));
    EXPECT_TRUE(shows("“Eve” 申请加入群"));
    EXPECT_TRUE(shows("查看"));
    auto& table = *list->myTableView();
    screenshot("group_notices.png");

    // A dissolved group says so and opens nothing.
    auto at = rowWith(list, "该群已被群主解散");
    ASSERT_TRUE(at);
    EXPECT_EQ(list->heightForRowAtIndexPath(table, *at), 63);
    list->didSelectRowAtIndexPath(table, *at);
    EXPECT_TRUE(until([&] { return shows("该群已解散"); }));
    EXPECT_EQ(top(), list);
    settle(2.5);

    // A waiting application by someone else opens it, without a state.
    at = rowWith(list, "“Eve” 申请加入群");
    ASSERT_TRUE(at);
    list->didSelectRowAtIndexPath(table, *at);
    settle();
    auto detail = std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->types(), 4u);
    nav->popViewControllerAnimated(false);
    settle();

    // A removal in state "1": the state wins, the application opens with
    // "已同意加入群聊".
    at = rowWith(list, "“Eve”把“Frank”移出群");
    ASSERT_TRUE(at);
    list->didSelectRowAtIndexPath(table, *at);
    settle();
    detail = std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->types(), 4u);
    EXPECT_TRUE(until([&] { return shows("已同意加入群聊"); }));
    nav->popViewControllerAnimated(false);
    settle();
    // Shown again, it fetched again and kept the three notices.
    EXPECT_GE(hostLog(kNotices).size(), 2u);
    EXPECT_TRUE(until([&] { return list->groupAr().size() == 3; }));
}

// On a phone whose zone is UTC (as on the machine a person runs the app on),
// today's notices are titled with the times the phone's clock showed when
// they came, and the records around midnight fall on the phone's day.
TEST_F(GroupNoticesListTest, TodaysSectionsShowThePhonesClockTimes) {
    platform::testing::setTimeZone("UTC");
    const int64_t now = int64_t(NSDate::date().timeIntervalSince1970());
    ASSERT_EQ(now, 1768442400);  // Thursday 2026-01-15 02:00:00 UTC
    const int64_t midnight = 1768435200;
    const struct {
        const char* group;
        int64_t seconds;
        const char* title;
    } cases[] = {
        {"2000000011", now, "02:00:00"},              // the phone's clock now
        {"2000000012", now - 3600 + 52, "01:00:52"},  // earlier today
        {"2000000013", midnight + 1, "00:00:01"},     // the first second of today
        {"2000000014", midnight, "周四"},             // midnight itself is not "today"
        {"2000000015", midnight - 1, "昨天"},         // the last second of yesterday
    };
    devhost::Json rows = devhost::Json::array();
    for (const auto& c : cases) {
        rows.push_back({{"group_id", c.group},
                        {"group_name", "周末徒步"},
                        {"type", "group_disband"},
                        {"state", "1"},
                        {"from", ""},
                        {"done", ""},
                        {"time", std::to_string(c.seconds * 1000)}});
    }
    fault(kNotices, {{"reply", {{"s", "1"}, {"m", ""}, {"t", "5"}, {"d", rows}}}});
    auto list = open();
    ASSERT_TRUE(list);
    ASSERT_TRUE(until([&] { return list->groupAr().size() == std::size(cases); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].title);
        ASSERT_LT(i, list->titleAr().size());
        EXPECT_EQ(list->titleAr()[i], cases[i].title);
        ASSERT_EQ(list->groupAr()[i].size(), 1u);
        EXPECT_EQ(list->groupAr()[i][0]->group_id, std::string(cases[i].group));
    }
    // The headers on screen carry the same titles.
    EXPECT_TRUE(shows("02:00:00"));
    EXPECT_TRUE(shows("01:00:52"));
    EXPECT_FALSE(shows("10:00:00"));
    screenshot("group_notices_today.png");
}

TEST_F(GroupNoticesListTest, NoNoticesShowTheFooterAndARefusalKeepsTheList) {
    fault(kNotices, {{"reply", {{"s", "1"}, {"m", ""}, {"t", "5"}, {"d", devhost::Json::array()}}}});
    auto list = open();
    ASSERT_TRUE(list);
    EXPECT_TRUE(until([&] { return shows("暂时没有群通知"); }));
    EXPECT_TRUE(list->groupAr().empty());

    fault(kNotices, {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    list->viewWillAppear(false);
    EXPECT_TRUE(until([&] { return shows("noPermission"); }));
    EXPECT_TRUE(shows("暂时没有群通知"));
}

}  // namespace
}  // namespace friendstest
