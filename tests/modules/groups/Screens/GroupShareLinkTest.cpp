// The share-link screen in a real window on the virtual clock against the
// local service host, signed in as Dave: the link's text, the switch as the
// cached record says, a refused or lost change turned back, one request per
// change, and the copy that follows the configured host.
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UISwitch.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "modules/groups/Screens/ZVGroupsSharLinkVc.h"
#include "tests/modules/me/MeFixture.h"

namespace groupsharelink {
namespace {

constexpr const char* kHike = "2000000002";
constexpr const char* kBooks = "2000000003";
constexpr const char* kShare = "/api/srvc/v1/groupPrivateUpdate";

// Dave owns "周末徒步" (shared) and is an ordinary member of "读书会" (not
// shared); the host decides what a member may change.
devhost::Json shareSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"}
    ],
    "groups": [
      {"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
       "flags": {"is_allow_share": "1"}, "members": [{"user_id": "10000004", "role": "1"}]},
      {"group_id": "2000000003", "group_no": "600003", "group_name": "读书会",
       "flags": {"is_allow_share": "0"},
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "3"}]}
    ]
  })");
}

class GroupShareLinkTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(shareSeed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string("10000004");
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow();
        ZVGroupsScreens::install();
    }
    void cacheGroups() {
        bool done = false;
        ZVGroupListArarryModel::onlyGetGroupData([&](bool) { done = true; });
        ASSERT_TRUE(until([&] { return done; }));
    }
    bool until(const std::function<bool()>& pred) {
        return waitUntil([&] {
            settle(0.05);
            return pred();
        });
    }
    Ref<ZVGroupsSharLinkVc> open(const std::string& groupId) {
        auto vc = ZVGroupsSharLinkVc::pushFromVC(nav->topViewController(), groupId);
        settle();
        return vc;
    }
    // The user flips the switch.
    void flip(const Ref<ZVGroupsSharLinkVc>& vc) {
        vc->mySwitch()->setOn(!vc->mySwitch()->isOn());
        vc->switchChange(vc->mySwitch().get());
    }
    std::string hostFlag(const std::string& groupId) {
        std::string flag;
        server_->withState([&](devhost::State& st) {
            auto& flags = st.groups.at(groupId).flags;
            flag = flags.count("is_allow_share") ? flags.at("is_allow_share") : "";
        });
        return flag;
    }
};

TEST_F(GroupShareLinkTest, OpensAsTheCachedRecordSaysAndCopiesTheLink) {
    cacheGroups();
    auto off = open(kBooks);
    EXPECT_TRUE(shows("通过链接共享群组"));
    EXPECT_FALSE(off->mySwitch()->isOn());
    EXPECT_FALSE(off->linkShown());
    screenshot("group_share_link_off.png");
    nav->popViewControllerAnimated(false);
    settle();

    auto vc = open(kHike);
    ASSERT_TRUE(vc->myMo());
    EXPECT_TRUE(vc->mySwitch()->isOn());
    ASSERT_TRUE(vc->linkShown());
    const std::string link = apiHost() + "/zv?path=chat%3Fguest%26group_id%3D2000000002";
    EXPECT_TRUE(shows(link));
    screenshot("group_share_link_on.png");

    // The whole area is the target; the box says it is copied.
    tap(vc->textView());
    ASSERT_TRUE(until([&] { return shows("已经复制"); }));
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), link);
    EXPECT_TRUE(tapText("确定"));
    settle(0.5);

    // The copy is rebuilt from the host as it is now.
    ZVToolsObject::setAPIHostSource([] { return std::string("https://other.example:9443"); });
    vc->tapActions();
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(),
              "https://other.example:9443/zv?path=chat%3Fguest%26group_id%3D2000000002");
    ZVToolsObject::setAPIHostSource({});
}

TEST_F(GroupShareLinkTest, AnAcceptedChangeReachesTheHostAndReusesTheArea) {
    cacheGroups();
    auto vc = open(kHike);
    const Ref<UIView> area = vc->textView();
    ASSERT_TRUE(area);
    flip(vc);  // off
    EXPECT_FALSE(vc->linkShown());
    ASSERT_TRUE(until([&] { return !vc->sending(); }));
    EXPECT_EQ(hostFlag(kHike), "0");
    EXPECT_EQ(vc->myMo()->is_allow_share, "0");
    flip(vc);  // on again: the same area
    ASSERT_TRUE(until([&] { return !vc->sending(); }));
    EXPECT_EQ(vc->textView(), area);
    EXPECT_TRUE(vc->linkShown());
    EXPECT_EQ(hostFlag(kHike), "1");
    EXPECT_EQ(hostLog(kShare).size(), 2u);
}

TEST_F(GroupShareLinkTest, ARefusedOrLostChangeTurnsEverythingBack) {
    struct Case {
        const char* what;
        devhost::Json action;
        const char* toast;  // nullptr: the transport speaks, not the screen
    } cases[] = {
        {"refused", {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}}, "noPermission"},
        {"dropped", {{"drop", "before_reply"}}, nullptr},
    };
    cacheGroups();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto vc = open(kHike);
        fault(kShare, c.action);
        flip(vc);
        EXPECT_FALSE(vc->linkShown());
        ASSERT_TRUE(until([&] { return !vc->sending(); }));
        if (c.toast) {
            EXPECT_TRUE(until([&] { return shows(c.toast); }));
        }
        EXPECT_TRUE(vc->mySwitch()->isOn());
        EXPECT_TRUE(vc->linkShown());
        EXPECT_EQ(vc->myMo()->is_allow_share, "1");
        EXPECT_EQ(hostFlag(kHike), "1");
        settle(3);
        nav->popViewControllerAnimated(false);
        settle();
    }

    // The host refuses an ordinary member; a later change sends its own
    // value, never the refused one again.
    clearLog();
    auto books = open(kBooks);
    flip(books);
    ASSERT_TRUE(until([&] { return shows("noPermission"); }));
    EXPECT_FALSE(books->mySwitch()->isOn());
    EXPECT_FALSE(books->linkShown());
    EXPECT_EQ(books->myMo()->is_allow_share, "0");
    EXPECT_EQ(hostFlag(kBooks), "0");
    EXPECT_EQ(hostLog(kShare).size(), 1u);
}

TEST_F(GroupShareLinkTest, AChangeWhileOneIsOutIsPutBack) {
    cacheGroups();
    auto vc = open(kHike);
    fault(kShare, {{"delay_ms", 500}});
    flip(vc);  // off, on its way
    flip(vc);  // tapped again at once: put back
    EXPECT_FALSE(vc->mySwitch()->isOn());
    ASSERT_TRUE(until([&] { return !vc->sending(); }));
    settle(1);
    EXPECT_EQ(hostLog(kShare).size(), 1u);
    EXPECT_EQ(hostFlag(kHike), "0");
    EXPECT_FALSE(vc->mySwitch()->isOn());
}

TEST_F(GroupShareLinkTest, AGroupMissingFromTheCacheSendsNothing) {
    // Nothing cached: the switch starts off and goes back off.
    auto vc = open(kHike);
    EXPECT_FALSE(vc->myMo());
    EXPECT_FALSE(vc->mySwitch()->isOn());
    flip(vc);
    EXPECT_TRUE(until([&] { return shows("数据获取有误，请返回上一界面"); }));
    EXPECT_FALSE(vc->mySwitch()->isOn());
    EXPECT_FALSE(vc->linkShown());
    settle(1);
    EXPECT_TRUE(hostLog(kShare).empty());
}

}  // namespace
}  // namespace groupsharelink
