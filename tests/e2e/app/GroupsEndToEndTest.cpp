// Groups in the app a person runs: the run command's headless mode (devhost
// with the default seed on a free loopback port, phoneclient against it),
// driven only through the control socket, signed in as Dave. The other
// members act through the host's "as" control; what reached the host is
// read back from its dump and its request log.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Testing/Harness.h"
#include "devhost/TestClient.h"
#include "platform/Automation/ControlClient.h"
#include "tests/e2e/app/GroupsApp.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace groups_e2e {

namespace fs = std::filesystem;
using platform::testing::testOutputPath;

constexpr const char* kEve = "10000005";
// Dave owns "周末徒步" (Eve admin) and is an admin of "摄影外拍" (nine
// members: Alice is no friend of his, Frank is).
constexpr const char* kHike = "周末徒步";
constexpr const char* kHikeId = "2000000002";
constexpr const char* kPhoto = "摄影外拍";

using e2eapp::Frame;
using e2eapp::frameOf;
using e2eapp::kDave;

class GroupsEndToEndTest : public groups_app::GroupsAppTest {
  protected:
    // Whether the chats list's row titled `title` shows the mute mark.
    std::optional<bool> rowMuted(const std::string& title) {
        for (const auto& cell : find({{"className", "ZVChatRootCell"}})) {
            const Frame row = frameOf(cell);
            auto inside = [&](const JsonValue& v) {
                const Frame f = frameOf(v);
                const double x = f[0] + f[2] / 2, y = f[1] + f[3] / 2;
                return x > row[0] && x < row[0] + row[2] && y > row[1] && y < row[1] + row[3];
            };
            bool titled = false;
            for (const auto& l : find({{"text", title}})) titled = titled || inside(l);
            if (!titled) continue;
            bool muted = false;
            for (const auto& v : find({{"className", "UIImageView"}}))
                muted = muted || (inside(v) && v.value("image", "") == "miandarao");
            return muted;
        }
        return std::nullopt;
    }
};

// From a full grid's "more members" button to the list of all nine, a member
// who is no friend opens the member detail filled from the group's call, and
// a friend the friend detail filled from the friend's profile. Back on the
// information screen, the empty notice cannot be published as its
// placeholder.
TEST_F(GroupsEndToEndTest, AMemberOfTheFullListOpensADetailThatFillsIn) {
    signIn();
    openChatInfo(kPhoto);
    waitFor("更多群成员（9）");
    tap("更多群成员（9）");
    waitFor("全部群成员");
    turns(5);

    tap("Alice");
    waitFor("请求加为好友");
    EXPECT_TRUE(shows("佐维号: M000000001"));
    EXPECT_EQ(calls("/api/srvc/v1/groupMemberUserGet").size(), 1u);
    screenshot("e2e_group_member_detail.png");
    back();
    waitFor("全部群成员");
    turns(5);

    tap("Frank");
    waitFor("发送消息");
    EXPECT_TRUE(shows("佐维号: M000000006"));
    EXPECT_EQ(calls("/api/srvc/v1/friendUserGet").size(), 1u);
    EXPECT_EQ(calls("/api/srvc/v1/groupMemberUserGet").size(), 1u);

    // The group has no notice: its editor starts as the placeholder, which
    // "编辑" empties and which is never published.
    back();
    waitFor("全部群成员");
    settle();
    back();
    waitFor("聊天信息");
    settle();
    scrollTo("群公告");
    tap("群公告");
    waitFor("发布公告");
    waitFor("编辑");
    settle();
    screenshot("e2e_group_notice_placeholder.png");
    tap("编辑");
    waitFor("完成");
    turns(3);
    EXPECT_FALSE(shows("发布公告"));
    tap("完成");
    waitFor("编辑的数据不能为空", 5);
    EXPECT_TRUE(calls("/api/srvc/v1/groupANNCUpdate").empty());
}

// The owner's information screen of "周末徒步": the owner's and the admin's
// badges on the grid, the invite and remove tiles, and the mute switch that
// reaches the host.
TEST_F(GroupsEndToEndTest, TheOwnerSeesTheBadgesAndMutesTheGroup) {
    signIn();
    waitFor(kHike);
    EXPECT_EQ(rowMuted(kHike), std::optional<bool>(false));
    openChatInfo(kHike);
    EXPECT_TRUE(shows("群主"));
    EXPECT_TRUE(shows("管理"));
    EXPECT_TRUE(shows("解散") || shows("群管理"));
    screenshot("e2e_group_info_owner.png");

    scrollTo("消息免打扰");
    const auto mute = switchBeside("消息免打扰");
    ASSERT_TRUE(mute);
    EXPECT_FALSE(mute->second);
    tapAt(mute->first[0] + mute->first[2] / 2, mute->first[1] + mute->first[3] / 2);
    EXPECT_TRUE(until([&] { return memberInDump(kHikeId, kDave).value("is_mute", "") == "1"; }));
    EXPECT_TRUE(until([&] {
        const auto now = switchBeside("消息免打扰");
        return now && now->second;
    }));
    // Eve's own setting is untouched.
    EXPECT_EQ(memberInDump(kHikeId, kEve).value("is_mute", ""), "0");

    // Back in the chats list the group's row carries the mute mark.
    for (int i = 0; i < 4 && !find({{"className", "ZVChatRootCell"}}).size(); ++i) {
        (void)command({{"cmd", "tapBack"}});
        settle();
    }
    EXPECT_TRUE(until([&] { return rowMuted(kHike) == std::optional<bool>(true); }))
        << screenshot("e2e_group_muted_row.png");
}

// Dave's alias in the group: the row shows it, the other members get it
// with the member list, and the chat keeps the group's name as its title.
TEST_F(GroupsEndToEndTest, AnAliasShowsToTheOtherMembersButNotAsTheChatsTitle) {
    signIn();
    openChatInfo(kHike);
    scrollTo("我在本群的昵称");
    tap("我在本群的昵称");
    waitFor("完成");
    turns(5);
    ASSERT_TRUE(focus("UITextField"));
    drive({{"cmd", "delete"}, {"count", 10}});
    drive({{"cmd", "type"}, {"text", "领队"}});
    tap("完成");
    EXPECT_TRUE(until([&] {
        return memberInDump(kHikeId, kDave).value("member_alias", "") == "领队";
    }));
    waitFor("聊天信息");
    scrollTo("我在本群的昵称");
    waitFor("领队");
    EXPECT_EQ(calls("/api/srvc/v1/groupMemberAliasUpdate").size(), 1u);

    const auto members = as(kEve, "/api/srvc/v1/groupMembersGet", {{"group_id", kHikeId}});
    JsonValue list = members.value("d", JsonValue());
    if (list.is_object()) list = list.value("group_members", JsonValue::array());
    std::string seen;
    for (const auto& m : list)
        if (m.is_object() && m.value("user_id", "") == kDave) seen = m.value("member_alias", "");
    EXPECT_EQ(seen, "领队") << members.dump();

    back();
    waitFor(kHike);
    turns(5);
    EXPECT_TRUE(shows(kHike));
    EXPECT_FALSE(shows("领队"));
}

// The share link switched on shows the link of the host the app talks to,
// and a tap copies it exactly; the QR card's number copies trimmed.
TEST_F(GroupsEndToEndTest, TheShareLinkAndTheCardsNumberAreCopied) {
    signIn();
    openChatInfo(kHike);
    tap("群共享连接");
    waitFor("通过链接共享群组");
    turns(5);
    const auto share = switchBeside("通过链接共享群组");
    ASSERT_TRUE(share);
    if (!share->second) {
        tapAt(share->first[0] + share->first[2] / 2, share->first[1] + share->first[3] / 2);
        EXPECT_TRUE(until([&] {
            return groupInDump(kHikeId)["flags"].value("is_allow_share", "") == "1";
        }));
    }
    const std::string link = "http://127.0.0.1:" + std::to_string(port_) +
                             "/zv?path=chat%3Fguest%26group_id%3D" + kHikeId;
    waitFor(link);
    screenshot("e2e_group_share_link.png");
    tap(link);
    waitFor("已经复制");
    EXPECT_EQ(pasteboard(), link);
    tap("确定");
    turns(5);
    back();
    waitFor("群二维码");
    turns(5);

    tap("群二维码");
    waitFor("群二维码名片");
    turns(5);
    expectGolden("e2e_group_qr_card.png", {});
    // The number line on the card (the title bar names the group only).
    std::optional<Frame> number;
    for (const auto& v : find({{"text", "佐群号: 600002"}}))
        if (frameOf(v)[1] > 82 && frameOf(v)[1] < 538) number = frameOf(v);
    ASSERT_TRUE(number);
    tapAt((*number)[0] + (*number)[2] / 2, (*number)[1] + (*number)[3] / 2);
    waitFor("已经复制");
    EXPECT_EQ(pasteboard(), "600002");
    screenshot("e2e_group_qr_card.png");
}

// A notice rewritten by the owner reaches the other members with the group;
// an emptied notice is refused before anything is sent.
TEST_F(GroupsEndToEndTest, ANoticePublishedReachesTheOtherMembers) {
    signIn();
    openChatInfo(kHike);
    scrollTo("群公告");
    tap("群公告");
    waitFor("编辑");
    waitFor("集合地点：地铁站 A 口");
    turns(5);
    tap("编辑");
    waitFor("完成");
    turns(3);
    drive({{"cmd", "delete"}, {"count", 40}});
    tap("完成");
    waitFor("编辑的数据不能为空", 5);
    EXPECT_TRUE(calls("/api/srvc/v1/groupANNCUpdate").empty());
    drive({{"cmd", "type"}, {"text", "周六七点集合"}});
    tap("完成");
    EXPECT_TRUE(until([&] { return groupInDump(kHikeId).value("group_annc", "") == "周六七点集合"; }));
    EXPECT_EQ(calls("/api/srvc/v1/groupANNCUpdate").size(), 1u);
    const auto seen = as(kEve, "/api/srvc/v1/groupGet", {{"group_id", kHikeId}});
    EXPECT_NE(seen.dump().find("周六七点集合"), std::string::npos) << seen.dump();
    screenshot("e2e_group_notice.png");
}

// The host refuses the mute switch: its message shows, the switch turns
// back and nothing changed on the host. A second try goes through.
TEST_F(GroupsEndToEndTest, ARefusedMuteSwitchTurnsBack) {
    signIn();
    openChatInfo(kHike);
    scrollTo("消息免打扰");
    host("/__dev/fault", {{"match", {{"path", "/api/srvc/v1/accountGroupUpdate"}}},
                          {"count", 1},
                          {"action", {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}}}});
    const auto mute = switchBeside("消息免打扰");
    ASSERT_TRUE(mute);
    ASSERT_FALSE(mute->second);
    const double x = mute->first[0] + mute->first[2] / 2, y = mute->first[1] + mute->first[3] / 2;
    tapAt(x, y);
    waitFor("noPermission", 10);
    EXPECT_TRUE(until([&] {
        const auto now = switchBeside("消息免打扰");
        return now && !now->second;
    }));
    EXPECT_EQ(memberInDump(kHikeId, kDave).value("is_mute", ""), "0");
    EXPECT_EQ(calls("/api/srvc/v1/accountGroupUpdate").size(), 1u);

    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the toast goes
    tapAt(x, y);
    EXPECT_TRUE(until([&] { return memberInDump(kHikeId, kDave).value("is_mute", "") == "1"; }));
}

// "完成" of the alias editor tapped twice quickly sends one request.
TEST_F(GroupsEndToEndTest, TheAliasDoneTappedTwiceSendsOnce) {
    signIn();
    openChatInfo(kHike);
    scrollTo("我在本群的昵称");
    tap("我在本群的昵称");
    waitFor("完成");
    turns(5);
    ASSERT_TRUE(focus("UITextField"));
    drive({{"cmd", "type"}, {"text", "2"}});
    drive({{"cmd", "doubleTap"}, {"text", "完成"}});
    EXPECT_TRUE(until([&] {
        return memberInDump(kHikeId, kDave).value("member_alias", "") == "Dave2";
    }));
    waitFor("聊天信息");
    turns(10);
    EXPECT_EQ(calls("/api/srvc/v1/groupMemberAliasUpdate").size(), 1u);
}

// The owner dismisses "周末徒步" from its information screen: the question,
// back to the list, the group closed on the host and gone from the groups
// tab after the next sync.
TEST_F(GroupsEndToEndTest, TheOwnerDismissesTheGroup) {
    signIn();
    openChatInfo(kHike);
    scrollTo("解散");
    tap("解散");
    waitFor("是否解散该佐维?", 5);
    screenshot("e2e_group_dismiss_box.png");
    tap("确认");
    EXPECT_TRUE(until([&] { return groupInDump(kHikeId).value("dismissed", false); }));
    EXPECT_TRUE(until([&] { return find({{"className", "KBChatBar"}}).empty() && !shows("聊天信息"); }));
    EXPECT_EQ(calls("/api/srvc/v1/groupLeave").size(), 1u);
    drive({{"cmd", "tapTab"}, {"index", 2}});
    waitFor("读书会");
    EXPECT_TRUE(until([&] { return !shows(kHike); }));
    screenshot("e2e_groups_after_dismiss.png");
}

}  // namespace groups_e2e
