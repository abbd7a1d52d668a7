// Running a group in the app a person runs: inviting and removing through
// the picker, the management rows (rename, mute list, hand-over), the
// privacy and share switches the host refuses, finding a group by its
// number, clearing the history, leaving, and replies that are late, lost
// or hostile. Signed in as Dave against devhost with the default seed; the
// other side acts through the host's "as" control, and what reached the
// host is read back from its dump and its request log.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "tests/e2e/app/GroupsApp.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace groups_admin_e2e {

using e2eapp::Frame;
using e2eapp::frameOf;
using e2eapp::kDave;

constexpr const char* kAlice = "10000001";
constexpr const char* kEve = "10000005";
constexpr const char* kHeidi = "10000008";
constexpr const char* kWangWu = "10000043";  // lets nobody invite him
// Dave owns "周末徒步" (Eve admin, Frank and Grace members), is a plain
// member of "读书会" and "摄影群", and not a member of "开发群" (600001,
// no validation).
constexpr const char* kHike = "周末徒步";
constexpr const char* kHikeId = "2000000002";
constexpr const char* kBooks = "读书会";
constexpr const char* kBooksId = "2000000003";
constexpr const char* kPhotoId = "2000000004";
constexpr const char* kDevId = "2000000001";
constexpr const char* kApi = "/api/srvc/v1/";

using groups_app::kTileTag;

// The name of the running case.
std::string runningCase() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? info->name() : "";
}

class GroupsAdminEndToEndTest : public groups_app::GroupsAppTest {
  protected:
    // The default seed, but for the case of a group that checks who joins:
    // Dave, Eve and Alice; Dave a member of "读书会" (Eve's) only, and
    // "开发群" (Alice's, 600001) asking its managers to let each applicant in.
    JsonValue seed() const override {
        if (runningCase() != "AnApplicationWaitsForTheOwnerWhoLetsDaveIn") return JsonValue();
        std::ifstream in(PC_SOURCE_DIR "/devhost/seed/default.json");
        const auto full = JsonValue::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        JsonValue users = JsonValue::array();
        for (const auto& u : full["users"]) {
            const std::string id = u.value("user_id", "");
            if (id != kDave && id != kEve && id != kAlice) continue;
            JsonValue plain = u;
            plain.erase("avatar");
            plain.erase("stickers");
            users.push_back(plain);
        }
        return {{"version", 1},
                {"settings", full["settings"]},
                {"users", users},
                {"friends", {{{"a", kDave}, {"b", kEve}}}},
                {"groups",
                 {{{"group_id", kDevId},
                   {"group_no", "600001"},
                   {"group_name", "开发群"},
                   {"flags", {{"is_manual_validate", "1"}}},
                   {"members", {{{"user_id", kAlice}, {"role", "1"}}}}},
                  {{"group_id", kBooksId},
                   {"group_no", "600003"},
                   {"group_name", kBooks},
                   {"members",
                    {{{"user_id", kEve}, {"role", "1"}}, {{"user_id", kDave}, {"role", "3"}}}}}}}};
    }

    bool isMember(const std::string& groupId, const std::string& userId) {
        return !memberInDump(groupId, userId).empty();
    }
    size_t callCount(const std::string& name) { return calls(std::string(kApi) + name).size(); }
    void fault(const std::string& name, const JsonValue& action, int count = 1) {
        host("/__dev/fault", {{"match", {{"path", std::string(kApi) + name}}},
                              {"count", count},
                              {"action", action}});
    }
    void refuseOnce(const std::string& name) {
        fault(name, {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    }

    // Taps `text` until `then` shows: a tap while a screen slides in is not
    // delivered, as on the phone.
    bool tapUntil(const std::string& text, const JsonValue& then, int tries = 8) {
        for (int i = 0; i < tries; ++i) {
            (void)command({{"cmd", "tap"}, {"text", text}});
            JsonValue wait = then;
            wait["cmd"] = "wait";
            wait["timeout"] = 3;
            if (command(wait).value("ok", false)) {
                settle();
                return true;
            }
        }
        return false;
    }
    void tapCentre(const Frame& f) { tapAt(f[0] + f[2] / 2, f[1] + f[3] / 2); }
    // Taps the point until `text` shows (a bar button during a push).
    bool tapUntilShown(const std::array<double, 2>& point, const std::string& text) {
        for (int i = 0; i < 8; ++i) {
            tapAt(point[0], point[1]);
            if (command({{"cmd", "wait"}, {"text", text}, {"timeout", 3}}).value("ok", false)) {
                settle();
                return true;
            }
        }
        return false;
    }

    // The tile showing `image` (the invite and remove tiles).
    std::optional<Frame> tileWithImage(const std::string& image) {
        for (int64_t j = 0; j < 12; ++j)
            for (const auto& v : find({{"tag", kTileTag + j}}))
                if (v.value("image", "") == image) return frameOf(v);
        return std::nullopt;
    }
    int tileCount() {
        int n = 0;
        for (int64_t j = 0; j < 16; ++j) n += find({{"tag", kTileTag + j}}).empty() ? 0 : 1;
        return n;
    }
    bool switchIs(const std::string& text, bool on) {
        return until([&] {
            const auto s = switchBeside(text);
            return s && s->second == on;
        });
    }
    // Types `text` into the picker's search field after emptying it.
    void search(const std::string& text) {
        drive({{"cmd", "tap"}, {"className", "UITextField"}});
        drive({{"cmd", "delete"}, {"count", 40}});
        if (!text.empty()) type(text);
        turns();
    }
    // Taps the picker's "确认" once its bar has slid in, again while the
    // tap landed before the bar did, until `path` was called (the picker
    // ignores taps while its request is out, so one call is expected).
    bool confirmUntilCalled(const std::string& name) {
        if (!until([&] { return shows("确认"); }, 5)) return false;
        settle();
        for (int i = 0; i < 5; ++i) {
            (void)command({{"cmd", "tap"}, {"text", "确认"}});
            if (until([&] { return callCount(name) > 0; }, 3)) return true;
        }
        return false;
    }
    // Waits until the 2 s toast that may be showing has gone.
    void toastGone(const std::string& text) {
        EXPECT_TRUE(until([&] { return !shows(text); }, 8)) << text;
    }
};

// The owner invites through the picker: the members are there but cannot be
// chosen, a friend who refuses invitations is named, the other joins and
// gets a tile; then he is removed again. The host refuses a privacy switch
// and the share switch: each turns back and nothing changed there.
TEST_F(GroupsAdminEndToEndTest, TheOwnerInvitesAndRemovesAndRefusedSwitchesTurnBack) {
    signIn();
    openChatInfo(kHike);
    EXPECT_EQ(tileCount(), 6) << "four members, the invite and the remove tile";
    expectGolden("e2e_group_admin_chat_info_owner.png", {});

    const auto invite = tileWithImage("icon_group_adds");
    ASSERT_TRUE(invite) << tree("e2e_admin_tiles.txt");
    tapCentre(*invite);
    waitFor("邀请加群");
    turns(5);
    // A member is shown but cannot be chosen. (The search texts differ from
    // the names: a tap on a name must land on its row, not on the field.)
    search("fra");
    ASSERT_TRUE(until([&] { return shows("Frank"); }));
    tap("Frank");
    turns(3);
    EXPECT_FALSE(!find({{"textContains", "已经选择 （1/"}}).empty()) << tree("e2e_admin_frank.txt");
    for (const auto& [text, name] : {std::pair{"hei", "Heidi"}, std::pair{"ww", "王五"}}) {
        search(text);
        ASSERT_TRUE(until([&] { return shows(name); })) << text;
        tap(name);
        turns(2);
    }
    search("");
    EXPECT_TRUE(until([&] {
        return !find({{"textContains", "已经选择 （2/"}}).empty();
    })) << tree("e2e_admin_invite_two.txt");
    EXPECT_TRUE(confirmUntilCalled("groupMembersAdd"));
    // The host left 王五 out: he is named, Heidi joined.
    EXPECT_TRUE(until([&] { return shows("王五,设置隐私加入失败"); }, 10))
        << tree("e2e_admin_invite_refused.txt");
    EXPECT_TRUE(until([&] { return isMember(kHikeId, kHeidi); }));
    EXPECT_FALSE(isMember(kHikeId, kWangWu));
    EXPECT_EQ(callCount("groupMembersAdd"), 1u);
    // Back on the information screen after the picker's pause, with Heidi's tile.
    EXPECT_TRUE(until([&] { return shows("聊天信息") && tileCount() == 7; }, 15))
        << tree("e2e_admin_after_invite.txt");
    settle();

    const auto remove = tileWithImage("icon_group_deleta");
    ASSERT_TRUE(remove);
    tapCentre(*remove);
    waitFor("移除成员");
    turns(5);
    // Only plain members are offered: Eve the admin is not.
    EXPECT_FALSE(shows("小E") || shows("Eve")) << tree("e2e_admin_remove_list.txt");
    ASSERT_TRUE(until([&] { return shows("Heidi"); }));
    tap("Heidi");
    turns(2);
    EXPECT_TRUE(confirmUntilCalled("groupMembersSub")) << tree("e2e_admin_remove_chosen.txt");
    EXPECT_TRUE(until([&] { return shows("成员删除成功"); }, 10));
    EXPECT_TRUE(until([&] { return !isMember(kHikeId, kHeidi); }));
    EXPECT_EQ(callCount("groupMembersSub"), 1u);
    EXPECT_TRUE(until([&] { return shows("聊天信息") && tileCount() == 6; }, 15));
    settle();

    // Invited on her own, she joins with the plain success message.
    const auto inviteAgain = tileWithImage("icon_group_adds");
    ASSERT_TRUE(inviteAgain);
    tapCentre(*inviteAgain);
    waitFor("邀请加群");
    turns(5);
    search("hei");
    ASSERT_TRUE(until([&] { return shows("Heidi"); }));
    tap("Heidi");
    turns(2);
    const size_t adds = callCount("groupMembersAdd");
    ASSERT_TRUE(until([&] { return shows("确认"); }, 5));
    settle();
    for (int i = 0; i < 5 && callCount("groupMembersAdd") == adds; ++i) {
        (void)command({{"cmd", "tap"}, {"text", "确认"}});
        (void)until([&] { return callCount("groupMembersAdd") > adds; }, 3);
    }
    EXPECT_EQ(callCount("groupMembersAdd"), adds + 1);
    EXPECT_TRUE(until([&] { return shows("添加成功"); }, 10)) << tree("e2e_admin_invite_one.txt");
    EXPECT_TRUE(until([&] { return isMember(kHikeId, kHeidi); }));
    EXPECT_TRUE(until([&] { return shows("聊天信息") && tileCount() == 7; }, 15))
        << tree("e2e_admin_after_second_invite.txt");
    settle();

    // Management → privacy: the host refuses turning "find by number" off.
    scrollTo("群管理");
    ASSERT_TRUE(tapUntil("群管理", {{"text", "设置隐私"}}));
    ASSERT_TRUE(tapUntil("设置隐私", {{"text", "允许通过群号找到群"}}));
    ASSERT_TRUE(until([&] { return switchBeside("允许通过群号找到群").has_value(); }))
        << "the switches show once the flags are read";
    const auto byNumber = switchBeside("允许通过群号找到群");
    ASSERT_TRUE(byNumber->second);
    const JsonValue flagsBefore = groupInDump(kHikeId).value("flags", JsonValue::object());
    refuseOnce("groupPrivateUpdate");
    tapCentre(byNumber->first);
    waitFor("noPermission", 10);
    EXPECT_TRUE(switchIs("允许通过群号找到群", true));
    EXPECT_EQ(groupInDump(kHikeId).value("flags", JsonValue::object()), flagsBefore);
    toastGone("noPermission");
    // Another change sends the switches as shown: the refused value is not
    // sent again.
    const auto card = switchBeside("允许发送名片");
    ASSERT_TRUE(card);
    tapCentre(card->first);
    EXPECT_TRUE(until([&] {
        return groupInDump(kHikeId)["flags"].value("is_allow_card", "") !=
               flagsBefore.value("is_allow_card", "1");
    }));
    EXPECT_EQ(groupInDump(kHikeId)["flags"].value("is_allow_find", "1"), "1");
    back();
    waitFor("群转让");
    back();
    waitFor("聊天信息");

    // The share link: refused, the switch goes back off and no link shows.
    scrollTo("群共享连接");
    ASSERT_TRUE(tapUntil("群共享连接", {{"text", "通过链接共享群组"}}));
    const auto share = switchBeside("通过链接共享群组");
    ASSERT_TRUE(share);
    const bool sharing = share->second;
    const std::string shareFlag = groupInDump(kHikeId)["flags"].value("is_allow_share", "");
    refuseOnce("groupPrivateUpdate");
    tapCentre(share->first);
    waitFor("noPermission", 10);
    EXPECT_TRUE(switchIs("通过链接共享群组", sharing));
    // The link area follows the switch.
    EXPECT_EQ(!find({{"textContains", "/zv?path="}}).empty(), sharing);
    EXPECT_EQ(groupInDump(kHikeId)["flags"].value("is_allow_share", ""), shareFlag);
    screenshot("e2e_group_admin_share_refused.png");
}

// Management as the owner: a new name reaches the host, the rows and the
// chat's title; a member goes on the mute list; the group is handed to the
// admin, named as Dave sees her, and the owner's rows shrink.
TEST_F(GroupsAdminEndToEndTest, TheOwnerRenamesMutesAMemberAndHandsTheGroupOver) {
    signIn();
    openChatInfo(kHike);
    scrollTo("群管理");
    ASSERT_TRUE(tapUntil("群管理", {{"text", "群转让"}}));
    for (const char* row : {"群名称", "管理员", "群转让", "设置隐私", "成员禁言"})
        EXPECT_TRUE(shows(row)) << row;
    expectGolden("e2e_group_admin_manage_owner.png", {});

    ASSERT_TRUE(tapUntil("群名称", {{"text", "完成"}}));
    EXPECT_TRUE(shows("设置群名称"));
    ASSERT_TRUE(focus("UITextField"));
    drive({{"cmd", "delete"}, {"count", 20}});
    type("周末登山");
    tap("完成");
    EXPECT_TRUE(until([&] { return groupInDump(kHikeId).value("group_name", "") == "周末登山"; }));
    EXPECT_TRUE(until([&] { return shows("群转让") && shows("周末登山"); }))
        << tree("e2e_admin_renamed.txt");
    EXPECT_EQ(callCount("groupUpdate"), 1u);

    // The avatar row opens the group's avatar screen; a photo from the
    // album becomes the group's picture on the host, uploaded for the group.
    const JsonValue avatarBefore = groupInDump(kHikeId).value("avatar", JsonValue());
    ASSERT_TRUE(tapUntil("头像", {{"text", "群头像"}}));
    ASSERT_TRUE(tapUntilShown({358, 42}, "相册上传新头像"));
    tap("相册上传新头像");
    waitFor("照片");
    drive({{"cmd", "pickFromAlbum"}, {"index", 5}});
    EXPECT_TRUE(until([&] { return !shows("群头像") && shows("群转让"); }))
        << tree("e2e_admin_avatar.txt");
    EXPECT_TRUE(until([&] {
        const JsonValue avatar = groupInDump(kHikeId).value("avatar", JsonValue());
        return !avatar.is_null() && avatar != avatarBefore;
    })) << groupInDump(kHikeId).dump();
    const auto uploads = calls("/api/file/v2/put");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["body"].value("fields", JsonValue::array()),
              JsonValue({"owner", "owners", "type"}));
    settle();

    ASSERT_TRUE(tapUntil("成员禁言", {{"text", "全部禁言"}}));
    ASSERT_TRUE(until([&] { return shows("Frank"); })) << tree("e2e_admin_ban_list.txt");
    tap("Frank");
    turns(2);
    EXPECT_TRUE(confirmUntilCalled("groupBanListSet")) << tree("e2e_admin_ban_chosen.txt");
    EXPECT_TRUE(until([&] {
        for (const auto& id : groupInDump(kHikeId).value("ban_list", JsonValue::array()))
            if (id == "10000006") return true;
        return false;
    })) << groupInDump(kHikeId).dump()
        << tree("e2e_admin_ban_sent.txt");
    EXPECT_EQ(callCount("groupBanListSet"), 1u);
    EXPECT_TRUE(until([&] { return shows("群转让"); }));
    settle();

    ASSERT_TRUE(tapUntil("群转让", {{"text", "小E"}}));
    tap("小E");
    waitFor("确定把“周末登山”转让给“小E”", 5);
    tap("确认");
    EXPECT_TRUE(until([&] { return memberInDump(kHikeId, kEve).value("role", "") == "1"; }));
    EXPECT_EQ(memberInDump(kHikeId, kDave).value("role", ""), "3");
    EXPECT_EQ(callCount("groupAbdicate"), 1u);
    // Back on management, without the owner's rows.
    EXPECT_TRUE(until([&] { return shows("设置隐私") && !shows("群转让"); }, 15))
        << tree("e2e_admin_after_handover.txt");
    EXPECT_FALSE(shows("管理员"));
    screenshot("e2e_group_admin_manage_after_handover.png");

    // The chats list names the group by its new name.
    back();
    waitFor("聊天信息");
    back();
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    settle();
    // The rename's notice reached the chat.
    EXPECT_TRUE(until([&] { return !find({{"textContains", "修改群名称为周末登山"}}).empty(); }))
        << tree("e2e_admin_rename_notice.txt");
    back();
    EXPECT_TRUE(until([&] { return find({{"className", "KBChatBar"}}).empty(); }));
    waitFor("周末登山");
}

// From the groups tab: a group that is not Dave's found by its number; the
// guest button enters its chat and sends nothing; "申请加入群" tapped twice
// applies once, and as the group needs no validation he is in at once.
// Then a leave by swipe whose answer is lost: the row comes back, and the
// next sync removes it, as the host did leave.
TEST_F(GroupsAdminEndToEndTest, AGroupFoundByNumberIsJoinedOnceAndALostLeaveIsSynced) {
    signIn();
    drive({{"cmd", "tapTab"}, {"index", 2}});
    waitFor(kBooks);
    // The tab once the sync and the notice count have come: two unopened
    // notices on the entry row and on the tab.
    waitFor("5个佐群");
    EXPECT_TRUE(until([&] { return find({{"text", "2"}}).size() >= 2; }))
        << tree("e2e_admin_tab_badges.txt");
    expectGolden("e2e_groups_tab.png", {});

    ASSERT_TRUE(tapUntil("搜索", {{"text", "取消"}}));
    tap("搜索");
    // His own group found by number offers only "发送消息".
    type("600002");
    ASSERT_TRUE(until([&] { return shows("网络查找佐群号：600002"); }))
        << tree("e2e_admin_search_own.txt");
    ASSERT_TRUE(tapUntil("网络查找佐群号：600002", {{"text", "发送消息"}}));
    EXPECT_TRUE(until([&] { return shows(kHike); }));
    EXPECT_FALSE(shows("申请加入群"));
    EXPECT_FALSE(shows("以游客身份加入"));
    screenshot("e2e_group_admin_found_own_group.png");
    back();
    ASSERT_TRUE(until([&] { return shows("网络查找佐群号：600002"); }));
    settle();
    drive({{"cmd", "tap"}, {"className", "UITextField"}});
    drive({{"cmd", "delete"}, {"count", 10}});
    type("600001");
    ASSERT_TRUE(until([&] { return shows("网络查找佐群号：600001"); }))
        << tree("e2e_admin_search.txt");
    ASSERT_TRUE(tapUntil("网络查找佐群号：600001", {{"text", "申请加入群"}}));
    EXPECT_TRUE(shows("以游客身份加入"));
    EXPECT_TRUE(until([&] { return shows("开发群"); }));
    EXPECT_FALSE(shows("发送消息"));
    screenshot("e2e_group_admin_found_group.png");

    tap("以游客身份加入");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    settle();
    EXPECT_EQ(callCount("applyToGroup"), 0u);
    EXPECT_FALSE(isMember(kDevId, kDave));
    back();
    waitFor("申请加入群");

    drive({{"cmd", "doubleTap"}, {"text", "申请加入群"}});
    waitFor("你的加群请求已发送成功，请等候群管理员验证", 10);
    turns(10);
    EXPECT_EQ(callCount("applyToGroup"), 1u);
    EXPECT_TRUE(isMember(kDevId, kDave));
    tap("确认");
    turns(3);

    // Back through the search to the tab.
    for (int i = 0; i < 6 && !shows("取消"); ++i) {
        (void)command({{"cmd", "tapBack"}});
        settle();
    }
    ASSERT_TRUE(tapUntil("取消", {{"text", "群通知"}})) << tree("e2e_admin_search_back.txt");
    waitFor(kBooks);

    // Leaving "摄影群" by swipe: the host leaves him, the answer is lost.
    fault("groupLeave", {{"drop", "after_handler"}});
    const auto rows = find({{"text", "摄影群"}});
    ASSERT_FALSE(rows.empty()) << tree("e2e_admin_tab.txt");
    const double y = frameOf(rows[0])[1] + frameOf(rows[0])[3] / 2;
    drive({{"cmd", "swipe"}, {"from", {300, y}}, {"to", {40, y}}});
    waitFor("删除", 5);
    tap("删除");
    waitFor("退出或解散该群", 5);
    tap("确认");
    EXPECT_TRUE(until([&] { return !isMember(kPhotoId, kDave); }));
    // The failure is told and the row is back.
    EXPECT_TRUE(until([&] { return shows("摄影群"); }, 30)) << tree("e2e_admin_lost_leave.txt");
    EXPECT_EQ(callCount("groupLeave"), 1u);
    screenshot("e2e_group_admin_lost_leave.png");
    for (int i = 0; i < 3 && !find({{"text", "确定"}}).empty(); ++i) {
        (void)command({{"cmd", "tap"}, {"text", "确定"}});
        turns(3);
    }
    // A pull of the list syncs: the row goes, "开发群" shows.
    EXPECT_TRUE(until(
        [&] {
            if (!shows("摄影群") && shows("开发群")) return true;
            (void)command(
                {{"cmd", "swipe"}, {"from", {187, 200}}, {"to", {187, 500}}, {"seconds", 0.6}});
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return false;
        },
        40))
        << tree("e2e_admin_after_sync.txt");
}

// A group that checks who joins: Dave's application waits, reaches the
// owner's notices, and once the owner lets him in he is a member and the
// group joins his list.
TEST_F(GroupsAdminEndToEndTest, AnApplicationWaitsForTheOwnerWhoLetsDaveIn) {
    signIn();
    drive({{"cmd", "tapTab"}, {"index", 2}});
    waitFor(kBooks);
    ASSERT_TRUE(tapUntil("搜索", {{"text", "取消"}}));
    tap("搜索");
    type("600001");
    ASSERT_TRUE(until([&] { return shows("网络查找佐群号：600001"); }))
        << tree("e2e_admin_check_search.txt");
    ASSERT_TRUE(tapUntil("网络查找佐群号：600001", {{"text", "申请加入群"}}));
    tap("申请加入群");
    waitFor("你的加群请求已发送成功，请等候群管理员验证", 10);
    EXPECT_EQ(callCount("applyToGroup"), 1u);
    EXPECT_FALSE(isMember(kDevId, kDave)) << "he waits for a manager";
    std::string waiting;
    for (const auto& a : groupInDump(kDevId).value("applications", JsonValue::array()))
        if (a.value("user_id", "") == kDave) waiting = a.value("state", "");
    EXPECT_EQ(waiting, "0") << groupInDump(kDevId).dump();
    tap("确认");
    turns(3);

    // The owner's notices name the application.
    const auto notices = as(kAlice, "/api/srvc/v1/groupNotiGet", {{"time", ""}});
    bool applying = false;
    for (const auto& n : notices.value("d", JsonValue::array()))
        applying = applying || (n.value("type", "") == "applying" &&
                                n.value("group_id", "") == kDevId &&
                                n.value("from", JsonValue::object()).value("user_id", "") == kDave &&
                                n.value("state", "") == "0");
    EXPECT_TRUE(applying) << notices.dump();

    // The owner lets him in.
    const auto accepted = as(kAlice, "/api/srvc/v1/applyingStateUpdate",
                             {{"group_id", kDevId}, {"user_id", kDave}, {"is_accept", "1"}});
    EXPECT_EQ(accepted.value("s", ""), "1") << accepted.dump();
    EXPECT_TRUE(isMember(kDevId, kDave));
    EXPECT_EQ(memberInDump(kDevId, kDave).value("role", ""), "3");

    // Back through the search to the tab, which lists the group.
    for (int i = 0; i < 6 && !shows("取消"); ++i) {
        (void)command({{"cmd", "tapBack"}});
        settle();
    }
    ASSERT_TRUE(tapUntil("取消", {{"text", "群通知"}})) << tree("e2e_admin_check_back.txt");
    EXPECT_TRUE(until(
        [&] {
            if (shows("开发群")) return true;
            (void)command(
                {{"cmd", "swipe"}, {"from", {187, 200}}, {"to", {187, 500}}, {"seconds", 0.6}});
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return false;
        },
        40))
        << tree("e2e_admin_check_joined.txt");
    screenshot("e2e_group_admin_let_in.png");
}

// A member's information screen whose group fetch times out: the HTTP
// layer's message and no box of the screen's own; the screen stays and
// fills when it shows again. Then the history is cleared on the host too,
// and "确认" of the leave box tapped twice leaves once.
TEST_F(GroupsAdminEndToEndTest, AMemberClearsTheHistoryAndLeavesOnceAfterALateFetch) {
    signIn();
    fault("groupGet", {{"delay_ms", 16000}});
    openChatInfo(kHike, false);
    waitFor("网络超时，请稍后重试", 40);
    // The grid waits for the group: only the invite tile of an empty list.
    EXPECT_LE(tileCount(), 1);
    EXPECT_FALSE(shows("群主"));
    screenshot("e2e_group_admin_late_fetch.png");
    tap("确定");
    EXPECT_TRUE(until([&] { return !shows("网络超时，请稍后重试"); }, 5));
    EXPECT_TRUE(until([&] { return shows("聊天信息"); }, 5)) << "the screen stays";
    EXPECT_TRUE(find({{"className", "ZVShowBoxView"}}).empty()) << "no box of its own";
    // Shown again (back from the share link, the one row that needs no
    // group record): the fetch runs again and fills it.
    ASSERT_TRUE(tapUntil("群共享连接", {{"text", "通过链接共享群组"}}))
        << tree("e2e_admin_late.txt");
    back();
    waitFor("聊天信息");
    waitForGridOf(kHike);
    EXPECT_TRUE(until([&] { return shows("群主"); }));
    EXPECT_EQ(callCount("groupGet"), 2u);

    // "读书会", where Dave is a plain member.
    back();
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    settle();
    back();
    EXPECT_TRUE(until([&] { return find({{"className", "KBChatBar"}}).empty(); }));
    openChatInfo(kBooks);
    scrollTo("退出");
    EXPECT_TRUE(shows("退出")) << "a member leaves, he does not dismiss";

    scrollTo("清空聊天记录");
    tap("清空聊天记录");
    waitFor("确认清空聊天记录?", 5);
    tap("确认");
    EXPECT_TRUE(until([&] { return callCount("msgListDel") == 1; }));
    const auto history =
        as(kDave, "/api/srvc/v2/msgListGet", {{"chatroom", kBooksId}, {"msg_id", "1"}});
    EXPECT_EQ(history.value("s", ""), "1") << history.dump();
    EXPECT_TRUE(history.value("d", JsonValue::array()).empty()) << history.dump();

    scrollTo("退出");
    tap("退出");
    waitFor("退出后不会再接收此群的消息", 5);
    drive({{"cmd", "doubleTap"}, {"text", "确认"}});
    EXPECT_TRUE(until([&] { return !isMember(kBooksId, kDave); }));
    EXPECT_TRUE(until([&] {
        return find({{"className", "KBChatBar"}}).empty() && !shows("聊天信息");
    })) << "back to the list";
    turns(10);
    EXPECT_EQ(callCount("groupLeave"), 1u);
}

// Replies that are too large or malformed: a member list of ten thousand
// records with holes, odd roles, a huge alias and repeated ids shows at most
// one screen's tiles and counts every record; a group whose "d" is a list
// and a notice of an unknown kind neither crash nor clear what was shown.
TEST_F(GroupsAdminEndToEndTest, HostileRepliesShowNoMoreThanAScreenOfTilesAndNoCrash) {
    JsonValue members = JsonValue::array();
    members.push_back({{"user_id", kDave}, {"user_name", "Dave"}, {"role", "1"}});
    members.push_back({{"user_name", "无号"}, {"role", "3"}});
    members.push_back({{"user_id", kEve}, {"user_name", "Eve"}, {"role", "x"}});
    members.push_back({{"user_id", kEve}, {"user_name", "Eve again"}, {"role", "2"}});
    members.push_back({{"user_id", "10000006"},
                       {"user_name", "Frank"},
                       {"member_alias", std::string(5000, 'a')}});
    for (int i = 0; i < 10000 - 5; ++i)
        members.push_back({{"user_id", std::to_string(30000000 + i)},
                           {"user_name", "成员" + std::to_string(i)},
                           {"role", "3"}});
    signIn();
    fault("groupMembersGet",
          {{"reply", {{"s", "1"}, {"m", ""}, {"d", {{"group_members", members}}}}}}, -1);
    openChatInfo(kHike);
    EXPECT_LE(tileCount(), 10);
    EXPECT_GE(tileCount(), 9);
    waitFor("更多群成员（10000）");
    screenshot("e2e_group_admin_hostile_members.png");

    // A group whose "d" is a list: it does not map, the screen says so and
    // keeps what it showed.
    fault("groupGet", {{"reply", {{"s", "1"}, {"m", ""}, {"d", JsonValue::array({1, 2, 3})}}}});
    ASSERT_TRUE(tapUntil("群二维码", {{"text", "群二维码名片"}}));
    back();
    waitFor("网络异常，请稍后重试", 10);
    turns(5);
    EXPECT_TRUE(shows("集合地点：地铁站 A 口")) << tree("e2e_admin_array_group.txt");
    EXPECT_FALSE(find({{"textContains", kHike}}).empty()) << tree("e2e_admin_array_group.txt");
    EXPECT_GE(tileCount(), 9);

    // A notice of a kind the app does not know, on the groups tab.
    fault("groupNotiGet",
          {{"reply",
            {{"s", "1"},
             {"m", ""},
             {"d", JsonValue::array({{{"group_id", kHikeId},
                                      {"group_name", kHike},
                                      {"type", "no_such_kind"},
                                      {"time", "1"},
                                      {"state", "0"},
                                      {"from", {{"user_id", kEve}, {"user_name", "Eve"}}}}})}}}},
          -1);
    for (int i = 0; i < 6 && !shows("佐群"); ++i) {
        (void)command({{"cmd", "tapBack"}});
        settle();
    }
    drive({{"cmd", "tapTab"}, {"index", 2}});
    waitFor(kBooks);
    tap("群通知");
    settle();
    turns(10);
    screenshot("e2e_group_admin_unknown_notice.png");
    EXPECT_TRUE(command({{"cmd", "find"}, {"className", "UIWindow"}}).value("ok", false));
}

}  // namespace groups_admin_e2e
