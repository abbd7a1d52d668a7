// The conversation list: the history search over 1,000 conversations of
// 1,000 messages each, the first search of a process and the following ones
// (target under 100 ms, the first included), and loading 10,000 stored
// conversations into an empty list from a database not yet open, with and
// without 10,000 message tables beside them (target under 100 ms). Each
// figure is wall time from the call to its completion on the main thread,
// over several iterations, set beside a bare SQLite baseline of the same
// reads in the same run (the *_over_bare counters).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Core/Runtime.h"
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

using Clock = std::chrono::steady_clock;

void signIn() {
    auto session = RXLogonSingleton::shared();
    session->setToken(std::string("bench-token"));
    session->setZv_id(kAccount);
    auto profile = alloc<KBAccountGetModel>();
    profile->zv_id = kAccount;
    profile->user_id = "10000005";
    session->setUserModel(profile);
}

// One sandbox for the whole run: the main thread, a temporary home and the
// database in it. Destroyed last, at exit.
void ensureEnvironment() {
    static platform::testing::Harness harness;
    static bool signedIn = [] {
        KBMSGConversation::declareStoreLayout();
        signIn();
        return true;
    }();
    (void)signedIn;
}

// As a new process finds it: no connection open, no list, no search readers;
// the files on disk stay.
void coldStart() {
    platform::Runtime::current().clear();
    signIn();
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A bare SQLite read of every row of `tables` whose "BG_msg" begins with
// `keyword`, or of every row when `keyword` is empty, on a connection
// opened for it: the baseline of a search and of a cold load.
size_t bareRead(const std::vector<std::string>& tables, const char* keyword) {
    sqlite3* db = nullptr;
    size_t rows = 0;
    if (sqlite3_open_v2(BGStore::defaultPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        for (const auto& table : tables) {
            std::string sql = "SELECT rowid, * FROM \"" + table + "\"";
            if (*keyword) sql += " WHERE BG_msg LIKE ? ESCAPE '\\'";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
            std::string pattern = std::string(keyword) + "%";
            if (*keyword) sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                }
                ++rows;
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return rows;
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
            if (!store->dropTable("BG_" + room)) std::abort();  // stale rows skew the figures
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

std::vector<std::string> searchTables() {
    std::vector<std::string> tables;
    for (int r = 0; r < kSearchRooms; ++r) tables.push_back("BG_" + searchRoom(r));
    return tables;
}

// One search from the call to its completion on the main thread.
Clock::duration timedSearch(size_t& found) {
    auto manager = KBChatManager::sharedManager();
    bool done = false;
    auto start = Clock::now();
    manager->searchChatHistoryWithKeyword("needle", [&](const auto& rows) {
        found = rows.size();
        done = true;
    });
    if (!platform::testing::waitFor([&] { return done; }, 120)) return Clock::duration::max();
    return Clock::now() - start;
}

void reportAgainstBare(benchmark::State& state, Clock::duration spent, int64_t runs,
                       Clock::duration bare) {
    const double each = seconds(spent) / double(runs);
    state.counters["ms_each"] = each * 1e3;
    state.counters["bare_ms"] = seconds(bare) * 1e3;
    state.counters["engine_over_bare"] = each / seconds(bare);
}

// range(0): messages per room that begin with the keyword (0, 1 or 10).
// Searches after the first: the search readers are open.
void BM_HistorySearch(benchmark::State& state) {
    seedSearch(int(state.range(0)));
    size_t found = 0;
    timedSearch(found);  // the first one is measured apart
    Clock::duration spent{};
    for (auto _ : state) {
        auto d = timedSearch(found);
        if (d == Clock::duration::max()) {
            state.SkipWithError("the search did not complete");
            return;
        }
        spent += d;
    }
    auto start = Clock::now();
    size_t bareRows = bareRead(searchTables(), "needle");
    auto bare = Clock::now() - start;
    reportAgainstBare(state, spent, int64_t(state.iterations()), bare);
    state.counters["rooms_found"] = double(found);
    state.counters["bare_rows"] = double(bareRows);
}
BENCHMARK(BM_HistorySearch)
    ->Arg(0)
    ->Arg(1)
    ->Arg(10)
    ->Iterations(10)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The first search of a process: nothing open yet.
void BM_HistorySearchFirst(benchmark::State& state) {
    seedSearch(int(state.range(0)));
    size_t found = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        coldStart();
        seedSearch(int(state.range(0)));
        state.ResumeTiming();
        auto d = timedSearch(found);
        if (d == Clock::duration::max()) {
            state.SkipWithError("the search did not complete");
            return;
        }
        spent += d;
    }
    auto start = Clock::now();
    bareRead(searchTables(), "needle");
    auto bare = Clock::now() - start;
    reportAgainstBare(state, spent, int64_t(state.iterations()), bare);
    state.counters["rooms_found"] = double(found);
}
BENCHMARK(BM_HistorySearchFirst)
    ->Arg(1)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The own conversation table with kLoadConversations rows; with
// `messageTables`, each conversation's message table is there too (one
// stored message each), as on a phone with a long chat history.
void seedConversations(bool messageTables) {
    ensureEnvironment();
    static int seeded = -1;
    if (seeded == int(messageTables)) return;
    auto store = BGStore::shared();
    if (!store->dropTable(kAccount)) std::abort();  // stale rows would skew the figures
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
    if (messageTables) {
        // Tables made by the store itself, each with a row, one
        // transaction per thousand tables to keep the seeding short.
        for (int base = 0; base < kLoadConversations; base += 1000) {
            std::vector<Ref<NSObject>> one(1);
            for (int i = base; i < base + 1000; ++i) {
                auto m = alloc<KBMsgListItemModel>();
                m->chatroom = "10000005" + std::to_string(20000000 + i);
                m->msg_id = std::to_string(100000 + i);
                m->msg = "the latest message of conversation " + std::to_string(i);
                m->sender = "20000001";
                m->time = 1767225600000.0 + i;
                one[0] = m;
                store->writeAll("BG_" + *m->chatroom, one, BGWriteMode::Insert);
            }
        }
    }
    seeded = int(messageTables);
}

// range(0): 1 when 10,000 message tables sit beside the conversation table.
void BM_LoadConversations(benchmark::State& state) {
    seedConversations(state.range(0) != 0);
    size_t listed = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        coldStart();
        auto manager = KBChatManager::sharedManager();
        state.ResumeTiming();
        auto start = Clock::now();
        bool done = false;
        manager->getAllConversationFromDBComplete([&] { done = true; });
        if (!platform::testing::waitFor([&] { return done; }, 120)) {
            state.SkipWithError("the load did not complete");
            return;
        }
        spent += Clock::now() - start;
        listed = manager->allItems().size();
    }
    auto start = Clock::now();
    size_t bareRows = bareRead({kAccount}, "");
    auto bare = Clock::now() - start;
    reportAgainstBare(state, spent, int64_t(state.iterations()), bare);
    state.counters["listed"] = double(listed);
    state.counters["bare_rows"] = double(bareRows);
}
BENCHMARK(BM_LoadConversations)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
