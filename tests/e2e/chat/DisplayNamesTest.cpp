// The engine started as the app starts it shows people by the names Alice
// knows them by: a friend's remark in a one-to-one chat, and in a group the
// names and roles of the members the chat screen loaded.
#include <memory>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatContextInstall.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatGroupManager.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "tests/e2e/chat/ChatE2EFixture.h"

namespace chate2e {
namespace {

using devhost::Json;
using platform::testing::waitFor;

struct Shown : KBMSGMessageDelegate {
    std::vector<Ref<KBChatBaseMessage>> received;
    void onReceiveMessage(const Ref<NSObject>& message) override {
        received.push_back(std::dynamic_pointer_cast<KBChatBaseMessage>(message));
    }
};

class DisplayNamesTest : public ChatE2ETest {
  protected:
    void SetUp() override {
        ChatE2ETest::SetUp();
        if (HasFatalFailure()) return;
        socket()->addDelegate(shown_, std::nullopt);
        carolToken_ = control("/__dev/session", Json{{"user_id", kCarol}}).value("token", "");
        ASSERT_FALSE(carolToken_.empty());
    }

    // What the chat screens do when they open: the silent friend-list
    // synchronisation, and for a group its member list from the service,
    // stored and loaded into the member store.
    void openChatScreens() {
        auto synced = std::make_shared<int>(0);
        ZVFriendListArarryModel::onlyGetFriendListData([synced](bool) { ++*synced; });
        ASSERT_TRUE(waitFor([synced] { return *synced > 0; }));

        auto reply =
            call(aliceToken(), "/api/srvc/v1/groupMembersGet", Json{{"d", {{"group_id", kGroup}}}});
        ASSERT_EQ(reply.value("s", ""), "1") << reply.dump();
        std::vector<Ref<ZVGroupItemsDatModel>> members;
        for (const auto& m : reply["d"]["group_members"])
            if (auto member = RXJSONModel::modelWithDictionary<ZVGroupItemsDatModel>(m))
                members.push_back(member);
        ASSERT_EQ(members.size(), 3u);
        auto manager = KBChatGroupManager::sharedManager();
        manager->saveDBModelNSArray(members, kGroup);
        ASSERT_TRUE(waitFor([&] {
            return chat::store::BGStore::shared()
                       ->count(KBChatGroupManager::tableName(kGroup))
                       .value_or(0) == 3;
        }));
        manager->getAllGroupmembersFromDBforChatRoom(kGroup);
        ASSERT_TRUE(waitFor([&] { return manager->allItems().size() == 3; }));
    }

    std::shared_ptr<Shown> shown_ = std::make_shared<Shown>();
    std::string carolToken_;
};

TEST_F(DisplayNamesTest, TheEngineIsStartedOnceWithTheAppsChatContext) {
    EXPECT_TRUE(KBChatEngine::started());
    auto context = KBChatContext::shared();
    EXPECT_TRUE(std::dynamic_pointer_cast<KBChatAppContext>(context));
    // Starting again changes nothing: the same context, each frame once.
    KBChatEngine::start();
    EXPECT_EQ(KBChatContext::shared(), context);
    ASSERT_EQ(bobSends(kAliceBob, "msg", "once").value("s", ""), "1");
    ASSERT_TRUE(waitFor([&] { return shown_->received.size() == 1; }));
    ASSERT_EQ(bobSends(kAliceBob, "msg", "twice").value("s", ""), "1");
    ASSERT_TRUE(waitFor([&] { return shown_->received.size() == 2; }));
    EXPECT_EQ(rows(kAliceBob).size(), 2u);
}

TEST_F(DisplayNamesTest, MessagesShowTheFriendsRemarkAndTheMembersNamesAndRoles) {
    openChatScreens();
    if (HasFatalFailure()) return;
    // Carol stops being an admin after Alice's screen loaded the members:
    // the frames say "3", the screen shows the role it loaded.
    server_->withState([](devhost::State& st) { st.groups[kGroup].members[kCarol].role = "3"; });
    struct Case {
        const char* what;
        std::string token, room;
        std::string nickname, role;
    } cases[] = {
        {"a friend one to one: the remark", bobToken_, kAliceBob, "老鲍", ""},
        {"a friend in the group: the remark, the member's role", bobToken_, kGroup, "老鲍", "3"},
        {"a member who is no friend: the name, the loaded role", carolToken_, kGroup, "Carol", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = shown_->received.size();
        auto reply = call(c.token, "/api/srvc/v2/msgSend",
                          Json{{"d",
                                {{"msg_type", "msg"},
                                 {"msg", c.what},
                                 {"chatroom", c.room},
                                 {"uuid", "ios" + c.room + std::to_string(before)}}}});
        ASSERT_EQ(reply.value("s", ""), "1") << reply.dump();
        ASSERT_TRUE(waitFor([&] { return shown_->received.size() == before + 1; }));
        auto message = shown_->received.back();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->content, c.what);
        EXPECT_EQ(message->nickname, c.nickname);
        if (!c.role.empty()) {
            EXPECT_EQ(message->role, c.role);
        }
    }
}

}  // namespace
}  // namespace chate2e
