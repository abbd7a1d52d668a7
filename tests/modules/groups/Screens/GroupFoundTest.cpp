// The found-group screen in a real window on the virtual clock against the
// local service host, signed in as Dave: the lookup by id or by number,
// the footer by cached membership, an application sent once however often
// it is tapped, a guest entering without any request, and a failed lookup
// that can only go back.
#include <any>

#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/friends/Views/ZVFriendRowViews.h"
#include "modules/groups/Screens/ZVGroupChartDetailVc.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "tests/modules/me/MeFixture.h"

namespace groupsfound {
namespace {

constexpr const char* kHike = "2000000002";
constexpr const char* kBooks = "2000000003";
constexpr const char* kApply = "/api/srvc/v1/applyToGroup";
constexpr const char* kByNumber = "/api/srvc/v1/findGroupByNumber";
constexpr const char* kById = "/api/srvc/v1/groupGet";
constexpr const char* kNotFound = "该群可能设置了隐私设置或者与你归属不同运营商";

// Dave owns "周末徒步"; "读书会" is Eve's, checks applications and lets
// itself be found; it has an introduction, the hike group none.
devhost::Json foundSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"}
    ],
    "groups": [
      {"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
       "members": [{"user_id": "10000004", "role": "1"}]},
      {"group_id": "2000000003", "group_no": "600003", "group_name": "读书会",
       "group_info": "每月读一本书",
       "flags": {"is_manual_validate": "1", "is_allow_find": "1"},
       "members": [{"user_id": "10000005", "role": "1"}]}
    ]
  })");
}

class GroupFoundTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(foundSeed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string("10000004");
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow();
        ZVGroupsScreens::install();
    }
    void cacheGroup(const std::string& groupId, const std::string& status) {
        auto list = alloc<ZVGroupListArarryModel>();
        auto g = alloc<ZVGroupListModel>();
        g->group_id = groupId;
        g->status = status;
        list->dataAr.push_back(g);
        list->saveData();
    }
    bool until(const std::function<bool()>& pred) {
        return waitUntil([&] {
            settle(0.05);
            return pred();
        });
    }
    Ref<ZVGroupChartDetailVc> shown() {
        settle();
        return std::dynamic_pointer_cast<ZVGroupChartDetailVc>(nav->topViewController());
    }
};

TEST_F(GroupFoundTest, TheFooterFollowsTheCachedRecordAndItsStatus) {
    struct Case {
        const char* cachedId;
        const char* status;
        bool member;
    } cases[] = {
        {kHike, "1", true},
        {kHike, "0", false},  // left or dismissed: no longer a member
        {kBooks, "1", false},  // another group's record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cachedId) + "/" + c.status);
        cacheGroup(c.cachedId, c.status);
        ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVC(nav->topViewController(), kHike);
        auto vc = shown();
        ASSERT_TRUE(vc);
        ASSERT_TRUE(until([&] { return vc->bottomView() != nullptr; }));
        EXPECT_EQ(vc->member(), c.member);
        EXPECT_EQ(shows("发送消息"), c.member);
        EXPECT_EQ(shows("申请加入群"), !c.member);
        EXPECT_EQ(shows("以游客身份加入"), !c.member);
        // No introduction: the fixed text in a one-line row.
        EXPECT_TRUE(shows("暂时没有群介绍"));
        EXPECT_DOUBLE_EQ(vc->cellHight(), 40);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    EXPECT_EQ(hostLog(kById).size(), 3u);
    EXPECT_TRUE(hostLog(kByNumber).empty());
}

TEST_F(GroupFoundTest, ByNumberAnApplicationIsSentOnceAndAGuestSendsNothing) {
    ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVCWithGroupNo(nav->topViewController(),
                                                                   "600003");
    auto vc = shown();
    ASSERT_TRUE(vc);
    ASSERT_TRUE(until([&] { return vc->bottomView() != nullptr; }));
    EXPECT_EQ(hostLog(kByNumber).size(), 1u);
    EXPECT_TRUE(hostLog(kById).empty());
    EXPECT_EQ(vc->groupId, "");
    ASSERT_TRUE(vc->myGroupMode());
    EXPECT_EQ(vc->myGroupMode()->group_id.value_or(""), kBooks);
    EXPECT_TRUE(shows("每月读一本书"));

    // Two quick taps: one application, told once.
    vc->bottomView()->block()("0");
    vc->bottomView()->block()("0");
    EXPECT_TRUE(vc->applying());
    ASSERT_TRUE(until([&] { return shows("你的加群请求已发送成功，请等候群管理员验证"); }));
    EXPECT_EQ(hostLog(kApply).size(), 1u);
    EXPECT_TRUE(tapText("确认"));
    settle();
    EXPECT_EQ(nav->topViewController(), vc);

    // The guest: the group's chat, with no further request.
    clearLog();
    vc->bottomView()->block()("1");
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVChatVc>(nav->topViewController()));
    EXPECT_TRUE(hostLog(kApply).empty());
}

TEST_F(GroupFoundTest, ARefusedApplicationShowsTheReason) {
    cacheGroup(kHike, "0");  // a stale cache: the host still counts him in
    ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVC(nav->topViewController(), kHike);
    auto vc = shown();
    ASSERT_TRUE(vc);
    ASSERT_TRUE(until([&] { return vc->bottomView() != nullptr; }));
    vc->bottomView()->block()("0");
    ASSERT_TRUE(until([&] { return shows("alreadyMember"); }));
    EXPECT_FALSE(vc->applying());
    EXPECT_TRUE(tapText("确认"));
    settle();
    EXPECT_EQ(nav->topViewController(), vc);
}

TEST_F(GroupFoundTest, AFailedLookupCanOnlyGoBack) {
    struct Case {
        const char* number;
        bool drop;
    } cases[] = {{"999999", false}, {"600002", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.drop) fault(kByNumber, {{"drop", "before_reply"}});
        ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVCWithGroupNo(nav->topViewController(),
                                                                       c.number);
        auto vc = shown();
        ASSERT_TRUE(vc);
        ASSERT_TRUE(until([&] { return shows(kNotFound); }));
        EXPECT_FALSE(vc->bottomView());
        EXPECT_FALSE(vc->myTableView());
        EXPECT_TRUE(tapText("确认"));
        EXPECT_TRUE(until([&] { return nav->topViewController() != vc; }));
    }
}

}  // namespace
}  // namespace groupsfound
