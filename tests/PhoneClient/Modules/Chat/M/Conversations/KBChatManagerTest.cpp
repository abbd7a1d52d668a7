// The conversation list against a real SQLite file in the test's home: the
// display order, the badge, chat-room ids, making conversations, the
// unread merge, updates and deletes, loading, the reset, the read receipt.
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Kits/Logging/LogCapture.h"
#include "PhoneClient/Modules/Chat/M/Conversations/ConversationTestKit.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Profile/ApiServerFixture.h"

namespace {

using chat::store::BGStore;
using convtest::conversation;
using convtest::rooms;
using convtest::setList;
using convtest::unreadRow;

// Account numbers differ per test so rows of one test never meet another.
std::string freshZv() {
    static int next = 1000000;
    return "M" + std::to_string(next++);
}

bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

class KBChatManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        own = freshZv();
        convtest::signIn(own, own, kOwnUserId);
        manager = KBChatManager::sharedManager();
    }
    // Loads the list and waits for the completion; how often it ran.
    int load() {
        int calls = 0;
        manager->getAllConversationFromDBComplete([&] { ++calls; });
        platform::testing::runUntilIdle();
        return calls;
    }
    int64_t storedRows() { return BGStore::shared()->count(own).value_or(-1); }

    static constexpr const char* kOwnUserId = "10000005";
    platform::testing::Harness harness;
    std::string own;
    Ref<KBChatManager> manager;
};

TEST_F(KBChatManagerTest, SortsPinnedFirstThenNewestKeepingTies) {
    struct Entry {
        std::string room;
        std::optional<double> time;
        RXText top;
    };
    struct Case {
        const char* name;
        std::vector<Entry> in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"pinned first, newest first",
         {{"A", 300, ""}, {"B", 100, "1"}, {"C", 200, "1"}, {"D", 400, ""}},
         {"C", "B", "D", "A"}},
        {"ties keep their order",
         {{"y", 100, "1"}, {"x", 100, "1"}, {"w", 100, std::nullopt}, {"z", 100, std::nullopt}},
         {"y", "x", "w", "z"}},
        {"no time sorts last within its group",
         {{"n", std::nullopt, "1"}, {"p", 5, "1"}, {"q", std::nullopt, ""}, {"r", 1, ""}},
         {"p", "n", "r", "q"}},
        {"only \"1\" pins: \"0\" and no flag are both unpinned",
         {{"a", 1, "0"}, {"b", 2, std::nullopt}, {"c", 0, "1"}, {"d", 3, "yes"}},
         {"c", "d", "b", "a"}},
        {"times compare as numbers",
         {{"s", 9, ""}, {"t", 10, ""}, {"u", 1e12, ""}},
         {"u", "t", "s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Ref<KBMSGConversation>> list;
        for (const auto& e : c.in) list.push_back(conversation(e.room, e.time, e.top));
        setList(*manager, list);
        manager->updateAllConversation();
        EXPECT_EQ(rooms(*manager), c.out);
    }
}

TEST_F(KBChatManagerTest, BadgeSumsTheUnreadCounts) {
    struct Case {
        std::vector<RXText> unread;
        std::optional<std::string> badge;
    };
    const Case cases[] = {
        {{"3", "abc", ""}, "3"},                // text that is not a number counts 0
        {{"60", "40"}, "99+"},                  // above 99
        {{"99"}, "99"},                         //
        {{"100"}, "99+"},                       //
        {{"0", "0"}, std::nullopt},             // nothing unread
        {{}, std::nullopt},                     // an empty list
        {{"12abc", std::nullopt}, "12"},        // leading digits; an absent count is 0
        {{"2147483647", "2147483647"}, "99+"},  // no 32-bit wrap-around
    };
    for (const auto& c : cases) {
        std::vector<Ref<KBMSGConversation>> list;
        int n = 0;
        for (const auto& u : c.unread) {
            list.push_back(conversation("r" + std::to_string(n++), 1, std::nullopt, u));
        }
        setList(*manager, list);
        EXPECT_EQ(manager->getNumber(), c.badge) << ::testing::PrintToString(c.unread);
    }
}

TEST_F(KBChatManagerTest, ChatRoomIdsWithOwnIdFive) {
    convtest::signIn(own, own, "5");
    struct Peer {
        std::string userId;
        std::string room;
    };
    // The peer that orders first as text goes in front.
    for (const Peer& p : {Peer{"3", "35"}, Peer{"7", "57"}, Peer{"12", "125"}}) {
        EXPECT_EQ(manager->getChatRoomForUserID(p.userId), p.room) << p.userId;
    }
    // The own id is removed only as the exact prefix or suffix of the room.
    // The splitting rule this replaces answered "" for "35" and "125" (a
    // short peer id written first); here both rooms of a pair give the peer.
    const Peer rooms[] = {
        {"7", "57"},     {"3", "35"}, {"12", "125"},
        {"123", "1235"}, {"", "12"},  // the own id is not part of it
        {"", "454"},                  // the own id only inside: not a room of ours
        {"", "5"},                    // the own id alone
        {"", ""},
    };
    for (const auto& r : rooms) {
        EXPECT_EQ(manager->getUserIdForChatRoom(r.room), r.userId) << r.room;
    }
}

TEST_F(KBChatManagerTest, ChatRoomIdsRoundTripForRealIds) {
    for (const std::string peer : {"10000001", "10000009", "1000000", "100000050"}) {
        const std::string room = manager->getChatRoomForUserID(peer);
        EXPECT_EQ(room.size(), peer.size() + 8);
        EXPECT_EQ(manager->getUserIdForChatRoom(room), peer) << room;
    }
}

TEST_F(KBChatManagerTest, ChatRoomIdsWithoutOwnProfileFindNoPeer) {
    RXLogonSingleton::shared()->setUserModel(nullptr);
    EXPECT_EQ(manager->getUserIdForChatRoom("1000000110000005"), "");
    EXPECT_EQ(manager->getChatRoomForUserID("10000001"), "10000001");
}

TEST_F(KBChatManagerTest, ConversationWithTargetTakesGroupThenFriend) {
    convtest::cacheContacts({convtest::person("10000002", "Remark", "Bob", "1", "0"),
                             convtest::person("10000003", "", "Carol", std::nullopt, "1"),
                             convtest::person("2000000001", "Shadow", "NotUsed")},
                            {convtest::group("2000000001", "Team", "1", "1")});
    struct Case {
        std::string room;
        int64_t type;
        std::string title;
        std::string top;
        std::string mute;
    };
    const Case cases[] = {
        {"2000000001", 2, "Team", "1", "1"},          // a group wins over anything else
        {"1000000210000005", 1, "Remark", "1", "0"},  // the friend's remark
        {"1000000310000005", 1, "Carol", "", "1"},    // an empty remark: the name
        {"1000000510000009", 1, "", "", ""},          // nobody known
        {"2000000099", 2, "", "", ""},                // ten characters: a group id
        {"20000000011", 1, "", "", ""},               // eleven: one-to-one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        auto made = KBMSGConversation::conversationWithTarget(c.room);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->chatroom, c.room);
        EXPECT_EQ(made->conversationType, c.type);
        EXPECT_EQ(made->title.value_or(""), c.title);
        EXPECT_EQ(made->is_top.value_or(""), c.top);
        EXPECT_EQ(made->is_mute.value_or(""), c.mute);
    }
    EXPECT_EQ(storedRows(), 0);  // nothing is saved
}

TEST_F(KBChatManagerTest, GetForDataCopiesTheRowAndNamesOneToOneByRemarkElseNickname) {
    convtest::cacheContacts({convtest::person("10000002", "Remark", "Bob")},
                            {convtest::group("2000000001", "Team")});
    auto row = alloc<KBUnreadListData>();
    row->chatroom = "1000000210000005";
    row->unread = "4";
    row->msg_id = "1042";
    row->sender = "10000002";
    row->msg = "hi";
    row->time = 1767225600123.0;
    row->ref_g = "g";
    row->is_at = "1";
    row->mapping_key = "10000002";
    row->name = "Bob";
    row->uuid = "ios1";
    row->role = "3";
    row->msg_type = "msg";
    row->msg_ver = "9";
    auto c = manager->getForData(*row);
    EXPECT_EQ(c->toDictionary(),
              JsonValue::parse(R"({"index":0,"title":"Remark","conversationType":1,
        "chatroom":"1000000210000005","unread":"4","msg_id":"1042","sender":"10000002",
        "msg":"hi","time":1767225600123.0,"ref_g":"g","is_at":"1","name":"Bob","uuid":"ios1",
        "role":"3","msg_type":"msg","msg_ver":"9","mapping_key":"10000002"})"))
        << c->toDictionary().dump();

    // Without a remark the friend's own name, as the open chat shows it.
    convtest::cacheContacts({convtest::person("10000002", "", "Bob")},
                            {convtest::group("2000000001", "Team")});
    EXPECT_EQ(manager->getForData(*row)->title, "Bob");

    row->mapping_key = "10000077";  // no such friend: no title
    EXPECT_EQ(manager->getForData(*row)->title, "");
    row->chatroom = "2000000001";  // a group keeps the group's name
    EXPECT_EQ(manager->getForData(*row)->title, "Team");
}

TEST_F(KBChatManagerTest, UnreadMergeSkipsMassSendsAndReplacesInPlace) {
    auto x = conversation("R-x", 100);
    auto y = conversation("R-y", 100);
    auto z = conversation("R-z", 100);
    setList(*manager, {x, y, z});

    manager->saveDBModelNSArray({});
    manager->saveDBModelNSArray({unreadRow("R-s", "5", 900, "skip-123")});
    platform::testing::runUntilIdle();
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-x", "R-y", "R-z"}));
    EXPECT_EQ(storedRows(), 0);

    // Equal times: the sort keeps the merged order, so positions show.
    manager->saveDBModelNSArray({unreadRow("R-y", "7", 100, "ios-1"),
                                 unreadRow("R-w", "2", 100),  // no uuid: merged
                                 unreadRow("R-v", "1", 100, "skipmass")});
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-x", "R-y", "R-z", "R-w"}));
    auto merged = manager->conversations()[1];
    EXPECT_NE(merged, y);
    EXPECT_EQ(merged->unread, "7");

    platform::testing::runUntilIdle();
    EXPECT_EQ(storedRows(), 2);
    auto stored = manager->getConversationForChatRoom("R-y");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->unread, "7");
    EXPECT_EQ(stored->loginState, own);
    EXPECT_EQ(manager->getConversationForChatRoom("R-v"), nullptr);
}

TEST_F(KBChatManagerTest, MergedRowsSortNewestFirst) {
    setList(*manager, {conversation("R-old", 100)});
    manager->saveDBModelNSArray({unreadRow("R-new", "1", 500), unreadRow("R-mid", "1", 300)});
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-new", "R-mid", "R-old"}));
}

TEST_F(KBChatManagerTest, UpdateConversationReportsWhatTheStoreDid) {
    auto listed = conversation("R-1", 100, std::nullopt, "3");
    setList(*manager, {listed});

    auto stranger = conversation("R-2", 100);
    EXPECT_FALSE(manager->updateConversation(stranger));
    EXPECT_EQ(manager->getConversationForChatRoom("R-2"), nullptr);
    EXPECT_FALSE(manager->updateConversation(nullptr));

    auto opened = conversation("R-1", 100, std::nullopt, "0");
    EXPECT_TRUE(manager->updateConversation(opened));
    EXPECT_EQ(manager->conversations().front(), opened);
    auto stored = manager->getConversationForChatRoom("R-1");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->unread, "0");
    EXPECT_EQ(stored->loginState, own);

    // Saving again finds the same row by (loginState, chatroom).
    opened->unread = "1";
    EXPECT_TRUE(manager->updateConversation(opened));
    EXPECT_EQ(storedRows(), 1);
    EXPECT_EQ(manager->getConversationForChatRoom("R-1")->unread, "1");
}

TEST_F(KBChatManagerTest, UpdateIsFalseWhenTheStoreRefusesTheTableName) {
    // An account number the table-name pattern refuses: nothing is written
    // and the refusal is logged.
    RXLogonSingleton::shared()->setZv_id(std::string("M 1; DROP"));
    RXLogonSingleton::shared()->setUserModel(nullptr);
    auto listed = conversation("R-1", 100);
    setList(*manager, {listed});
    kits::testing::LogCapture log;
    EXPECT_FALSE(manager->updateConversation(listed));
    EXPECT_TRUE(contains(log.texts(kits::LogFlag::Error), "refused a table name"));
}

TEST_F(KBChatManagerTest, AnUpdateIsNotOvertakenByAnEarlierQueuedMerge) {
    manager->saveDBModelNSArray({unreadRow("R-1", "7", 100)});
    auto opened = manager->conversations().front();
    opened->unread = "0";
    EXPECT_TRUE(manager->updateConversation(opened));
    platform::testing::runUntilIdle();
    EXPECT_EQ(manager->getConversationForChatRoom("R-1")->unread, "0");
}

TEST_F(KBChatManagerTest, DeleteRemovesTheRowButLeavesTheList) {
    manager->saveDBModelNSArray({unreadRow("R-1", "1", 100), unreadRow("R-2", "1", 200)});
    platform::testing::runUntilIdle();
    ASSERT_EQ(storedRows(), 2);

    EXPECT_FALSE(manager->deleteConversation(conversation("R-9")));
    EXPECT_EQ(storedRows(), 2);

    EXPECT_TRUE(manager->deleteConversation(conversation("R-1")));
    EXPECT_EQ(storedRows(), 1);
    EXPECT_EQ(manager->getConversationForChatRoom("R-1"), nullptr);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-2", "R-1"}));
}

TEST_F(KBChatManagerTest, LoadingReplacesTheListAndTwiceDoesNotDuplicate) {
    manager->saveDBModelNSArray(
        {unreadRow("R-a", "1", 100), unreadRow("R-b", "2", 300), unreadRow("R-c", "3", 200)});
    platform::testing::runUntilIdle();
    setList(*manager, {conversation("R-ghost", 999)});  // listed, never stored

    kits::testing::LogCapture log;
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-b", "R-c", "R-a"}));
    EXPECT_TRUE(contains(log.texts(kits::LogFlag::Info), "从数据库中加载会话"));
    EXPECT_TRUE(contains(log.texts(kits::LogFlag::Info), "获取数据3个"));

    EXPECT_EQ(load(), 1);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-b", "R-c", "R-a"}));
    EXPECT_EQ(manager->conversations().front()->unread, "2");
}

TEST_F(KBChatManagerTest, LoadingSeesMergesQueuedBeforeIt) {
    manager->saveDBModelNSArray({unreadRow("R-a", "1", 100)});
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-a"}));
}

TEST_F(KBChatManagerTest, LoadingWithoutAccountNumberCompletesEmpty) {
    setList(*manager, {conversation("R-1", 1)});
    RXLogonSingleton::shared()->setZv_id(std::string());
    kits::testing::LogCapture log;
    EXPECT_EQ(load(), 1);
    EXPECT_TRUE(manager->allItems().empty());
    EXPECT_TRUE(contains(log.texts(kits::LogFlag::Error), "加载会话失败"));
}

TEST_F(KBChatManagerTest, AResetDuringALoadDropsItsRows) {
    manager->saveDBModelNSArray({unreadRow("R-a", "1", 100)});
    platform::testing::runUntilIdle();
    manager->removeAllItems();
    int calls = 0;
    manager->getAllConversationFromDBComplete([&] { ++calls; });
    manager->clearSql();
    platform::testing::runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(manager->allItems().empty());
}

TEST_F(KBChatManagerTest, ResetTwiceEqualsOnceAndKeepsTheTables) {
    manager->saveDBModelNSArray({unreadRow("R-a", "1", 100), unreadRow("R-b", "1", 200)});
    platform::testing::runUntilIdle();
    auto socket = KBMessage::shared();
    ASSERT_EQ(socket->webScoket(), nullptr);  // never opened

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        manager->clearSql();
        EXPECT_TRUE(manager->allItems().empty());
        EXPECT_EQ(RXLogonSingleton::shared()->zv_id(), "");
        EXPECT_EQ(KBChatManager::ownAccountNumber(), std::nullopt);
        EXPECT_EQ(RXLogonSingleton::shared()->token(), "tok-conv");  // not touched here
        EXPECT_EQ(socket->webScoket(), nullptr);
        EXPECT_TRUE(socket->isActiveClose());
        EXPECT_FALSE(socket->isConnect());
        EXPECT_EQ(socket->socketStatus(), 0);
        EXPECT_FALSE(socket->hasHeartBeatTimer());
    }
    EXPECT_EQ(storedRows(), 2);

    // The same account signs in again: its rows come back.
    convtest::signIn(own, own, kOwnUserId);
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-b", "R-a"}));
}

TEST_F(KBChatManagerTest, TheServersAccountNumberNamesTheTable) {
    const std::string server = own;  // "M…" as the server keeps it
    std::string typed = server;
    typed[0] = 'm';  // typed in lower case at sign-in
    struct Case {
        std::optional<std::string> typed;
        std::optional<std::string> profile;
        std::optional<std::string> table;
    };
    const Case cases[] = {
        {typed, server, server},        // the profile's number wins
        {typed, std::nullopt, server},  // before the profile: the server's case
        {server, std::nullopt, server},
        {server, std::string("M9999999"), server},  // another account's profile is not used
        {std::string(), server, std::nullopt},      // signed out
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto session = RXLogonSingleton::shared();
        session->setZv_id(c.typed);
        Ref<KBAccountGetModel> profile;
        if (c.profile) {
            profile = alloc<KBAccountGetModel>();
            profile->zv_id = c.profile;
            profile->user_id = kOwnUserId;
        }
        session->setUserModel(profile);
        EXPECT_EQ(KBChatManager::ownAccountNumber(), c.table)
            << c.typed.value_or("<nil>") << " / " << c.profile.value_or("<nil>");
    }

    // End to end: rows saved under one spelling load under the other.
    convtest::signIn(typed, server, kOwnUserId);
    manager->saveDBModelNSArray({unreadRow("R-a", "1", 100)});
    platform::testing::runUntilIdle();
    manager->clearSql();
    convtest::signIn(server, std::nullopt, kOwnUserId);
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-a"}));
    EXPECT_TRUE(BGStore::shared()->tableExists(server));
    EXPECT_FALSE(BGStore::shared()->tableExists(typed));
}

TEST_F(KBChatManagerTest, GroupConversationWithGroupIdPrefersTheStoredRow) {
    convtest::cacheContacts({}, {convtest::group("2000000001", "Team")});
    manager->saveDBModelNSArray({unreadRow("2000000001", "4", 100)});
    platform::testing::runUntilIdle();

    auto stored = KBMSGConversation::groupConversationWithGroupId("2000000001");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->unread, "4");
    EXPECT_EQ(stored->loginState, own);

    auto fresh = KBMSGConversation::groupConversationWithGroupId("1000000510000009");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->unread, std::nullopt);
    EXPECT_EQ(fresh->conversationType, 1);
}

TEST_F(KBChatManagerTest, AddConversationGoesBehindAPinnedFirstEntry) {
    setList(*manager, {conversation("R-top", 1, "1"), conversation("R-2", 2)});
    manager->addConversation(conversation("R-new", 3));
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-top", "R-new", "R-2"}));
    EXPECT_EQ(manager->getConversationForChatRoom("R-new")->loginState, own);

    manager->addConversation(conversation("R-2", 9));  // listed already: nothing
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-top", "R-new", "R-2"}));
    EXPECT_EQ(storedRows(), 1);

    setList(*manager, {conversation("R-2", 2)});
    manager->addConversation(conversation("R-first", 3));
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-first", "R-2"}));
}

TEST_F(KBChatManagerTest, ListHelpersWithoutCallers) {
    setList(*manager, {conversation("R-1"), conversation("R-2"), conversation("R-3")});
    manager->reloadConversationModelToTop(conversation("R-3"));
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"R-3", "R-1", "R-2"}));
    auto first = manager->conversations().front();
    manager->reloadConversationModelToTop(conversation("R-3"));  // first already
    EXPECT_EQ(manager->conversations().front(), first);

    auto c = conversation("R-7");
    manager->addConversationModel(c);
    EXPECT_EQ(manager->conversationModelForConversationId("R-7"), c);
    EXPECT_EQ(manager->conversationModelForConversationId("R-8"), nullptr);
    manager->removeConversationModel(conversation("R-7"));
    EXPECT_TRUE(manager->allConversationModels().empty());

    manager->saveDBModelNSArray({unreadRow("R-1", "1", 1)});
    platform::testing::runUntilIdle();
    ASSERT_TRUE(BGStore::shared()->tableExists(own));
    manager->deletToKBMSGConversationDb();
    EXPECT_FALSE(BGStore::shared()->tableExists(own));
}

class KBChatManagerReadTest : public apitest::ApiServerTest {};

TEST_F(KBChatManagerReadTest, ReadReceiptPostsRoomAndLatestMessage) {
    server.route("/api/srvc/v1/msgRead", apitest::jsonReply(R"({"s":"1","m":""})"));
    signIn();
    auto c = conversation("1000000210000005", 1);
    c->msg_id = "1042";
    auto manager = KBChatManager::sharedManager();
    manager->readConversation(c);
    manager->readConversation(nullptr);
    ASSERT_TRUE(platform::testing::waitFor([&] { return !seen("/api/srvc/v1/msgRead").empty(); }));
    auto sent = seen("/api/srvc/v1/msgRead");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(JsonValue::parse(sent.front().body),
              JsonValue::parse(R"({"d":{"chatroom":"1000000210000005","msg_id":"1042"}})"));
    platform::testing::runUntilIdle();
}

}  // namespace
