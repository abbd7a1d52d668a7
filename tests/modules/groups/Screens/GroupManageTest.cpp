// Group management and the group privacy switches in a real window on the
// virtual clock against the local service host, signed in as Dave: the
// rows by role, the admin set and the hand-over written only after the
// service agreed, the name and avatar editors in their group mode, and the
// privacy switches turned back on a refusal or a failure.
#include <algorithm>
#include <any>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UISwitch.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/groups/Screens/ZVGroupManageRules.h"
#include "modules/groups/Screens/ZVGroupManageVc.h"
#include "modules/groups/Screens/ZVGroupMaterialVc.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "modules/groups/Screens/ZVSettingGroupPrivatVc.h"
#include "modules/me/Profile/ZVSettingNikNameVc.h"
#include "modules/me/Profile/ZVUserHeaderImageVc.h"
#include "modules/me/Views/ZVPrivateSettingCell.h"
#include "tests/modules/me/MeFixture.h"

namespace groupsmanage {
namespace {

// The user and group ids repeat the literals in manageSeed. Change both together: st.member(...)
// is dereferenced directly in several tests, and hostRole answers empty text for an id the seed
// doesn't hold.
constexpr const char* kDave = "10000004";
constexpr const char* kEve = "10000005";
constexpr const char* kFrank = "10000006";
constexpr const char* kGrace = "10000007";
constexpr const char* kHike = "2000000002";
constexpr const char* kBooks = "2000000005";
// The same path serves both to plant a fault and to count requests in the host log, so a test that
// expects an empty log relies on this spelling matching the one the client calls.
constexpr const char* kAdminSetup = "/api/srvc/v1/groupAdminSetup";
constexpr const char* kAbdicate = "/api/srvc/v1/groupAbdicate";
constexpr const char* kPrivateUpdate = "/api/srvc/v1/groupPrivateUpdate";
constexpr const char* kGroupUpdate = "/api/srvc/v1/groupUpdate";

// Dave owns "周末徒步" (Eve admin, Frank and Grace members); he is an admin
// of "读书会", which Eve owns.
devhost::Json manageSeed() {
    // Role "1" is the owner, "2" an admin and "3" an ordinary member. Frank is the only ordinary
    // member of the second group, so the mute picker there must offer exactly one id. Neither
    // group sets flags, so a privacy test that needs known values writes them itself.
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"},
      {"user_id": "10000006", "zv_id": "M000000006", "user_name": "Frank"},
      {"user_id": "10000007", "zv_id": "M000000007", "user_name": "Grace"}
    ],
    "groups": [
      {"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
       "group_info": "每周六出发",
       "members": [{"user_id": "10000004", "role": "1"}, {"user_id": "10000005", "role": "2"},
                   {"user_id": "10000006", "role": "3"}, {"user_id": "10000007", "role": "3"}]},
      {"group_id": "2000000005", "group_no": "600005", "group_name": "读书会",
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "2"},
                   {"user_id": "10000006", "role": "3"}]}
    ]
  })");
}

// A remark goes to user_alias and a group alias to member_alias. An argument left out is stored as
// empty text, so the name rules are tested with empty aliases, not with missing ones.
Ref<ZVGroupItemsDatModel> member(const char* id, const char* role, const char* userName,
                                 const char* remark = "", const char* groupAlias = "") {
    auto m = alloc<ZVGroupItemsDatModel>();
    m->user_id = std::string(id);
    m->role = std::string(role);
    m->user_name = std::string(userName);
    m->user_alias = std::string(remark);
    m->member_alias = std::string(groupAlias);
    return m;
}

// Gives the names of the logged body fields, not their values, which the tests check in the host's
// state. Sorting makes the result independent of the order the client wrote them in, so expected
// lists must be in alphabetical order.
std::vector<std::string> fieldsOf(const devhost::LogEntry& e) {
    std::vector<std::string> out;
    for (const auto& k : e.body["fields"]) out.push_back(k.get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> idsOf(const ZVGroupMembers& members) {
    return zvGroupUserIds(members);
}

// These rules run on plain records, with no window or host, which is why this is a TEST and not a
// TEST_F.
TEST(GroupManageRules, RowsPickerListsAndTheAcceptedAdminSet) {
    // The owner's two extra rows come first and shift the shared ones: the mute row is row 3 for
    // an owner but row 1 for an admin. The tapRow calls below depend on these positions.
    EXPECT_EQ(zvGroupManageRows(true),
              (std::vector<std::string>{"管理员", "群转让", "设置隐私", "成员禁言"}));
    EXPECT_EQ(zvGroupManageRows(false), (std::vector<std::string>{"设置隐私", "成员禁言"}));

    // Each record covers one naming case: Ann has only a group alias and must stay "Ann", Bea has
    // only a remark, and Cid has both and must show the remark "老C". The owner sits second, so
    // leaving him out also tests that the order of the others is kept.
    const ZVGroupMembers members = {member("1", "3", "Ann", "", "阿安"), member("2", "1", "Owner"),
                                    member("3", "2", "Bea", "小B"),
                                    member("4", "3", "Cid", "老C", "群里的C")};
    // Everyone but the owner, in order; admins start chosen; the picker's
    // name is the remark or the user name, never the group alias.
    const auto candidates = zvGroupAdminCandidates(members);
    EXPECT_EQ(idsOf(candidates), (std::vector<std::string>{"1", "3", "4"}));
    const struct {
        size_t index;
        const char* name;
        const char* selected;
    } named[] = {{0, "Ann", ""}, {1, "Owner", ""}, {2, "小B", "1"}, {3, "老C", ""}};
    // The helper writes name, status and isSelected into the shared records themselves, which the
    // const vector doesn't prevent. The owner at index 1 is filled in too, although the returned
    // list omits him. Only Bea, the one admin, starts with isSelected "1".
    for (const auto& n : named) {
        SCOPED_TRACE(n.index);
        EXPECT_EQ(members[n.index]->name.value_or(""), n.name);
        EXPECT_EQ(members[n.index]->status.value_or(""), "1");
        EXPECT_EQ(members[n.index]->isSelected.value_or(""), n.selected);
    }
    EXPECT_EQ(idsOf(zvGroupMembersOfRole(members, "2")), (std::vector<std::string>{"3"}));
    EXPECT_EQ(idsOf(zvGroupMembersOfRole(members, "3")), (std::vector<std::string>{"1", "4"}));

    // The picker hands back its own vector of records.
    const std::vector<Ref<RXJSONModel>> chosen = {members[0], members[2]};
    EXPECT_EQ(idsOf(zvGroupChosenMembers(std::any(chosen))), (std::vector<std::string>{"1", "3"}));
    // An empty std::any must give an empty list, not a bad_any_cast exception.
    EXPECT_TRUE(zvGroupChosenMembers(std::any()).empty());

    // Accepted: Ann becomes an admin, Bea stays, Cid stays a member, and an
    // admin left out becomes a member; the owner never changes.
    zvGroupApplyAdminSet(members, {"1", "3", "2"});
    EXPECT_EQ(members[0]->role, "2");
    EXPECT_EQ(members[1]->role, "1");
    EXPECT_EQ(members[2]->role, "2");
    EXPECT_EQ(members[3]->role, "3");
    zvGroupApplyAdminSet(members, {"1"});
    EXPECT_EQ(members[2]->role, "3");
}

// What the picker double was opened with, and its completion.
struct Picked {
    // -1 means the picker has not been opened, which lets a test prove that a tap was refused
    // before reaching it.
    int64_t mode = -1;
    std::vector<std::string> ids;
    std::vector<std::string> names;
    std::string groupId, groupName;
    // Empty until the picker opens, and calling an empty std::function throws. Tests therefore
    // assert the mode before they call it.
    std::function<void(const std::any&)> done;
};

class GroupManageTest : public metest::MeTest {
  protected:
    // Virtual so that a derived fixture can choose another window size. SetUp calls it after
    // construction, when the override is already in effect.
    virtual const platform::ScreenPreset& screen() const { return platform::Screen375x667; }
    void SetUp() override {
        startHost(manageSeed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string(kDave);
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow(screen());
        ZVGroupsScreens::install();
        // Set after install, so an opener registered there can't replace this double. It opens no
        // screen: it records what it was given, and the test plays the user's choice by calling
        // picked.done.
        ZVOpeners::shared().ZVFriendDeleteVc.pushForGroup.set(
            [this](ZVOpeners::From, const std::any& params, int64_t mode,
                   const std::string& groupId, const std::string& groupName,
                   std::function<void(const std::any&)> done) {
                // Starts from a blank record, because the ids and names are appended and would
                // otherwise pile up when a test opens the picker twice.
                picked = Picked{};
                picked.mode = mode;
                for (const auto& m : std::any_cast<ZVGroupMembers>(params)) {
                    picked.ids.push_back(m->user_id.value_or(""));
                    picked.names.push_back(m->name.value_or(""));
                }
                picked.groupId = groupId;
                picked.groupName = groupName;
                picked.done = std::move(done);
            });
    }
    bool until(const std::function<bool()>& pred) {
        // Each try lets 0.05 seconds pass before it asks the predicate, so pending replies and
        // layout get a chance to run first. Use this for anything that follows a request; a plain
        // check right after the call would look too early.
        return waitUntil([&] {
            settle(0.05);
            return pred();
        });
    }
    // Chat info, then its management row, as a person reaches it.
    Ref<ZVGroupManageVc> open(const std::string& groupId) {
        ZVOpeners::shared().ZVGroupMaterialVc.pushFromVC(nav->topViewController(), groupId, 1,
                                                         [] {});
        settle();
        info = std::dynamic_pointer_cast<ZVGroupMaterialVc>(nav->topViewController());
        // The bottom label appears once the group has loaded, and the management row needs that
        // loaded group. A null result means that a screen didn't open or load, so callers assert
        // it before use. The info screen is kept in a field because recordRole reads its members.
        if (!info || !until([&] { return info->bottomLabel() != nullptr; })) return nullptr;
        info->didSelectRowAtIndexPath(*info->myTableView(), NSIndexPath::indexPathForRow(2, 0));
        settle();
        return std::dynamic_pointer_cast<ZVGroupManageVc>(nav->topViewController());
    }
    // Takes section first and row second, the reverse of indexPathForRow, so tapRow(vc, 1, 0) is
    // the first row of the second section.
    void tapRow(const Ref<ZVGroupManageVc>& vc, int64_t section, int64_t row) {
        vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(row, section));
        settle(0.5);
    }
    // Reads the role the service holds, while recordRole reads the one in the client's loaded
    // records. Comparing the two shows whether the client changed its copy before the service
    // agreed. Empty text means the user is not in the group.
    std::string hostRole(const std::string& groupId, const std::string& userId) {
        std::string role;
        server_->withState([&](devhost::State& st) {
            if (auto m = st.member(groupId, userId)) role = m->role;
        });
        return role;
    }
    // The management and privacy lists' frames for this screen.
    void expectListFrames(CGFloat listHeight, const char* shot);
    // Needs a successful open first, since it reads the group loaded by the info screen.
    std::string recordRole(const std::string& userId) {
        for (const auto& m : info->myGroupMode()->groupUsers)
            if (m->user_id == userId) return m->role.value_or("");
        return "";
    }

    Picked picked;
    Ref<ZVGroupMaterialVc> info;
};

TEST_F(GroupManageTest, TheOwnerAndAnAdminSeeTheirRows) {
    const struct {
        const char* group;
        bool host;
        std::vector<std::string> rows;
        const char* shot;
    } cases[] = {
        {kHike, true, {"管理员", "群转让", "设置隐私", "成员禁言"}, "group_manage_owner.png"},
        {kBooks, false, {"设置隐私", "成员禁言"}, "group_manage_admin.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        auto vc = open(c.group);
        ASSERT_TRUE(vc);
        EXPECT_EQ(vc->isHost(), c.host);
        EXPECT_EQ(vc->dataAr(), c.rows);
        EXPECT_TRUE(shows("群管理"));
        EXPECT_TRUE(shows("群名称"));
        for (const auto& row : c.rows) EXPECT_TRUE(shows(row)) << row;
        EXPECT_EQ(vc->numberOfRowsInSection(*vc->myTableView(), 1), int64_t(c.rows.size()));
        screenshot(c.shot);
        // open pushes two screens, so the stack goes back to its root before the next case starts.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(GroupManageTest, AdminsAreWrittenOnlyAfterTheServiceTookThem) {
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    tapRow(vc, 1, 0);
    ASSERT_EQ(picked.mode, 3);
    EXPECT_EQ(picked.ids, (std::vector<std::string>{kEve, kFrank, kGrace}));
    EXPECT_EQ(picked.groupId, kHike);

    // Refused: every record keeps its role, the message shows.
    fault(kAdminSetup, {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    // The copied vector still points to the info screen's own records. A role written too early
    // would therefore show at once in recordRole.
    auto records = info->myGroupMode()->groupUsers;
    ZVGroupMembers chosen;
    for (const auto& m : records)
        if (m->user_id == kFrank || m->user_id == kEve) chosen.push_back(m);
    picked.done(std::any(chosen));
    ASSERT_TRUE(until([&] { return shows("noPermission"); }));
    EXPECT_EQ(recordRole(kFrank), "3");
    EXPECT_EQ(hostRole(kHike, kFrank), "3");
    settle(2.5);

    // Accepted: the whole new set goes; Frank's record and the host agree;
    // the chat-info screen reloads its members.
    clearLog();
    picked.done(std::any(chosen));
    ASSERT_TRUE(until([&] { return hostLog(kAdminSetup).size() == 1; }));
    // The host logs a request before the client has handled its reply, so the record needs a wait
    // of its own.
    ASSERT_TRUE(until([&] { return recordRole(kFrank) == "2"; }));
    EXPECT_EQ(hostRole(kHike, kFrank), "2");
    EXPECT_EQ(hostRole(kHike, kEve), "2");
    EXPECT_EQ(hostRole(kHike, kGrace), "3");
    EXPECT_TRUE(until([&] { return !hostLog("/api/srvc/v1/groupMembersGet").empty(); }));
}

TEST_F(GroupManageTest, HandingOverNeedsAnAdminAndShrinksTheRowsOnlyWhenAccepted) {
    // An owner with no admin: the toast and no picker.
    server_->withState([&](devhost::State& st) { st.member(kHike, kEve)->role = "3"; });
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    tapRow(vc, 1, 1);
    EXPECT_TRUE(until([&] { return shows(ZVGroupManageVc::kNoAdmin); }));
    EXPECT_EQ(picked.mode, -1);
    nav->popToRootViewControllerAnimated(false);
    settle(2.5);

    // The group is opened again after the role is restored, because the screen works on the
    // members it loaded when it opened.
    server_->withState([&](devhost::State& st) { st.member(kHike, kEve)->role = "2"; });
    vc = open(kHike);
    ASSERT_TRUE(vc);
    tapRow(vc, 1, 1);
    ASSERT_EQ(picked.mode, 7);
    EXPECT_EQ(picked.ids, (std::vector<std::string>{kEve}));
    EXPECT_EQ(picked.groupName, "周末徒步");

    fault(kAbdicate, {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    // This completion takes one user id as a std::string, not a list of records. The explicit
    // conversion matters, since a std::any holding a const char* is a different type.
    picked.done(std::any(std::string(kEve)));
    ASSERT_TRUE(until([&] { return shows("noPermission"); }));
    EXPECT_EQ(vc->dataAr().size(), 4u);
    EXPECT_EQ(hostRole(kHike, kDave), "1");
    settle(2.5);

    picked.done(std::any(std::string(kEve)));
    // The four owner rows shrink to the two an admin has. On the host Eve becomes "1" and Dave
    // drops to "3", an ordinary member, not an admin.
    ASSERT_TRUE(until([&] { return vc->dataAr().size() == 2; }));
    EXPECT_FALSE(vc->isHost());
    EXPECT_EQ(hostRole(kHike, kEve), "1");
    EXPECT_EQ(hostRole(kHike, kDave), "3");
    EXPECT_FALSE(shows("群转让"));
}

TEST_F(GroupManageTest, TheMutePickerOffersOrdinaryMembersOnly) {
    auto vc = open(kBooks);
    ASSERT_TRUE(vc);
    tapRow(vc, 1, 1);  // an admin's second row
    ASSERT_EQ(picked.mode, 8);
    // Eve as owner and Dave as admin are both left out, which leaves Frank.
    EXPECT_EQ(picked.ids, (std::vector<std::string>{kFrank}));
    EXPECT_EQ(picked.names, (std::vector<std::string>{"Frank"}));
    EXPECT_EQ(picked.groupId, kBooks);
}

TEST_F(GroupManageTest, RenamingKeepsTheServersIntroductionAndRenamesTheConversation) {
    // The conversation is stored under the old title first, so that the last checks can show the
    // rename reached it as well as the group.
    auto conversation = KBMSGConversation::groupConversationWithGroupId(kHike);
    ASSERT_TRUE(conversation);
    conversation->title = std::string("周末徒步");
    KBChatManager::sharedManager()->addConversation(conversation);

    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    tapRow(vc, 0, 0);
    auto editor = std::dynamic_pointer_cast<ZVSettingNikNameVc>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->groupMode());
    EXPECT_EQ(editor->textFileld()->text(), "周末徒步");
    EXPECT_TRUE(shows("设置群名称"));
    EXPECT_TRUE(shows("佐维名称"));
    screenshot("group_rename.png");

    // Empty: the message, nothing sent.
    editor->tapActions();
    EXPECT_EQ(editor->textFileld()->placeholder(), ZVSettingNikNameVc::kGroupPlaceholder);
    editor->actiongClicked();
    EXPECT_TRUE(until([&] { return shows(ZVSettingNikNameVc::kEmptyName); }));
    EXPECT_TRUE(hostLog(kGroupUpdate).empty());
    settle(2.5);

    // Eve rewrote the introduction after the screen loaded the group.
    server_->withState([&](devhost::State& st) { st.groups.at(kHike).group_info = "改到周日"; });
    editor->textFileld()->setText("秋季徒步");
    editor->actiongClicked();
    // The second tap comes while the first request is still out and must add none; the log is
    // expected to hold exactly one.
    editor->actiongClicked();
    ASSERT_TRUE(until([&] { return nav->topViewController() == vc; }));
    ASSERT_EQ(hostLog(kGroupUpdate).size(), 1u);
    // The update carries group_info along with the name. Sending the text loaded with the screen,
    // "每周六出发", would overwrite Eve's newer one, so the body has to hold what the service has now,
    // "改到周日".
    EXPECT_EQ(fieldsOf(hostLog(kGroupUpdate)[0]),
              (std::vector<std::string>{"group_id", "group_info", "group_name"}));
    std::string name, intro;
    server_->withState([&](devhost::State& st) {
        name = st.groups.at(kHike).group_name;
        intro = st.groups.at(kHike).group_info;
    });
    EXPECT_EQ(name, "秋季徒步");
    EXPECT_EQ(intro, "改到周日");
    EXPECT_EQ(vc->myGroupMode()->group_name, "秋季徒步");
    settle();
    EXPECT_TRUE(shows("秋季徒步"));
    auto stored = KBMSGConversation::groupConversationWithGroupId(kHike);
    EXPECT_EQ(stored->title, "秋季徒步");
    EXPECT_EQ(stored->name, "秋季徒步");
}

TEST_F(GroupManageTest, ARefusedRenameKeepsTheEditorOpen) {
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    tapRow(vc, 0, 0);
    auto editor = std::dynamic_pointer_cast<ZVSettingNikNameVc>(nav->topViewController());
    ASSERT_TRUE(editor);
    fault(kGroupUpdate, {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    editor->textFileld()->setText("别名");
    editor->actiongClicked();
    ASSERT_TRUE(until([&] { return shows("noPermission"); }));
    EXPECT_EQ(nav->topViewController(), editor);
    EXPECT_EQ(vc->myGroupMode()->group_name, "周末徒步");
}

TEST_F(GroupManageTest, TheGroupAvatarIsUploadedForTheGroup) {
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    vc->changeAvatar();
    settle();
    auto avatar = std::dynamic_pointer_cast<ZVUserHeaderImageVc>(nav->topViewController());
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(avatar->groupModel());
    EXPECT_TRUE(shows("群头像"));
    auto image = UIImage::imageNamed("icon_Me_MoreSetting");
    ASSERT_TRUE(image);
    avatar->uploadImage(image);
    ASSERT_TRUE(until([&] { return nav->topViewController() == vc; }));
    const auto put = hostLog("/api/file/v2/put");
    ASSERT_EQ(put.size(), 1u);
    std::string key;
    // Indexing by the group id shows that the picture was filed under the group and not under
    // Dave. If there is no entry, the key stays empty and the next check fails.
    server_->withState([&](devhost::State& st) { key = st.avatars[kHike]; });
    EXPECT_FALSE(key.empty());
    nav->popToRootViewControllerAnimated(false);
    settle(1);
}

// ---- privacy ----

class GroupPrivacyTest : public GroupManageTest {
  protected:
    // Returns before the flags are read. Wait for myGroupMode before using the switches; until
    // then they are hidden.
    Ref<ZVSettingGroupPrivatVc> privacy(const std::string& groupId) {
        auto vc = ZVSettingGroupPrivatVc::pushFromVC(nav->topViewController(), groupId);
        settle(0.2);
        return vc;
    }
    // Looks only at the hiking group. A flag the host doesn't hold gives empty text, which differs
    // from "0".
    std::string hostFlag(const char* key) {
        std::string v;
        server_->withState([&](devhost::State& st) {
            auto& f = st.groups.at(kHike).flags;
            v = f.count(key) ? f.at(key) : "";
        });
        return v;
    }
    // A missing cell, a hidden switch and a switch that is off all read as false, so the result
    // means something only once the flags are loaded. Rows 0 to 3 are is_manual_validate,
    // is_allow_card, is_allow_find and is_allow_invited.
    std::vector<bool> switches(const Ref<ZVSettingGroupPrivatVc>& vc) {
        std::vector<bool> on;
        for (int64_t row = 0; row < 5; ++row) {
            auto cell = std::dynamic_pointer_cast<ZVPrivateSettingCell>(
                vc->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
            on.push_back(cell && !cell->mySwitch()->isHidden() && cell->mySwitch()->isOn());
        }
        return on;
    }
};

TEST_F(GroupPrivacyTest, SwitchesShowTheReadFlagsAndEachChangeSendsAllSix) {
    // A read that fails: five titled rows and no switch to change.
    fault("/api/srvc/v1/groupPrivateGet", {{"drop", "before_reply"}});
    auto failed = privacy(kHike);
    ASSERT_TRUE(failed);
    settle(1);
    EXPECT_FALSE(failed->myGroupMode());
    for (const auto& title : ZVSettingGroupPrivatVc::titles()) EXPECT_TRUE(shows(title)) << title;
    const auto cells = failed->myTableView()->visibleCells();
    EXPECT_EQ(cells.size(), 5u);
    for (const auto& c : cells) {
        auto cell = std::dynamic_pointer_cast<ZVPrivateSettingCell>(c);
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->mySwitch()->isHidden());
    }
    screenshot("group_privacy_before.png");
    nav->popToRootViewControllerAnimated(false);
    settle(2.5);

    server_->withState([&](devhost::State& st) {
        auto& f = st.groups.at(kHike).flags;
        // Five flags on and one off give a known pattern: only row 0 must read false. There are
        // six flags but five rows, so one flag has no switch and can be checked only in the
        // request and on the host.
        for (const char* k : {"is_allow_add", "is_allow_card", "is_allow_find", "is_allow_invited",
                              "is_allow_share"})
            f[k] = "1";
        f["is_manual_validate"] = "0";
    });
    auto vc = privacy(kHike);
    ASSERT_TRUE(until([&] { return vc->myGroupMode() != nullptr; }));
    settle(0.2);
    EXPECT_EQ(switches(vc), (std::vector<bool>{false, true, true, true, true}));
    screenshot("group_privacy_after.png");

    // Find-by-number off: the body holds the group and all six flags.
    vc->cellNo(2, "0");
    ASSERT_TRUE(until([&] { return hostLog(kPrivateUpdate).size() == 1; }));
    EXPECT_EQ(
        fieldsOf(hostLog(kPrivateUpdate)[0]),
        (std::vector<std::string>{"group_id", "is_allow_add", "is_allow_card", "is_allow_find",
                                  "is_allow_invited", "is_allow_share", "is_manual_validate"}));
    ASSERT_TRUE(until([&] { return !vc->updating(); }));
    // Only is_allow_find may differ from the values set above. The other five went out in the same
    // body and must arrive unchanged.
    const struct {
        const char* flag;
        const char* value;
    } held[] = {{"is_allow_find", "0"},    {"is_allow_add", "1"},   {"is_allow_card", "1"},
                {"is_allow_invited", "1"}, {"is_allow_share", "1"}, {"is_manual_validate", "0"}};
    for (const auto& h : held) EXPECT_EQ(hostFlag(h.flag), h.value) << h.flag;
    // The cached group list is synchronised, so the other group screens
    // read the new flag.
    EXPECT_TRUE(until([&] {
        auto record = ZVDetermineFriend::getGroupInforWith(kHike);
        return record && record->is_allow_find == "0";
    }));
}

TEST_F(GroupPrivacyTest, ARefusedOrFailedChangeTurnsBackAndIsNeverSentAgain) {
    const struct {
        const char* name;
        devhost::Json action;
        const char* message;  // what the toast shows, if anything of its own
    } cases[] = {
        {"refused", {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}}, "noPermission"},
        {"dropped", {{"drop", "before_reply"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto vc = privacy(kHike);
        ASSERT_TRUE(until([&] { return vc->myGroupMode() != nullptr; }));
        const auto before = switches(vc);
        // The case turns row 0 on, so it proves nothing unless that row starts off.
        ASSERT_FALSE(before[0]);
        fault(kPrivateUpdate, c.action);
        clearLog();
        vc->cellNo(0, "1");
        // The row shows the new value at once, before any reply; the failure is what later turns
        // it back.
        EXPECT_TRUE(vc->cellNoOrYes(0));
        ASSERT_TRUE(until([&] { return !vc->updating(); }));
        if (c.message) {
            EXPECT_TRUE(until([&] { return shows(c.message); }));
        }
        EXPECT_FALSE(vc->cellNoOrYes(0));
        EXPECT_EQ(switches(vc), before);
        // Compared with "1" instead of "0" because the seed sets no flags and hostFlag may give
        // empty text here.
        EXPECT_NE(hostFlag("is_manual_validate"), "1");
        settle(2.5);

        // The next change carries the value the service holds.
        const size_t sent = hostLog(kPrivateUpdate).size();
        // Each change sends every flag, so changing row 1 also shows what the client now believes
        // about row 0. If the failed "1" had been kept, it would reach the host here, and
        // is_manual_validate would not be "0".
        vc->cellNo(1, "0");
        ASSERT_TRUE(until([&] { return hostLog(kPrivateUpdate).size() == sent + 1; }));
        ASSERT_TRUE(until([&] { return !vc->updating(); }));
        EXPECT_EQ(hostFlag("is_manual_validate"), "0");
        EXPECT_EQ(hostFlag("is_allow_card"), "0");
        // Switches row 1 back on so that the next case starts from the same flags.
        vc->cellNo(1, "1");
        ASSERT_TRUE(
            until([&] { return hostLog(kPrivateUpdate).size() == sent + 2 && !vc->updating(); }));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(GroupPrivacyTest, QuickChangesGoOneAfterTheOtherWithBothInTheSecond) {
    auto vc = privacy(kHike);
    ASSERT_TRUE(until([&] { return vc->myGroupMode() != nullptr; }));
    // Holds the first reply for half a second so that the next two changes arrive while it is out.
    // Row 3 waits its turn and the repeat on row 0 is dropped, which makes two requests. Had the
    // repeat been taken, is_manual_validate would not end as "1".
    fault(kPrivateUpdate, {{"delay_ms", 500}});
    vc->cellNo(0, "1");
    vc->cellNo(3, "0");
    // The row whose change is out takes no second change meanwhile.
    vc->cellNo(0, "0");
    EXPECT_TRUE(vc->cellNoOrYes(0));
    ASSERT_TRUE(until([&] { return hostLog(kPrivateUpdate).size() == 2 && !vc->updating(); }));
    // The second kept the first's change: both hold.
    EXPECT_EQ(hostFlag("is_manual_validate"), "1");
    EXPECT_EQ(hostFlag("is_allow_invited"), "0");

    // A member's read is allowed but his change is refused by the host.
    server_->withState([&](devhost::State& st) { st.member(kHike, kDave)->role = "3"; });
    vc->cellNo(4, "0");
    EXPECT_TRUE(until([&] { return shows("noPermission"); }));
    ASSERT_TRUE(until([&] { return !vc->updating(); }));
    EXPECT_TRUE(vc->cellNoOrYes(4));
}

// The lists fill the screen below the navigation bar, which is taller from
// 812 points up; the privacy list starts 21 points down.
class GroupManageTallTest : public GroupManageTest {
  protected:
    const platform::ScreenPreset& screen() const override { return platform::Screen375x812; }
};

// ASSERT_TRUE returns only from this helper, not from the test that calls it, so nothing that
// depends on its success should follow the call.
void GroupManageTest::expectListFrames(CGFloat listHeight, const char* shot) {
    auto vc = open(kHike);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->myTableView()->frame(), CGRectMake(0, 0, 375, listHeight));
    auto privacy = ZVSettingGroupPrivatVc::pushFromVC(vc, kHike);
    ASSERT_TRUE(until([&] { return privacy->myGroupMode() != nullptr; }));
    EXPECT_EQ(privacy->myTableView()->frame(), CGRectMake(0, 21, 375, listHeight));
    settle();
    if (shot) screenshot(shot);
    nav->popToRootViewControllerAnimated(false);
    settle();
}

TEST_F(GroupManageTest, ListsFillTheScreenBelowTheBar) {
    // 667 less a bar of 64 gives a list 603 high; on the taller screen, 812 less 88 gives 724.
    expectListFrames(667 - 64, nullptr);
}

TEST_F(GroupManageTallTest, ListsFillTheScreenBelowTheBar) {
    expectListFrames(812 - 88, "group_privacy_812.png");
}

}  // namespace
}  // namespace groupsmanage
