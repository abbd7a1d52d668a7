// The cached friend and group lists synchronise against the host: the
// first request asks for everything, each later one only for what changed
// since the cached "t", and the changes merge into the cache by status.
#include <algorithm>
#include <climits>
#include <functional>

#include "Foundation/NSNotificationCenter.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "tests/e2e/chat/ChatE2EFixture.h"

namespace chate2e {
namespace {

using devhost::Json;
using platform::testing::waitFor;

class ContactListsTest : public ChatE2ETest {
  protected:
    // Runs one synchronisation to its end; whether it replaced the cache.
    template <class Sync>
    static bool run(Sync sync) {
        auto calls = std::make_shared<int>(0);
        auto saved = std::make_shared<bool>(false);
        sync([calls, saved](bool s) {
            *saved = s;
            ++*calls;
        });
        EXPECT_TRUE(waitFor([calls] { return *calls > 0; }));
        return *saved;
    }
    static bool syncFriends() { return run(ZVFriendListArarryModel::onlyGetFriendListData); }
    static bool syncGroups() { return run(ZVGroupListArarryModel::onlyGetGroupData); }

    static std::vector<std::string> friendIds() {
        std::vector<std::string> out;
        if (auto cached = ZVFriendListArarryModel::getData())
            for (const auto& f : cached->dataAr) out.push_back(f->user_id.value_or("?"));
        return out;
    }
    static std::vector<std::string> groupIds() {
        std::vector<std::string> out;
        if (auto cached = ZVGroupListArarryModel::getData())
            for (const auto& g : cached->dataAr) out.push_back(g->group_id.value_or("?"));
        return out;
    }

    // Whether the latest request to `path` named a "time" field.
    bool lastAskedSince(const std::string& path) {
        auto sent = requestLog(path);
        return !sent.empty() && sent.back().body.dump().find("time") != std::string::npos;
    }

    // Changes the host's state directly, as its own handlers would.
    void onHost(const std::function<void(devhost::State&)>& change) { server_->withState(change); }
};

TEST_F(ContactListsTest, FriendListSyncsIncrementallyAndMergesByStatus) {
    constexpr const char* kPath = "/api/srvc/v1/friendListGet";
    ASSERT_TRUE(syncFriends());
    EXPECT_EQ(friendIds(), (std::vector<std::string>{kBob}));
    auto first = ZVFriendListArarryModel::getData();
    ASSERT_TRUE(first && first->t && !first->t->empty());

    // Alice gives Bob a remark and becomes Carol's friend.
    onHost([](devhost::State& st) {
        auto& bob = st.friends[{kAlice, kBob}];
        bob.user_alias = "老鲍";
        bob.stamp = st.tick();
        st.friends[{kAlice, kCarol}].stamp = st.tick();
        st.friends[{kCarol, kAlice}].stamp = st.tick();
    });
    ASSERT_TRUE(syncFriends());
    EXPECT_TRUE(lastAskedSince(kPath));
    EXPECT_EQ(friendIds(), (std::vector<std::string>{kBob, kCarol}));
    auto second = ZVFriendListArarryModel::getData();
    ASSERT_TRUE(second);
    EXPECT_NE(second->t, first->t);
    EXPECT_EQ(second->dataAr[0]->name, "老鲍");
    EXPECT_EQ(second->dataAr[1]->name, "Carol");

    // Bob is removed: the next change list carries him with status "0",
    // and the merge drops him.
    onHost([](devhost::State& st) {
        auto& bob = st.friends[{kAlice, kBob}];
        bob.deleted = true;
        bob.stamp = st.tick();
    });
    ASSERT_TRUE(syncFriends());
    EXPECT_EQ(friendIds(), (std::vector<std::string>{kCarol}));

    // Nothing changed: the list stays, the cached time moves on.
    const auto before = ZVFriendListArarryModel::getData()->t;
    ASSERT_TRUE(syncFriends());
    EXPECT_EQ(friendIds(), (std::vector<std::string>{kCarol}));
    EXPECT_NE(ZVFriendListArarryModel::getData()->t, before);
    EXPECT_EQ(requestLog(kPath).size(), 4u);
}

TEST_F(ContactListsTest, GroupListSyncsIncrementallyAndMergesByStatus) {
    constexpr const char* kPath = "/api/srvc/v1/groupListGet";
    ASSERT_TRUE(syncGroups());
    EXPECT_EQ(groupIds(), (std::vector<std::string>{kGroup}));
    auto first = ZVGroupListArarryModel::getData();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->dataAr[0]->name, "开发群");
    EXPECT_EQ(first->dataAr[0]->role, "1");

    // A second group with Alice in it, and Alice mutes the first.
    onHost([](devhost::State& st) {
        const int64_t now = st.tick();
        auto& g = st.groups["2000000002"];
        g.group_id = "2000000002";
        g.group_no = "600002";
        g.group_name = "第二群";
        g.info_stamp = now;
        auto& m = g.members[kAlice];
        m.role = "3";
        m.joined = now;
        m.periods.push_back({now, INT64_MAX});
        m.stamp = now;
        auto& mine = st.groups[kGroup].members[kAlice];
        mine.is_mute = "1";
        mine.stamp = st.tick();
    });
    ASSERT_TRUE(syncGroups());
    EXPECT_TRUE(lastAskedSince(kPath));
    EXPECT_EQ(groupIds(), (std::vector<std::string>{kGroup, "2000000002"}));
    auto second = ZVGroupListArarryModel::getData();
    EXPECT_EQ(second->dataAr[0]->is_mute, "1");
    EXPECT_EQ(second->dataAr[1]->name, "第二群");

    // Alice leaves the first group: it comes once with status "0" and goes.
    onHost([](devhost::State& st) {
        const int64_t now = st.tick();
        auto& mine = st.groups[kGroup].members[kAlice];
        mine.left = true;
        if (!mine.periods.empty()) mine.periods.back().second = now;
        mine.stamp = now;
    });
    ASSERT_TRUE(syncGroups());
    EXPECT_EQ(groupIds(), (std::vector<std::string>{"2000000002"}));
    EXPECT_EQ(requestLog(kPath).size(), 3u);
}

TEST_F(ContactListsTest, AMutedGroupsPushedMessagesPlayNoSound) {
    onHost([](devhost::State& st) {
        auto& mine = st.groups[kGroup].members[kAlice];
        mine.is_mute = "1";
        mine.stamp = st.tick();
    });
    ASSERT_TRUE(syncGroups());
    int sounds = 0;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        "kVoicePlay", nullptr, nullptr, [&](const NSNotification&) { ++sounds; });

    auto tab = std::make_shared<ChatsTab>();
    socket()->addDelegate(tab, std::nullopt);
    ASSERT_EQ(bobSends(kGroup, "msg", "quiet please").value("s", ""), "1");
    ASSERT_EQ(bobSends(kAliceBob, "msg", "loud").value("s", ""), "1");
    ASSERT_TRUE(waitFor([&] { return tab->received.size() == 2; }));
    EXPECT_EQ(sounds, 1);  // only the one-to-one message
    EXPECT_EQ(rows(kGroup).size(), 1u);
    EXPECT_TRUE(tab->settle());
}

}  // namespace
}  // namespace chate2e
