// The groups tab in a real window on the virtual clock against the local
// service host, signed in as Dave: the list and its count line, the notice
// badges and their recount under bursts of group events, and leaving a
// group by swiping its row.
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVNavigationStyle.h"
#include "modules/groups/Screens/ZVGroupRootVc.h"
#include "tests/modules/me/MeFixture.h"

namespace groupstest {
namespace {

constexpr const char* kDave = "10000004";
constexpr const char* kHike = "2000000002";
constexpr const char* kBooks = "2000000003";
constexpr const char* kNotiGet = "/api/srvc/v1/groupNotiGet";
constexpr const char* kLeave = "/api/srvc/v1/groupLeave";

// Dave owns "周末徒步" and belongs to "读书会"; two notices wait for him.
devhost::Json tabSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"}
    ],
    "groups": [
      {"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
       "members": [{"user_id": "10000004", "role": "1"}, {"user_id": "10000005", "role": "2"}]},
      {"group_id": "2000000003", "group_no": "600003", "group_name": "读书会",
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "3"}]}
    ],
    "group_notices": [
      {"recipient": "10000004", "group_id": "2000000002", "type": "upgrade_admin"},
      {"recipient": "10000004", "group_id": "2000000003", "type": "delMember", "from": "10000005"}]
  })");
}

class GroupsTabTest : public metest::MeTest {
  protected:
    virtual const platform::ScreenPreset& screen() const { return platform::Screen375x667; }
    void SetUp() override {
        startHost(tabSeed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string(kDave);
        own->user_name = std::string("Dave");
        own->saveData();
    }
    void TearDown() override {
        if (window) drain(1);
        MeTest::TearDown();
    }
    void showTab() {
        startWindow(screen());
        root = alloc<ZVGroupRootVc>();
        root->init();
        auto groupsNav = alloc<UINavigationController>();
        groupsNav->initWithRootViewController(root);
        zv::styleNavigationBar(groupsNav);
        tabs = alloc<UITabBarController>();
        tabs->init();
        tabs->setViewControllers({groupsNav});
        window->setRootViewController(tabs);
        nav = groupsNav;
        settle();
    }
    bool until(const std::function<bool()>& pred) {
        return waitUntil([&] {
            settle(0.05);
            return pred();
        });
    }
    void drain(double seconds) {
        waitUntil(
            [&] {
                settle(0.05);
                return false;
            },
            seconds);
    }
    std::vector<std::string> cachedGroups() {
        std::vector<std::string> out;
        if (auto cached = ZVGroupListArarryModel::getData())
            for (const auto& g : cached->dataAr)
                if (g->status == "1") out.push_back(*g->group_id);
        return out;
    }
    std::optional<std::string> tabBadge() { return nav->tabBarItem()->badgeValue(); }

    Ref<ZVGroupRootVc> root;
    Ref<UITabBarController> tabs;
};

TEST_F(GroupsTabTest, ListsTheGroupsAndCountsTheUnopenedNotices) {
    showTab();
    ASSERT_TRUE(until([&] { return shows("2个佐群"); }));
    EXPECT_TRUE(shows("周末徒步"));
    EXPECT_TRUE(shows("读书会"));
    EXPECT_TRUE(shows("群通知"));
    ASSERT_TRUE(until([&] { return root->nuRead() == 2; }));
    EXPECT_EQ(tabBadge(), "2");
    EXPECT_EQ(cachedGroups(), (std::vector<std::string>{kHike, kBooks}));
    screenshot("groups_tab.png");

    // A burst of group events sends one more count, not one each, and the
    // count stays the number of unopened notices.
    const size_t before = hostLog(kNotiGet).size();
    for (int i = 0; i < 50; ++i)
        NSNotificationCenter::defaultCenter()->postNotificationName(kChangeGroup, nullptr);
    drain(1);
    const size_t sent = hostLog(kNotiGet).size() - before;
    EXPECT_GE(sent, 1u);
    EXPECT_LE(sent, 2u);
    EXPECT_EQ(root->nuRead(), 2);

    // Opening the notices zeroes the count; the badges clear when the tab
    // shows again.
    EXPECT_TRUE(tapText("群通知"));
    EXPECT_EQ(root->nuRead(), 0);
    root->viewWillAppear(false);
    EXPECT_FALSE(tabBadge());
}

TEST_F(GroupsTabTest, LeavingByTheSwipeSavesNothingBeforeTheServerAgrees) {
    showTab();
    ASSERT_TRUE(until([&] { return shows("2个佐群"); }));
    clearLog();

    // "取消": nothing is sent and the row stays.
    root->deleteMsgListWith(kBooks);
    ASSERT_TRUE(until([&] { return shows("退出或解散该群"); }));
    EXPECT_TRUE(tapText("取消"));
    drain(0.5);
    EXPECT_TRUE(hostLog(kLeave).empty());
    EXPECT_TRUE(shows("读书会"));

    // A refusal: the row comes back, the cache is untouched, the reason shows.
    fault(kLeave, {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    root->deleteMsgListWith(kBooks);
    ASSERT_TRUE(until([&] { return shows("退出或解散该群"); }));
    EXPECT_TRUE(tapText("确认"));
    ASSERT_TRUE(until([&] { return shows("noPermission"); }));
    EXPECT_EQ(hostLog(kLeave).size(), 1u);
    EXPECT_TRUE(shows("读书会"));
    EXPECT_EQ(cachedGroups(), (std::vector<std::string>{kHike, kBooks}));
    drain(2.5);

    // Accepted: the list synchronises and the group is gone.
    root->deleteMsgListWith(kBooks);
    ASSERT_TRUE(until([&] { return shows("退出或解散该群"); }));
    EXPECT_TRUE(tapText("确认"));
    ASSERT_TRUE(until([&] { return shows("1个佐群"); }));
    EXPECT_FALSE(shows("读书会"));
    EXPECT_EQ(cachedGroups(), std::vector<std::string>{kHike});
}

// The list fills the screen between the navigation bar and the tab bar,
// both taller from 812 points up.
class GroupsTabTallTest : public GroupsTabTest {
  protected:
    const platform::ScreenPreset& screen() const override { return platform::Screen375x812; }
};

TEST_F(GroupsTabTest, TheListFillsTheScreenBetweenTheBars) {
    showTab();
    EXPECT_EQ(root->mainView()->frame(), CGRectMake(0, 0, 375, 667 - 64 - 49));
}

TEST_F(GroupsTabTallTest, TheListFillsTheScreenBetweenTheBars) {
    showTab();
    EXPECT_EQ(root->mainView()->frame(), CGRectMake(0, 0, 375, 812 - 88 - 83));
    ASSERT_TRUE(until([&] { return shows("2个佐群"); }));
    screenshot("groups_tab_812.png");
}

}  // namespace
}  // namespace groupstest
