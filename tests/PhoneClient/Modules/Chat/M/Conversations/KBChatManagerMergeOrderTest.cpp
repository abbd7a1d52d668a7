// Unread merges that arrive out of order, or while the list is being loaded
// from the database, never take a conversation back to an older message.
#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Conversations/ConversationTestKit.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"
#include "Testing/Harness.h"

namespace {

using convtest::rooms;
using convtest::unreadRow;

// An unread row whose latest message has the service id `msgId`.
Ref<KBUnreadListData> latest(const std::string& room, const std::string& msgId,
                             const std::string& unread, double time) {
    auto r = unreadRow(room, unread, time);
    r->msg_id = msgId;
    return r;
}

class KBChatManagerMergeOrderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        convtest::signIn("M000000777", std::string("M000000777"), "10000007");
        manager = KBChatManager::sharedManager();
    }
    Ref<KBMSGConversation> listed(const std::string& room) const {
        for (const auto& c : manager->conversations())
            if (c->chatroom == room) return c;
        return nullptr;
    }

    platform::testing::Harness harness;
    Ref<KBChatManager> manager;
};

TEST_F(KBChatManagerMergeOrderTest, AnOlderRowNeverReplacesANewerOne) {
    struct Case {
        const char* name;
        std::string listedId, incomingId;
        std::string expectedId, expectedUnread;
    } cases[] = {
        {"newer id replaces", "41", "42", "42", "incoming"},
        {"same id replaces (the count may have changed)", "42", "42", "42", "incoming"},
        {"older id is ignored", "42", "41", "42", "listed"},
        {"by number, not as text", "100", "99", "100", "listed"},
        {"ids that are not numbers decide nothing", "abc", "abb", "abb", "incoming"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->removeAllItems();
        manager->saveDBModelNSArray({latest("R-1", c.listedId, "listed", 100)});
        manager->saveDBModelNSArray({latest("R-1", c.incomingId, "incoming", 50)});
        ASSERT_EQ(rooms(*manager), (std::vector<std::string>{"R-1"}));
        EXPECT_EQ(listed("R-1")->msg_id, c.expectedId);
        EXPECT_EQ(listed("R-1")->unread, c.expectedUnread);
    }
    platform::testing::runUntilIdle();
    // What is stored is what is listed.
    auto stored = manager->getConversationForChatRoom("R-1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->msg_id, "abb");
}

TEST_F(KBChatManagerMergeOrderTest, AnOverlappingOlderReplyStillAddsRoomsItAloneNames) {
    manager->saveDBModelNSArray({latest("R-1", "9", "3", 900)});
    manager->saveDBModelNSArray({latest("R-1", "7", "1", 700), latest("R-2", "5", "1", 500)});
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-1", "R-2"}));
    EXPECT_EQ(listed("R-1")->msg_id, "9");
    EXPECT_EQ(manager->getNumber(), "4");
}

TEST_F(KBChatManagerMergeOrderTest, AMergeMadeWhileALoadRunsSurvivesTheLoad) {
    manager->saveDBModelNSArray({latest("R-a", "10", "1", 100), latest("R-b", "20", "1", 200)});
    platform::testing::runUntilIdle();

    // The load reads on the table queue and replaces the list on the main
    // thread; the merge happens on the main thread in between.
    int calls = 0;
    manager->getAllConversationFromDBComplete([&] { ++calls; });
    manager->saveDBModelNSArray({latest("R-a", "11", "2", 300), latest("R-c", "30", "1", 50)});
    platform::testing::runUntilIdle();

    ASSERT_EQ(calls, 1);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-a", "R-b", "R-c"}));
    ASSERT_TRUE(listed("R-a"));
    EXPECT_EQ(listed("R-a")->msg_id, "11");
    EXPECT_EQ(listed("R-a")->unread, "2");
    EXPECT_EQ(manager->getNumber(), "4");

    // A later load finds the merge stored, and nothing is laid over twice.
    manager->getAllConversationFromDBComplete([&] { ++calls; });
    platform::testing::runUntilIdle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-a", "R-b", "R-c"}));
    EXPECT_EQ(listed("R-a")->msg_id, "11");
}

TEST_F(KBChatManagerMergeOrderTest, TwoLoadsAndMergesInterleaved) {
    manager->saveDBModelNSArray({latest("R-a", "1", "1", 100)});
    platform::testing::runUntilIdle();
    int calls = 0;
    manager->getAllConversationFromDBComplete([&] { ++calls; });
    manager->saveDBModelNSArray({latest("R-a", "2", "2", 200)});
    manager->getAllConversationFromDBComplete([&] { ++calls; });
    manager->saveDBModelNSArray({latest("R-b", "3", "1", 300)});
    platform::testing::runUntilIdle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-b", "R-a"}));
    EXPECT_EQ(listed("R-a")->msg_id, "2");
}

TEST_F(KBChatManagerMergeOrderTest, TheCachedUnreadTimeNeverGoesBack) {
    struct Step {
        RXText t;
        RXText expectedCached;
    } steps[] = {
        {std::string("2000"), std::string("2000")},
        {std::string("1000"), std::string("2000")},  // an overtaken reply
        {std::string("2000"), std::string("2000")},
        {std::string("3000"), std::string("3000")},
        {std::string("20000"), std::string("20000")},  // by number, not as text
        {std::string("9999"), std::string("20000")},
    };
    for (const auto& step : steps) {
        auto reply = alloc<KBUnreadListGetModel>();
        reply->s = "1";
        reply->m = "";
        reply->t = step.t;
        reply->saveToDisk();
        auto cached = KBUnreadListGetModel::getMsg();
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->t, step.expectedCached) << "after " << step.t.value_or("-");
    }
}

}  // namespace
