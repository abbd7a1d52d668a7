// The launch of a signed-in user with a history: the store opens in the
// background, so nothing on the main thread opens, waits for or reads it
// while the tab shell and the chats list come up, and the list ends up
// showing the stored rows, whatever the copy kept for the launch said.
#include <mutex>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatListSnapshot.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "devhost/State.h"
#include "tests/app/Shell/AppShellFixture.h"

namespace shelltest {
namespace {

using chat::store::BGStore;

class AppLaunchStoreTest : public AppShellTest {
  protected:
    void TearDown() override { BGStore::setMainThreadUseHook({}); }

    // A signed-in session the host knows, cached as a restart finds it.
    void cacheSession() {
        std::string token;
        server_->withState(
            [&](devhost::State& st) { token = st.createSession("10000001", kAlice).token; });
        JTCache::sharedCache()->setObject(token, JTCacheKeys::kToken);
        auto profile = alloc<KBAccountGetModel>();
        profile->zv_id = kAlice;
        profile->user_id = "10000001";
        profile->saveData();
    }

    std::mutex m;
    std::vector<std::string> mainUses;
};

TEST_F(AppLaunchStoreTest, NothingReadsTheStoreOnTheMainThreadAndTheStoredRowsWin) {
    KBMSGConversation::declareStoreLayout();
    {
        auto store = BGStore::open(BGStore::defaultPath());
        ASSERT_TRUE(store);
        for (int i = 0; i < 50; ++i) {
            auto c = alloc<KBMSGConversation>();
            c->chatroom = "90" + std::to_string(i);
            c->conversationType = 2;
            c->time = 1767225600000.0 + i;
            c->msg = "stored " + std::to_string(i);
            c->msg_type = "msg";
            c->loginState = kAlice;
            ASSERT_TRUE(store->save(kAlice, c.get()));
        }
    }
    // A copy from an earlier run that no longer matches the store.
    auto stale = alloc<KBMSGConversation>();
    stale->chatroom = "99";
    stale->conversationType = 2;
    stale->time = 1767225700000.0;
    stale->msg = "stale copy";
    stale->msg_type = "msg";
    ASSERT_TRUE(KBChatListSnapshot::writeFile(KBChatListSnapshot::defaultPath(), kAlice, {stale}));
    cacheSession();

    BGStore::setMainThreadUseHook([this](const char* what) {
        std::lock_guard lock(m);
        mainUses.emplace_back(what);
    });
    launch();
    ASSERT_TRUE(tabBar());
    ASSERT_TRUE(waitUntil([&] {
        settle(0.1);
        return shows("stored 49");
    })) << "the stored rows are listed";
    EXPECT_FALSE(shows("stale copy"));
    auto manager = KBChatManager::sharedManager();
    EXPECT_EQ(manager->conversations().size(), 50u);
    // The unread list of the launch has come and gone as well.
    ASSERT_TRUE(waitUntil([&] { return !requestLog("/api/srvc/v2/unreadListGet").empty(); }));
    settle();
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(mainUses.empty())
            << mainUses.size() << " uses, the first: " << mainUses.front();
    }
    // The copy follows the store for the next launch.
    KBChatListSnapshot::flush();
    auto kept = KBChatListSnapshot::load(kAlice);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front()->msg, "stored 49");
}

// Frames the socket brings while the launch is still opening the store:
// none waits for the open on the main thread, each is stored once, and in
// the order it came, with those that came after the open behind them.
TEST_F(AppLaunchStoreTest, FramesPushedDuringTheLaunchAreStoredOnceInTheirOrder) {
    const std::string room = "2000000077";
    auto frame = [&](int id, const std::string& text) {
        return JsonValue{{"p", "msgSend"},
                         {"msg_id", std::to_string(id)},
                         {"sender", "10000002"},
                         {"chatroom", room},
                         {"msg_type", "msg"},
                         {"msg", text},
                         {"time", 1767225600000.0 + id},
                         {"t", 1767225600000.0 + id},
                         {"uuid", "ios" + room + std::to_string(id)},
                         {"name", "Bob"},
                         {"role", ""},
                         {"ref_g", ""},
                         {"at_uids", JsonValue::array()},
                         {"del", ""},
                         {"del_by", ""}}
            .dump();
    };
    cacheSession();
    BGStore::setMainThreadUseHook([this](const char* what) {
        std::lock_guard lock(m);
        mainUses.emplace_back(what);
    });
    // The first frames come before anything opened the store (their write
    // starts the open), the next ones while the launch goes on.
    installMessageFrameHandler();
    ASSERT_FALSE(BGStore::sharedIsOpen());
    std::vector<std::string> sent;
    auto push = [&](int from, int to, const std::string& word) {
        for (int id = from; id <= to; ++id) {
            sent.push_back(word + " " + std::to_string(id));
            KBMessage::shared()->didReceiveMessage(frame(id, sent.back()));
        }
    };
    push(1, 20, "before");
    launch();
    push(21, 30, "launch");
    KBMessage::shared()->didReceiveMessage(frame(7, "before 7"));  // pushed twice
    ASSERT_TRUE(tabBar());
    ASSERT_TRUE(waitUntil([] { return BGStore::sharedIsOpen(); }));
    push(31, 40, "open");
    ASSERT_TRUE(waitUntil([&] { return !requestLog("/api/srvc/v2/unreadListGet").empty(); }));
    settle();
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(mainUses.empty())
            << mainUses.size() << " uses, the first: " << mainUses.front();
    }
    BGStore::setMainThreadUseHook({});
    std::vector<std::string> stored;
    ASSERT_TRUE(waitUntil([&] {
        stored.clear();
        for (const auto& row :
             BGStore::shared()->query("BG_" + room, KBMsgListItemModel::classInfo()))
            if (auto msg = std::dynamic_pointer_cast<KBMsgListItemModel>(row.record))
                stored.push_back(msg->msg.value_or(""));
        return stored.size() >= sent.size();
    }));
    EXPECT_EQ(stored, sent);
}

}  // namespace
}  // namespace shelltest
