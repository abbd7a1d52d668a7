// The copy of the conversation list kept beside the database: what it
// keeps, whose it is, that a damaged or foreign copy is no copy, that a
// process killed while writing it leaves a whole copy, and that the list
// draws from it before the store opens and then takes the store's rows.
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatListSnapshot.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "PhoneClient/Modules/Chat/M/Conversations/ConversationTestKit.h"
#include "Testing/Harness.h"

namespace {

using chat::store::BGStore;
using convtest::conversation;
using convtest::rooms;

std::vector<std::string> roomsOf(const std::vector<Ref<KBMSGConversation>>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c->chatroom.value_or("<none>"));
    return out;
}

std::vector<Ref<KBMSGConversation>> numbered(size_t n, const std::string& prefix = "r") {
    std::vector<Ref<KBMSGConversation>> list;
    for (size_t i = 0; i < n; ++i)
        list.push_back(conversation(prefix + std::to_string(i), double(100000 - i)));
    return list;
}

class KBChatListSnapshotTest : public ::testing::Test {
  protected:
    std::string path() const { return harness.home() + "/list-copy"; }
    platform::testing::Harness harness;
};

TEST_F(KBChatListSnapshotTest, KeepsTheHeadAndEveryUnreadRowOfItsOwnAccount) {
    auto list = numbered(KBChatListSnapshot::kHeadRows + 50);
    list[0]->msg = "你好 😀 \"quoted\"";
    list[0]->is_top = "1";
    list[0]->unread = "3";
    list[KBChatListSnapshot::kHeadRows + 7]->unread = "2";  // further down, unread
    list[KBChatListSnapshot::kHeadRows + 8]->unread = "0";  // further down, read
    ASSERT_TRUE(KBChatListSnapshot::writeFile(path(), "M1", list));

    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "message previews are private";

    auto kept = KBChatListSnapshot::readFile(path(), "M1");
    ASSERT_EQ(kept.size(), KBChatListSnapshot::kHeadRows + 1);
    EXPECT_EQ(kept.back()->chatroom, "r" + std::to_string(KBChatListSnapshot::kHeadRows + 7));
    EXPECT_EQ(kept[0]->msg, "你好 😀 \"quoted\"");
    EXPECT_EQ(kept[0]->is_top, "1");
    EXPECT_EQ(kept[0]->unread, "3");
    EXPECT_EQ(kept[0]->time, list[0]->time);
    EXPECT_EQ(kept[0]->conversationType, list[0]->conversationType);

    EXPECT_TRUE(KBChatListSnapshot::readFile(path(), "M2").empty()) << "another account's copy";
}

TEST_F(KBChatListSnapshotTest, ADamagedCopyIsNoCopy) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"cut short", R"({"account":"M1","rows":[{"$class":"KBMSGConversation","chat)"},
        {"not an object", R"([1,2,3])"},
        {"rows not a list", R"({"account":"M1","rows":{}})"},
        {"account not text", R"({"account":1,"rows":[]})"},
        {"rows of another class or without a room",
         R"({"account":"M1","rows":[{"$class":"NSObject"},{"$class":"KBMSGConversation"},7]})"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        std::ofstream(path(), std::ios::trunc) << text;
        EXPECT_TRUE(KBChatListSnapshot::readFile(path(), "M1").empty());
    }
    EXPECT_TRUE(KBChatListSnapshot::readFile(harness.home() + "/none", "M1").empty());
}

// A writer killed with SIGKILL at a random moment of a stream of writes
// leaves one of the copies it wrote, whole.
TEST_F(KBChatListSnapshotTest, AKillWhileWritingLeavesAWholeCopy) {
    const auto small = numbered(3, "a");
    const auto large = numbered(KBChatListSnapshot::kHeadRows, "b");
    ASSERT_TRUE(KBChatListSnapshot::writeFile(path(), "M1", small));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                (void)KBChatListSnapshot::writeFile(path(), "M1", i % 2 ? small : large);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        auto kept = roomsOf(KBChatListSnapshot::readFile(path(), "M1"));
        EXPECT_TRUE(kept == roomsOf(small) || kept == roomsOf(large)) << kept.size() << " rows";
    }
}

class KBChatListSnapshotManagerTest : public KBChatListSnapshotTest {
  protected:
    void SetUp() override {
        convtest::signIn(kOwn, kOwn, "10000005");
        manager = KBChatManager::sharedManager();
    }
    static constexpr const char* kOwn = "M000000777";
    Ref<KBChatManager> manager;
};

// The copy draws the list without opening the store; the first load puts
// the store's rows in its place (a room deleted meanwhile goes, a newer
// message shows), and the copy is written again from them.
TEST_F(KBChatListSnapshotManagerTest, TheCopyDrawsFirstAndTheStoredRowsReplaceIt) {
    {
        auto store = BGStore::open(BGStore::defaultPath());
        ASSERT_TRUE(store);
        for (auto* room : {"g1", "g2"}) {
            auto c = conversation(room, room[1] == '1' ? 200.0 : 100.0);
            c->msg = std::string("stored ") + room;
            c->loginState = kOwn;
            ASSERT_TRUE(store->save(kOwn, c.get()));
        }
    }
    auto stale = numbered(0);
    for (auto* room : {"gone", "g2", "g1"}) {
        auto c = conversation(room, 50.0);
        c->msg = "stale";
        stale.push_back(c);
    }
    ASSERT_TRUE(KBChatListSnapshot::writeFile(KBChatListSnapshot::defaultPath(), kOwn, stale));

    ASSERT_TRUE(manager->showListSnapshot());
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"gone", "g2", "g1"}));
    EXPECT_FALSE(BGStore::sharedIsOpen()) << "the copy is read without the store";
    EXPECT_FALSE(manager->showListSnapshot()) << "a list already shown is left alone";

    bool loaded = false;
    manager->getAllConversationFromDBComplete([&] { loaded = true; });
    platform::testing::runUntilIdle();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(rooms(*manager), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(manager->conversations().front()->msg, "stored g1");

    KBChatListSnapshot::flush();
    auto kept = KBChatListSnapshot::load(kOwn);
    EXPECT_EQ(roomsOf(kept), (std::vector<std::string>{"g1", "g2"}));

    // An unread merge and a delete are kept for the next launch too.
    manager->saveDBModelNSArray({convtest::unreadRow("g3", "1", 300)});
    ASSERT_TRUE(manager->deleteConversation(manager->conversations().back()));
    KBChatListSnapshot::flush();
    EXPECT_EQ(roomsOf(KBChatListSnapshot::load(kOwn)), (std::vector<std::string>{"g3", "g1"}));
}

TEST_F(KBChatListSnapshotManagerTest, NoCopyOrNobodySignedInShowsNothing) {
    EXPECT_FALSE(manager->showListSnapshot());
    ASSERT_TRUE(
        KBChatListSnapshot::writeFile(KBChatListSnapshot::defaultPath(), kOwn, numbered(2)));
    RXLogonSingleton::shared()->setZv_id(std::string());
    EXPECT_FALSE(manager->showListSnapshot());
    EXPECT_TRUE(manager->conversations().empty());
}

}  // namespace
