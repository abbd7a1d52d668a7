// The group information screen in a real window on the virtual clock
// against the local service host, signed in as Dave: the rows and the
// bottom button by role, the switches turned back on a refusal, and the
// leave and dismiss boxes that send nothing when cancelled.
#include <algorithm>
#include <any>

#include "UIKit/UILabel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/groups/Screens/ZVGroupMaterialVc.h"
#include "modules/groups/Screens/ZVGroupNikNameVc.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "tests/modules/me/MeFixture.h"

namespace groupsinfoscreen {
namespace {

constexpr const char* kDave = "10000004";
constexpr const char* kHike = "2000000002";
constexpr const char* kBooks = "2000000003";
constexpr const char* kFlags = "/api/srvc/v1/accountGroupUpdate";
constexpr const char* kLeave = "/api/srvc/v1/groupLeave";

// Dave owns "周末徒步" (Eve admin); he is an ordinary member of "读书会",
// which allows no sharing.
devhost::Json infoSeed() {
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
       "flags": {"is_allow_share": "0", "is_allow_add": "0"},
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "3"}]}
    ]
  })");
}

class GroupChatInfoTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(infoSeed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string(kDave);
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow();
        ZVGroupsScreens::install();
    }
    bool until(const std::function<bool()>& pred) {
        return waitUntil([&] {
            settle(0.05);
            return pred();
        });
    }
    Ref<ZVGroupMaterialVc> open(const std::string& groupId) {
        // Through the opener the chat screen uses.
        ZVOpeners::shared().ZVGroupMaterialVc.pushFromVC(nav->topViewController(), groupId, 1,
                                                         [] {});
        settle();
        auto vc = std::dynamic_pointer_cast<ZVGroupMaterialVc>(nav->topViewController());
        if (vc) until([&] { return vc->bottomLabel() != nullptr; });
        return vc;
    }
};

TEST_F(GroupChatInfoTest, RowsAndTheBottomButtonFollowTheViewersRole) {
    struct Case {
        const char* group;
        bool manager;
        const char* bottom;
        bool shareRow;
    } cases[] = {
        {kHike, true, "解散", true},
        {kBooks, false, "退出", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        auto vc = open(c.group);
        ASSERT_TRUE(vc);
        EXPECT_EQ(vc->manager(), c.manager);
        EXPECT_EQ(vc->bottomLabel()->text(), c.bottom);
        EXPECT_TRUE(shows("聊天信息"));
        EXPECT_TRUE(shows("群二维码"));
        EXPECT_EQ(shows("群管理"), c.manager);
        // The section keeps its five rows; hidden ones are 0 high.
        EXPECT_EQ(vc->numberOfRowsInSection(*vc->myTableView(), 0), 5);
        EXPECT_EQ(vc->heightForRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 0)),
                  c.shareRow ? 43 : 0);
        EXPECT_EQ(vc->grid().ordered.size(), 2u);
        screenshot(std::string("group_info_") + c.group + ".png");
        nav->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(GroupChatInfoTest, ARefusedSwitchTurnsBackAndACancelledLeaveSendsNothing) {
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    fault(kFlags, {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    vc->switchChanged(1, "1");
    EXPECT_EQ(vc->mute(), "1");
    ASSERT_TRUE(until([&] { return shows("noPermission"); }));
    EXPECT_EQ(vc->mute(), "0");
    settle(2.5);

    vc->switchChanged(2, "1");
    ASSERT_TRUE(until([&] { return hostLog(kFlags).size() == 2; }));
    settle(0.5);
    EXPECT_EQ(vc->top(), "1");
    EXPECT_EQ(vc->mute(), "0");

    clearLog();
    vc->bottomTapped();
    ASSERT_TRUE(until([&] { return shows("是否解散该佐维?"); }));
    EXPECT_TRUE(tapText("取消"));
    settle(0.5);
    EXPECT_TRUE(hostLog(kLeave).empty());
    EXPECT_EQ(nav->topViewController(), vc);
}

TEST_F(GroupChatInfoTest, AMemberLeavesAndTheScreenPopsToTheRoot) {
    auto vc = open(kBooks);
    ASSERT_TRUE(vc);
    vc->bottomTapped();
    ASSERT_TRUE(until([&] { return shows("退出后不会再接收此群的消息"); }));
    EXPECT_TRUE(tapText("确认"));
    ASSERT_TRUE(until([&] { return nav->topViewController() != vc; }));
    EXPECT_EQ(hostLog(kLeave).size(), 1u);
    bool member = true;
    server_->withState([&](devhost::State& s) {
        auto m = s.member(kBooks, kDave);
        member = m && !m->left;
    });
    EXPECT_FALSE(member);
}

TEST_F(GroupChatInfoTest, TilesOpenThePickerOrRefuseAsTheGroupAllows) {
    // The picker is a double: it records its mode and the members offered.
    std::vector<std::pair<int64_t, size_t>> opened;
    ZVOpeners::shared().ZVFriendDeleteVc.pushForGroup.set(
        [&](ZVOpeners::From, const std::any& params, int64_t mode, const std::string& groupId,
            const std::string& groupName, std::function<void(const std::any&)>) {
            auto members = std::any_cast<std::vector<Ref<ZVGroupItemsDatModel>>>(params);
            EXPECT_EQ(groupId, kHike);
            EXPECT_EQ(groupName, "周末徒步");
            opened.emplace_back(mode, members.size());
        });
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    vc->headerTapped(1, 0);  // invite: every member offered
    vc->headerTapped(2, 0);  // remove: ordinary members only (Eve is an admin)
    EXPECT_EQ(opened, (std::vector<std::pair<int64_t, size_t>>{{4, 2}, {5, 0}}));
    nav->popViewControllerAnimated(false);
    settle();

    // An ordinary member of a group that hides its members' details.
    auto books = open(kBooks);
    ASSERT_TRUE(books);
    books->headerTapped(0, 0);
    EXPECT_TRUE(until([&] { return shows("不允许查看群成员信息"); }));
}

TEST_F(GroupChatInfoTest, ClearingTheHistoryTellsARefusal) {
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    fault("/api/srvc/v1/msgListDel", {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    vc->clearHistory();
    ASSERT_TRUE(until([&] { return shows("确认清空聊天记录?"); }));
    EXPECT_TRUE(tapText("取消"));
    settle(0.5);
    EXPECT_TRUE(hostLog("/api/srvc/v1/msgListDel").empty());
    vc->clearHistory();
    ASSERT_TRUE(until([&] { return shows("确认清空聊天记录?"); }));
    EXPECT_TRUE(tapText("确认"));
    EXPECT_TRUE(until([&] { return shows("noPermission"); }));
}

TEST_F(GroupChatInfoTest, AGroupFetchWithoutAReplyStaysAndARefusalPops) {
    // Dropped: no box of the screen's own; it fetches again on its next
    // appearance.
    fault("/api/srvc/v1/groupGet", {{"drop", "before_reply"}});
    ZVOpeners::shared().ZVGroupMaterialVc.pushFromVC(nav->topViewController(), kHike, 1, [] {});
    settle(1);
    auto vc = std::dynamic_pointer_cast<ZVGroupMaterialVc>(nav->topViewController());
    ASSERT_TRUE(vc);
    EXPECT_FALSE(vc->myGroupMode());
    EXPECT_FALSE(shows("确认"));
    settle(2.5);
    vc->viewWillAppear(false);
    ASSERT_TRUE(until([&] { return vc->bottomLabel() != nullptr; }));
    EXPECT_TRUE(shows("周末徒步  佐群号: 600002"));

    // Refused: the box with the reason; its button closes the screen.
    fault("/api/srvc/v1/groupGet", {{"reply", {{"s", "-1"}, {"m", "noGroupMember"}}}});
    vc->viewWillAppear(false);
    ASSERT_TRUE(until([&] { return shows("noGroupMember"); }));
    EXPECT_TRUE(tapText("确认"));
    EXPECT_TRUE(until([&] { return nav->topViewController() != vc; }));
}

// A successful reply whose "d" is no group record maps to an empty record:
// it counts as a failed fetch, and the screen keeps the group it shows
// (name, number, members) instead of blanking them.
TEST_F(GroupChatInfoTest, AReplyWhoseDataIsNoGroupKeepsWhatTheScreenShows) {
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    ASSERT_TRUE(until([&] { return shows("周末徒步  佐群号: 600002"); }));
    const struct {
        const char* name;
        devhost::Json d;
    } cases[] = {
        {"a list", devhost::Json::array({1, 2, 3})},
        {"a text", "2000000002"},
        {"a number", 7},
        {"nothing", nullptr},
        {"an empty record", devhost::Json::object()},
        {"a person", {{"user_id", kDave}, {"user_name", "Dave"}}},
        {"a group without its id", {{"group_name", ""}, {"group_no", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = hostLog("/api/srvc/v1/groupGet").size();
        fault("/api/srvc/v1/groupGet", {{"reply", {{"s", "1"}, {"m", ""}, {"d", c.d}}}});
        vc->viewWillAppear(false);
        ASSERT_TRUE(until([&] { return hostLog("/api/srvc/v1/groupGet").size() > before; }));
        EXPECT_TRUE(until([&] { return shows("网络异常，请稍后重试"); }));
        ASSERT_TRUE(vc->myGroupMode());
        EXPECT_EQ(vc->myGroupMode()->group_id.value_or(""), kHike);
        EXPECT_EQ(vc->myGroupMode()->group_name.value_or(""), "周末徒步");
        EXPECT_TRUE(shows("周末徒步  佐群号: 600002"));
        EXPECT_EQ(vc->grid().ordered.size(), 2u);
        EXPECT_EQ(vc->bottomLabel()->text(), "解散");
        EXPECT_EQ(nav->topViewController(), vc) << "no refusal box closed the screen";
        settle(2.5);  // the toast goes
    }
    // The next good reply fills the screen as before.
    vc->viewWillAppear(false);
    settle(1);
    EXPECT_TRUE(shows("周末徒步  佐群号: 600002"));
    EXPECT_EQ(vc->myGroupMode()->group_id.value_or(""), kHike);
}

TEST_F(GroupChatInfoTest, TheAliasIsSentOnceAndShowsOnTheRow) {
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 1));
    settle();
    auto alias = std::dynamic_pointer_cast<ZVGroupNikNameVc>(nav->topViewController());
    ASSERT_TRUE(alias);
    auto& field = *alias->textFileld();
    EXPECT_EQ(field.text(), "Dave");  // no alias yet: the user name
    screenshot("group_alias.png");

    // A typed space is refused; an empty alias is not sent.
    EXPECT_EQ(alias->shouldChangeCharactersInRange(field, NSRange{4, 0}, " "), false);
    alias->tapActions();
    alias->actiongClicked();
    EXPECT_TRUE(until([&] { return shows("编辑的数据不能为空"); }));
    settle(2.5);

    // Two quick taps send one request; the screen closes and the row shows
    // the new alias.
    field.setText("领队");
    alias->actiongClicked();
    alias->actiongClicked();
    ASSERT_TRUE(until([&] { return nav->topViewController() == vc; }));
    EXPECT_EQ(hostLog("/api/srvc/v1/groupMemberAliasUpdate").size(), 1u);
    settle();
    EXPECT_TRUE(shows("领队"));
    std::string stored;
    server_->withState([&](devhost::State& st) {
        if (auto m = st.member(kHike, kDave)) stored = m->member_alias;
    });
    EXPECT_EQ(stored, "领队");
}

// Replies that come after the user moved on: the alias editor closes only
// while it is the top screen, never the screen pushed over it. The
// information screen going away writes no copy of the group list over the
// one saved meanwhile.
TEST_F(GroupChatInfoTest, ALateReplyClosesNoOtherScreenAndLeavingSavesNoList) {
    auto listOf = [](std::vector<std::pair<const char*, const char*>> groups) {
        auto list = alloc<ZVGroupListArarryModel>();
        for (const auto& [id, name] : groups) {
            auto g = alloc<ZVGroupListModel>();
            g->group_id = std::string(id);
            g->group_name = std::string(name);
            g->status = "1";
            g->is_mute = "0";
            g->is_top = "0";
            list->dataAr.push_back(g);
        }
        return list;
    };
    listOf({{kHike, "周末徒步"}})->saveData();
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 1));
    settle();
    auto alias = std::dynamic_pointer_cast<ZVGroupNikNameVc>(nav->topViewController());
    ASSERT_TRUE(alias);
    alias->textFileld()->setText("领队");
    alias->actiongClicked();
    // Another screen goes on top before the reply is handled.
    auto other = alloc<UIViewController>();
    other->init();
    nav->pushViewController(other, false);
    ASSERT_TRUE(until([&] { return hostLog("/api/srvc/v1/groupMemberAliasUpdate").size() == 1; }));
    settle(1);
    EXPECT_EQ(nav->topViewController(), other);
    const auto stack = nav->viewControllers();
    EXPECT_NE(std::find(stack.begin(), stack.end(), alias), stack.end())
        << "the editor stays under the screen on top";
    nav->popToViewController(vc, false);
    settle();

    // A re-sync saves a newer list while the screen shows; leaving keeps it.
    listOf({{kHike, "周末登山"}, {kBooks, "读书会"}})->saveData();
    nav->popViewControllerAnimated(false);
    settle();
    auto cached = ZVGroupListArarryModel::getData();
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->dataAr.size(), 2u);
    EXPECT_EQ(cached->dataAr[0]->group_name.value_or(""), "周末登山");
}

}  // namespace
}  // namespace groupsinfoscreen
