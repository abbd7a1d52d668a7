// The app's chat context: once installed, message building names one-to-one
// senders from the cached friend list and group senders from the loaded
// members of the open group.
#include "PhoneClient/Modules/Chat/M/Members/KBChatContextInstall.h"

#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Contacts/ContactTestKit.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatGroupManager.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"

namespace {

constexpr const char* kGroup = "2000000001";

// Builds a text message as it arrives. The name is one that no friend or member has and the role
// is empty, so a different value in the result must come from the chat context.
Ref<KBMsgListItemModel> textFrom(const std::string& sender, const std::string& room) {
    auto r = alloc<KBMsgListItemModel>();
    r->msg_id = "1042";
    r->sender = sender;
    r->chatroom = room;
    r->msg_type = "msg";
    r->msg = "hi";
    r->name = "name-on-the-wire";
    r->role = "";
    r->time = 1767225600123.0;
    return r;
}

class KBChatContextInstallTest : public ::testing::Test {
  protected:
    // The group manager gets the store opened here, and the member rows are saved and loaded
    // through the manager. A failed open is fatal in `SetUp`, so gtest skips the test body.
    void SetUp() override {
        store = chat::store::BGStore::open(chat::store::BGStore::defaultPath());
        ASSERT_NE(store, nullptr);
        KBChatGroupManager::sharedManager()->setStore(store);
    }
    // The shared context is process-wide: the next test starts from the
    // default one.
    void TearDown() override { KBChatContext::setShared(nullptr); }

    // Declared before `store`, so it is destroyed after the fixture lets go of its reference to
    // the store.
    platform::testing::Harness harness;
    std::shared_ptr<chat::store::BGStore> store;
};

TEST_F(KBChatContextInstallTest, InstallingTwiceKeepsOneContext) {
    installChatContext();
    auto first = KBChatContext::shared();
    // The cast tells the app's context from the default one; without it the comparison below would
    // also pass if installing did nothing.
    ASSERT_NE(std::dynamic_pointer_cast<KBChatAppContext>(first), nullptr);
    installChatContext();
    EXPECT_EQ(KBChatContext::shared(), first);
}

TEST_F(KBChatContextInstallTest, GroupSenderShowsTheMembersNameAndRole) {
    auto admin = alloc<ZVGroupItemsDatModel>();
    admin->user_id = "10000002";
    admin->user_name = "Bob";
    admin->user_alias = "Bobby";
    admin->role = "2";
    auto plain = alloc<ZVGroupItemsDatModel>();
    plain->user_id = "10000003";
    plain->user_name = "Carol";
    plain->user_alias = "";
    plain->role = "3";
    auto manager = KBChatGroupManager::sharedManager();
    // Saving alone is not enough: the members must be loaded for this room, and the queued work
    // has to finish before names are looked up.
    manager->saveDBModelNSArray({admin, plain}, kGroup);
    manager->getAllGroupmembersFromDBforChatRoom(kGroup);
    platform::testing::runUntilIdle();

    // The 2 goes with a group room; the one-to-one test passes 1.
    const KBChatRoomInfo room{kGroup, 2};
    // Before installing, the default context knows no members.
    auto before = KBChatinfoData::cofigMessageForModel(*textFrom("10000002", kGroup), room);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->nickname, "name-on-the-wire");

    installChatContext();
    struct Case {
        std::string sender, nickname, role;
    };
    // Bob's alias "Bobby" wins over his user name. Carol's alias is empty, so her user name is
    // used. 10000009 is not a member, so the name from the wire and the empty role stay.
    for (const Case& c : {Case{"10000002", "Bobby", "2"}, Case{"10000003", "Carol", "3"},
                          Case{"10000009", "name-on-the-wire", ""}}) {
        SCOPED_TRACE(c.sender);
        auto m = KBChatinfoData::cofigMessageForModel(*textFrom(c.sender, kGroup), room);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->nickname, c.nickname);
        EXPECT_EQ(m->role, c.role);
    }

    // Once the chat closes, the members are no longer known.
    manager->clearSql();
    // The app's context is still installed, so the fallback shows that it asks for the loaded
    // members on each message instead of keeping a copy.
    auto after = KBChatinfoData::cofigMessageForModel(*textFrom("10000002", kGroup), room);
    EXPECT_EQ(after->nickname, "name-on-the-wire");
}

// As with group members, a friend's alias comes first, and an empty one gives way to the name:
// "Bobby" over "Bob", but "Carol" for the second friend.
TEST_F(KBChatContextInstallTest, OneToOneSenderShowsTheCachedFriendsName) {
    auto friends = alloc<ZVFriendListArarryModel>();
    friends->s = "1";
    friends->m = "";
    friends->t = "10";
    friends->dataAr = {
        contacttest::person("10000002", "1", std::string("Bobby"), std::string("Bob")),
        contacttest::person("10000003", "1", std::string(""), std::string("Carol"))};
    // Puts the list where the installed context finds it; the test never passes the list to the
    // context itself.
    friends->saveData();
    installChatContext();

    const std::string room = "1000000110000002";
    const KBChatRoomInfo info{room, 1};
    EXPECT_EQ(KBChatinfoData::cofigMessageForModel(*textFrom("10000002", room), info)->nickname,
              "Bobby");
    EXPECT_EQ(KBChatinfoData::cofigMessageForModel(*textFrom("10000003", room), info)->nickname,
              "Carol");
    // Not a friend: the name sent with the message stays.
    EXPECT_EQ(KBChatinfoData::cofigMessageForModel(*textFrom("10000009", room), info)->nickname,
              "name-on-the-wire");
}

}  // namespace
