// The conversation list: the history search over 1,000 conversations of
// 1,000 messages each (target under 200 ms) and loading 10,000 stored
// conversations into an empty list (target under 100 ms). Each figure is
// the time from the call to its completion on the main thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace {

using chat::store::BGStore;
using chat::store::BGWriteMode;

constexpr int kSearchRooms = 1000;
constexpr int kMessagesPerRoom = 1000;
constexpr int kLoadConversations = 10000;
const std::string kAccount = "M8000001";

// One sandbox for the whole run: the main thread, a temporary home and the
// database in it. Destroyed last, at exit.
void ensureEnvironment() {
    static platform::testing::Harness harness;
    static bool signedIn = [] {
        KBMSGConversation::declareStoreLayout();
        auto session = RXLogonSingleton::shared();
        session->setToken(std::string("bench-token"));
        session->setZv_id(kAccount);
        auto profile = alloc<KBAccountGetModel>();
        profile->zv_id = kAccount;
        profile->user_id = "10000005";
        session->setUserModel(profile);
        return true;
    }();
    (void)signedIn;
}

std::string searchRoom(int r) {
    return std::to_string(10000005) + std::to_string(20000000 + r);
}

// Every room holds `matches` messages beginning with "needle" among
// ordinary ones; the list holds every room.
void seedSearch(int matches) {
    ensureEnvironment();
    static int seeded = -1;
    auto manager = KBChatManager::sharedManager();
    if (seeded != matches) {
        auto store = BGStore::shared();
        for (int r = 0; r < kSearchRooms; ++r) {
            const std::string room = searchRoom(r);
            store->dropTable("BG_" + room);
            std::vector<Ref<NSObject>> rows;
            rows.reserve(kMessagesPerRoom);
            for (int i = 0; i < kMessagesPerRoom; ++i) {
                auto m = alloc<KBMsgListItemModel>();
                m->msg_id = std::to_string(i + 1);
                m->chatroom = room;
                m->sender = "20000001";
                m->msg_type = "msg";
                const bool hit = i % (kMessagesPerRoom / 10) == 7 && i / 100 < matches;
                m->msg = (hit ? "needle " : "message ") + std::to_string(i) + " of " + room;
                m->time = 1767225600000.0 + i;
                m->name = "Sender";
                m->uuid = "ios" + room + std::to_string(i);
                rows.push_back(m);
            }
            store->writeAll("BG_" + room, rows, BGWriteMode::Insert);
        }
        seeded = matches;
    }
    std::vector<RXListItemRef> items;
    for (int r = 0; r < kSearchRooms; ++r) {
        auto c = alloc<KBMSGConversation>();
        c->chatroom = searchRoom(r);
        c->title = "Room " + std::to_string(r);
        c->conversationType = 1;
        c->time = 1767225600000.0 + r;
        items.push_back(c);
    }
    manager->setAllItems(std::move(items));
}

// range(0): messages per room that begin with the keyword (0, 1 or 10).
void BM_HistorySearch(benchmark::State& state) {
    seedSearch(int(state.range(0)));
    auto manager = KBChatManager::sharedManager();
    size_t found = 0;
    for (auto _ : state) {
        bool done = false;
        manager->searchChatHistoryWithKeyword("needle", [&](const auto& rows) {
            found = rows.size();
            done = true;
        });
        if (!platform::testing::waitFor([&] { return done; }, 120)) {
            state.SkipWithError("the search did not complete");
            break;
        }
    }
    state.counters["rooms_found"] = double(found);
}
BENCHMARK(BM_HistorySearch)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_LoadConversations(benchmark::State& state) {
    ensureEnvironment();
    auto manager = KBChatManager::sharedManager();
    auto store = BGStore::shared();
    store->dropTable(kAccount);
    std::vector<Ref<NSObject>> rows;
    for (int i = 0; i < kLoadConversations; ++i) {
        auto c = alloc<KBMSGConversation>();
        c->chatroom = "10000005" + std::to_string(20000000 + i);
        c->title = "Friend " + std::to_string(i);
        c->conversationType = 1;
        c->unread = std::to_string(i % 7);
        c->msg_id = std::to_string(100000 + i);
        c->sender = "20000001";
        c->msg = "the latest message of conversation " + std::to_string(i);
        c->time = 1767225600000.0 + double((i * 7919) % kLoadConversations);
        c->name = "Friend";
        c->uuid = "ios" + std::to_string(i);
        c->msg_type = "msg";
        c->msg_ver = "1";
        c->mapping_key = std::to_string(20000000 + i);
        c->is_mute = "0";
        c->is_top = i % 50 == 0 ? "1" : "0";
        c->loginState = kAccount;
        rows.push_back(c);
    }
    store->writeAll(kAccount, rows, BGWriteMode::InsertOrUpdate);
    size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager->removeAllItems();
        state.ResumeTiming();
        bool done = false;
        manager->getAllConversationFromDBComplete([&] { done = true; });
        if (!platform::testing::waitFor([&] { return done; }, 120)) {
            state.SkipWithError("the load did not complete");
            break;
        }
        listed = manager->allItems().size();
    }
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_LoadConversations)->Unit(benchmark::kMillisecond);

}  // namespace
