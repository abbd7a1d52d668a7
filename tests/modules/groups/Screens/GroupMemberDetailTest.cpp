// A member tapped in a group's member list opens that person's detail with
// the real friends screens against the local service host: a friend in the
// friend cache gets the friend detail and its profile call, anyone else
// (a stranger, or a friend the cache does not hold yet) gets the member
// detail, which asks the group for the member's profile and fills in.
#include <algorithm>
#include <any>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UILabel.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/friends/Screens/ZVFriendsInstall.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
#include "modules/groups/Screens/ZVGroupAllMemberVc.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "tests/modules/me/MeFixture.h"

namespace groupmemberdetail {
namespace {

constexpr const char* kPhoto = "2000000006";
constexpr const char* kClosed = "2000000003";
constexpr const char* kAlice = "10000001";
constexpr const char* kAnn = "10000021";
constexpr const char* kMemberGet = "/api/srvc/v1/groupMemberUserGet";
constexpr const char* kFriendGet = "/api/srvc/v1/friendUserGet";

devhost::Json seed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice", "user_sex": "2"},
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"},
      {"user_id": "10000021", "zv_id": "M000000021", "user_name": "Ann"},
      {"user_id": "10000031", "zv_id": "M000000031", "user_name": "Ivy", "user_area": "北京"}
    ],
    "friends": [{"a": "10000001", "b": "10000004"}],
    "groups": [
      {"group_id": "2000000006", "group_no": "600006", "group_name": "摄影外拍",
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "2"},
                   {"user_id": "10000001", "role": "3"}, {"user_id": "10000021", "role": "3"}],
       "applications": [{"user_id": "10000031", "state": "0", "age_ms": 60000}]},
      {"group_id": "2000000003", "group_no": "600003", "group_name": "读书会",
       "flags": {"is_allow_add": "0"},
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "3"},
                   {"user_id": "10000021", "role": "3"}]}
    ]
  })");
}

Ref<ZVGroupItemsDatModel> member(const std::string& id, const std::string& name) {
    auto m = alloc<ZVGroupItemsDatModel>();
    m->user_id = id;
    m->user_name = name;
    m->role = std::string("3");
    return m;
}

class GroupMemberDetailTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(seed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string("10000004");
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow();
        ZVGroupsScreens::install();
        ZVFriendsScreens::install();
    }
    bool until(const std::function<bool()>& pred) {
        return waitUntil([&] {
            settle(0.05);
            return pred();
        });
    }
    // Alice in Dave's friend cache, as the friends tab's fetch leaves it.
    static void cacheAlice() {
        auto alice = alloc<ZVFriendListModel>();
        alice->user_id = std::string(kAlice);
        alice->user_name = std::string("Alice");
        alice->zv_id = std::string("M000000001");
        alice->status = std::string("1");
        auto list = alloc<ZVFriendListArarryModel>();
        list->dataAr = {alice};
        list->saveData();
    }
    // Opens the all-members screen of `group` and taps the member `id`.
    void tapMember(const char* group, const std::string& id, const std::string& name) {
        nav->popToRootViewControllerAnimated(false);
        settle();
        auto all = ZVGroupAllMemberVc::pushFromVC(nav->topViewController(),
                                                  {member(id, name)}, group, true);
        settle();
        clearLog();
        all->didSelectRowAtIndexPath(*all->myTableView(), NSIndexPath::indexPathForRow(0, 0));
        settle();
    }
    static std::vector<std::string> fields(const devhost::LogEntry& e) {
        std::vector<std::string> out;
        for (const auto& k : e.body["fields"]) out.push_back(k.get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(GroupMemberDetailTest, AMemberTappedOpensADetailThatFillsIn) {
    struct Case {
        const char* name;
        bool aliceCached;
        std::string id, who;
        const char* screen;  // "friend" or "member"
    } cases[] = {
        {"a friend the cache holds", true, kAlice, "Alice", "friend"},
        {"a friend the cache does not hold yet", false, kAlice, "Alice", "member"},
        {"a stranger", true, kAnn, "Ann", "member"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.aliceCached)
            cacheAlice();
        else
            alloc<ZVFriendListArarryModel>()->saveData();
        tapMember(kPhoto, c.id, c.who);
        auto top = nav->topViewController();
        if (std::string(c.screen) == "friend") {
            auto detail = std::dynamic_pointer_cast<ZVUserInforDetailVc>(top);
            ASSERT_TRUE(detail);
            ASSERT_TRUE(until([&] { return shows("发送消息"); }));
            EXPECT_EQ(detail->headView()->detailsLabel()->text(), "佐维号: M000000001");
            ASSERT_EQ(hostLog(kFriendGet).size(), 1u);
            EXPECT_TRUE(hostLog(kMemberGet).empty());
        } else {
            auto detail = std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top);
            ASSERT_TRUE(detail);
            ASSERT_TRUE(until([&] { return detail->userModel() != nullptr; }));
            const auto log = hostLog(kMemberGet);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(fields(log[0]), (std::vector<std::string>{"group_id", "target_id"}));
            settle();
            // The header names the member tapped, so the group and person sent were right.
            EXPECT_EQ(detail->headView()->detailsLabel()->text(),
                      "佐维号: " + std::string(c.id == kAlice ? "M000000001" : "M000000021"));
            EXPECT_TRUE(shows("请求加为好友"));
            EXPECT_TRUE(shows("发消息"));
        }
    }
    screenshot("group_member_detail.png");
}

TEST_F(GroupMemberDetailTest, AMemberTheGroupHidesShowsTheRefusalAndStaysEmpty) {
    // Dave is an ordinary member of a group that keeps member details to its
    // managers; the screen is opened directly, as the chat screen's avatar does.
    alloc<ZVFriendListArarryModel>()->saveData();
    clearLog();
    ZVOpeners::shared().ZVFrienDetailMangObiect.pushFromVC(
        nav->topViewController(), kAnn, JsonValue{{"group_id", kClosed}, {"target_id", kAnn}}, 2);
    settle();
    auto detail = std::dynamic_pointer_cast<ZVNewFriendDetailVc>(nav->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(until([&] { return shows("privacy"); }));
    EXPECT_EQ(hostLog(kMemberGet).size(), 1u);
    EXPECT_FALSE(shows("请求加为好友"));
    EXPECT_EQ(detail->dataAr(), std::vector<std::string>({"性别", "地区"}));
}

TEST_F(GroupMemberDetailTest, AnApplicantFromTheGroupNoticesFillsIn) {
    // As the group notices open it: the applicant, the group, the applicant.
    clearLog();
    ZVOpeners::shared().ZVNewFriendDetailVc.pushFromVC(
        nav->topViewController(),
        std::any(JsonValue{{"apply_id", "10000031"}, {"group_id", kPhoto}, {"target_id", "10000031"}}),
        false, 4);
    settle();
    auto detail = std::dynamic_pointer_cast<ZVNewFriendDetailVc>(nav->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(until([&] { return detail->userModel() != nullptr; }));
    settle();
    EXPECT_EQ(hostLog("/api/srvc/v1/groupApplyUserGet").size(), 1u);
    EXPECT_EQ(detail->headView()->detailsLabel()->text(), "佐维号: M000000031");
    EXPECT_EQ(detail->cellDetalStringWithRow(1), "北京");
}

TEST_F(GroupMemberDetailTest, ARefusedApplicationRecordLeavesTheScreenEmptyAndUndecidable) {
    // Refused by the host (Dave manages no such application), and refused by
    // a reply that still carries a record: neither may fill the screen or
    // offer "同意"/"拒绝" on a record that failed to load.
    struct Case {
        const char* name;
        bool withRecord;
        const char* message;
    } cases[] = {
        {"the host refuses", false, "noApplication"},
        {"a refusal carrying a record", true, "申请已撤回"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withRecord)
            fault("/api/srvc/v1/groupApplyUserGet",
                  {{"reply",
                    {{"s", "0"},
                     {"m", c.message},
                     {"d", {{"user_id", kAnn}, {"user_name", "Ann"}, {"zv_id", "M000000021"}}}}}});
        clearLog();
        ZVOpeners::shared().ZVNewFriendDetailVc.pushFromVC(
            nav->topViewController(),
            std::any(JsonValue{{"apply_id", kAnn}, {"group_id", kClosed}, {"target_id", kAnn}}),
            false, 4);
        settle();
        auto detail = std::dynamic_pointer_cast<ZVNewFriendDetailVc>(nav->topViewController());
        ASSERT_TRUE(detail);
        ASSERT_TRUE(until([&] { return shows(c.message); }));
        settle();
        EXPECT_EQ(hostLog("/api/srvc/v1/groupApplyUserGet").size(), 1u);
        EXPECT_EQ(detail->userModel(), nullptr);
        EXPECT_FALSE(shows("同意"));
        EXPECT_FALSE(shows("拒绝"));
        EXPECT_FALSE(shows("佐维号: M000000021"));
        nav->popViewControllerAnimated(false);
        settle(2.5);
    }
}

}  // namespace
}  // namespace groupmemberdetail
