// The contact picker's group modes against the local service host: a new
// group made of the chosen friends (with the one whose privacy refuses
// named), members invited to and removed from a group, and a group's mute
// list read from the host, changed and sent back.
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Screens/ZVContactsInstall.h"
#include "modules/contacts/Screens/ZVFriendDeleteVc.h"
#include "tests/modules/me/MeFixture.h"

namespace {

// Runs the picker's group tasks and compares what the host holds afterwards with what was tapped.
// Modes 4, 5 and 8 (invite, remove, mute) go through openForGroup(), which passes the group's id,
// name and members and keeps the callback's value in handedBack; mode 6 has no group yet and is
// opened directly. Requests are awaited through the host's log or the return to the home screen,
// and only then is the host's state read. This id is repeated in the seed's JSON, and the two must
// change together.
constexpr const char* kGroup = "2000000007";

// Dave holds role 1 in the group, 张三 and amy role 3, while 李四 and Zed are friends outside it. 李四
// refuses group invitations, which gives both the create and the invite test one failing person,
// and 张三 starts out muted.
devhost::Json groupModesSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "password": "abc12345", "user_name": "Dave"},
      {"user_id": "10000041", "zv_id": "M000000041", "user_name": "张三"},
      {"user_id": "10000042", "zv_id": "M000000042", "user_name": "李四",
       "privacy": {"is_allow_invite_to_group": "0"}},
      {"user_id": "10000044", "zv_id": "M000000044", "user_name": "Zed"},
      {"user_id": "10000045", "zv_id": "M000000045", "user_name": "amy"}
    ],
    "friends": [{"a": "10000004", "b": "10000041"}, {"a": "10000004", "b": "10000042", "a_alias": "阿四"},
                {"a": "10000004", "b": "10000044"}, {"a": "10000004", "b": "10000045"}],
    "groups": [{"group_id": "2000000007", "group_name": "周末",
                "members": [{"user_id": "10000004", "role": "1"}, {"user_id": "10000041", "role": "3"},
                            {"user_id": "10000045", "role": "3"}],
                "ban_list": ["10000041"]}]
  })");
}

class PickerGroupModesTest : public metest::MeTest {
  protected:
    // The member limit is stored before a picker opens and lies far above the few people chosen
    // here.
    void SetUp() override {
        startHost(groupModesSeed());
        startWindow();
        ZVContactsScreens::install();
        auto limits = ZVBaseConfigGModel::getData();
        limits->group_member_max = "5000";
        limits->saveData();
    }
    // Opens the picker in a member mode on the seeded group with `handed`
    // (the group's members as the group screens hand them in).
    Ref<ZVFriendDeleteVc> openForGroup(int64_t mode, std::any handed) {
        // The callback writes to a fixture member rather than a local, because it can run after
        // this function has returned.
        ZVOpeners::shared().ZVFriendDeleteVc.pushForGroup(
            home, handed, mode, kGroup, "周末", [this](const std::any& v) { handedBack = v; });
        // The screen just pushed is found as the top controller, so an earlier picker must be gone
        // before this is called again. The result is null if the cast fails, and callers assert
        // it.
        auto vc = std::dynamic_pointer_cast<ZVFriendDeleteVc>(nav->topViewController());
        EXPECT_TRUE(vc);
        if (vc) {
            EXPECT_TRUE(waitUntil([&] { return !vc->model().titleAr().empty(); }));
        }
        settle();
        return vc;
    }
    // These ids and names are copied by hand from the seed's group, without Dave, and have to
    // follow changes made there.
    static std::any members() {
        std::vector<Ref<ZVGroupItemsDatModel>> out;
        for (auto [id, name] : {std::pair{"10000041", "张三"}, std::pair{"10000045", "amy"}}) {
            auto m = alloc<ZVGroupItemsDatModel>();
            m->user_id = id;
            m->user_name = name;
            m->role = "3";
            out.push_back(m);
        }
        return out;
    }
    // The current members of `groupId` on the host, by user id.
    std::set<std::string> hostMembers(const std::string& groupId) {
        std::set<std::string> out;
        server_->withState([&](devhost::State& st) {
            // An unknown id, such as an empty one, gives an empty set, so the comparison in the
            // test fails with a readable difference.
            auto g = st.groups.find(groupId);
            if (g == st.groups.end()) return;
            // Someone who has left may still have an entry, marked as left, and must not be
            // counted.
            for (const auto& [id, m] : g->second.members)
                if (!m.left) out.insert(id);
        });
        return out;
    }
    std::set<std::string> hostBanList() {
        std::set<std::string> out;
        // Unlike find() above, at() throws if the group is missing; the seed provides it.
        server_->withState([&](devhost::State& st) { out = st.groups.at(kGroup).ban_list; });
        return out;
    }

    std::any handedBack;
};

TEST_F(PickerGroupModesTest, NewGroupIsMadeAndTheRefusedFriendNamed) {
    std::string made;
    // In this mode the callback delivers the new group's id as a string, which the test needs to
    // look the group up on the host.
    ZVOpeners::shared().ZVFriendDeleteVc.pushFromVC(home, {}, 6, [&](const std::any& v) {
        if (auto* id = std::any_cast<std::string>(&v)) made = *id;
    });
    auto vc = std::dynamic_pointer_cast<ZVFriendDeleteVc>(nav->topViewController());
    ASSERT_TRUE(vc);
    ASSERT_TRUE(waitUntil([&] { return !vc->model().titleAr().empty(); }));
    settle();
    // 李四 is tapped as 阿四, since rows show the alias; the notice about him uses it as well.
    for (const char* n : {"张三", "阿四", "Zed"}) ASSERT_TRUE(tapText(n));
    vc->upData();
    ASSERT_TRUE(waitUntil([&] { return !hostLog("/api/srvc/v1/groupCreate").empty(); }));
    // The picker hands the new group over a moment later.
    settle(3);
    ASSERT_TRUE(waitUntil([&] { return !made.empty(); }));
    EXPECT_EQ(hostLog("/api/srvc/v1/groupCreate").size(), 1u);
    // Dave was not tapped but belongs to the group as its maker: three friends chosen, one
    // refused, plus Dave makes three members.
    EXPECT_EQ(hostMembers(made), (std::set<std::string>{"10000004", "10000041", "10000044"}))
        << "李四 does not let others put him in groups";
    EXPECT_TRUE(shows("成员阿四,无法加入群"));
}

TEST_F(PickerGroupModesTest, InviteAndRemoveMembers) {
    {
        auto vc = openForGroup(4, members());
        ASSERT_TRUE(vc);
        for (const char* n : {"Zed", "阿四"}) ASSERT_TRUE(tapText(n));
        vc->upData();
        // A log entry shows that the request reached the host, not that the screen has handled the
        // answer; the settle after it leaves time for that.
        ASSERT_TRUE(waitUntil([&] { return !hostLog("/api/srvc/v1/groupMembersAdd").empty(); }));
        settle();
        EXPECT_TRUE(shows("阿四,设置隐私加入失败"));
        // The three seeded members plus Zed. One refusal does not undo the invitation of the
        // others.
        EXPECT_EQ(hostMembers(kGroup),
                  (std::set<std::string>{"10000004", "10000041", "10000044", "10000045"}));
        settle(3);
        EXPECT_TRUE(handedBack.has_value()) << "the chosen records come back";
    }
    // The second picker is pushed from home and looked up as the top screen, so the first has to
    // be closed by now.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == home; }));

    handedBack.reset();
    auto vc = openForGroup(5, members());
    ASSERT_TRUE(vc);
    ASSERT_TRUE(tapText("amy"));
    vc->upData();
    ASSERT_TRUE(waitUntil([&] { return !hostLog("/api/srvc/v1/groupMembersSub").empty(); }));
    settle();
    EXPECT_TRUE(shows("成员删除成功"));
    // Zed is here from the invite above, so the two halves depend on their order; amy is the one
    // removed.
    EXPECT_EQ(hostMembers(kGroup), (std::set<std::string>{"10000004", "10000041", "10000044"}));
}

TEST_F(PickerGroupModesTest, MuteListIsReadFromTheHostAndSentBackWhole) {
    auto vc = openForGroup(8, members());
    ASSERT_TRUE(vc);
    // The records passed in carry no mute mark, so this choice can only come from the group's
    // ban_list on the host.
    EXPECT_EQ(vc->model().chosenIds(), std::vector<std::string>{"10000041"})
        << "the host's mute list is shown chosen";
    ASSERT_TRUE(tapText("amy"));
    vc->upData();
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == home; }));
    // 张三 was not tapped, yet he is still muted next to amy: the list sent holds the earlier
    // entries as well as the new one.
    EXPECT_EQ(hostBanList(), (std::set<std::string>{"10000041", "10000045"}));
}

}  // namespace
