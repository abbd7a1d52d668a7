// The conversation list: the history search over 1,000 conversations of
// 1,000 messages each and over 10,000 of 100, the first search of a process
// and the following ones (target under 100 ms, the first included), and loading 10,000 stored
// conversations into an empty list from a database not yet open, with and
// without 10,000 message tables beside them (target under 100 ms). Each
// figure is wall time from the call to its completion on the main thread,
// over several iterations, set beside a bare SQLite baseline of the same
// reads in the same run (the *_over_bare counters). The unread merge: a
// reply of 10,000 rows merged into an empty list and into a list already
// holding those 10,000 conversations (target under 50 ms on the main
// thread; the rows are stored in the background), beside a plain keyed
// merge of the same rows (an unordered map by room, then a sort).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <cstdio>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Core/Runtime.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace {

using chat::store::BGStore;
using chat::store::BGWriteMode;

// The search's layouts: rooms x messages a room (range(1) of the search
// benchmarks picks one).
struct SearchLayout {
    int rooms;
    int messagesPerRoom;
};
constexpr SearchLayout kSearchLayouts[] = {{1000, 1000}, {10000, 100}};
int gSearchRooms = 1000;
int gMessagesPerRoom = 1000;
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
void seedSearch(int matches, int layout = 0) {
    ensureEnvironment();
    static int seeded = -1;
    auto manager = KBChatManager::sharedManager();
    gSearchRooms = kSearchLayouts[layout].rooms;
    gMessagesPerRoom = kSearchLayouts[layout].messagesPerRoom;
    const int want = layout * 100 + matches;
    if (seeded != want) {
        auto store = BGStore::shared();
        for (int r = 0; r < gSearchRooms; ++r) {
            const std::string room = searchRoom(r);
            if (!store->dropTable("BG_" + room)) std::abort();  // stale rows skew the figures
            std::vector<Ref<NSObject>> rows;
            rows.reserve(gMessagesPerRoom);
            for (int i = 0; i < gMessagesPerRoom; ++i) {
                auto m = alloc<KBMsgListItemModel>();
                m->msg_id = std::to_string(i + 1);
                m->chatroom = room;
                m->sender = "20000001";
                m->msg_type = "msg";
                // `matches` hits spread over the room's messages.
                const int step = gMessagesPerRoom / 10;
                const bool hit = i % step == 7 && i / step < matches;
                m->msg = (hit ? "needle " : "message ") + std::to_string(i) + " of " + room;
                m->time = 1767225600000.0 + i;
                m->name = "Sender";
                m->uuid = "ios" + room + std::to_string(i);
                rows.push_back(m);
            }
            store->writeAll("BG_" + room, rows, BGWriteMode::Insert);
        }
        seeded = want;
    }
    std::vector<RXListItemRef> items;
    for (int r = 0; r < gSearchRooms; ++r) {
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
    for (int r = 0; r < gSearchRooms; ++r) tables.push_back("BG_" + searchRoom(r));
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

// The bare side of a search, as a careful hand-written search over the
// same file would run it: one connection kept open, the read of the search
// index and one read of a row by id per room prepared once; each search
// binds the keyword, counts the matches per room and reads the first
// matching row of each room that has one.
class BareSearch {
  public:
    explicit BareSearch(const std::vector<std::string>& tables) {
        if (sqlite3_open_v2(BGStore::defaultPath().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            return;
        sqlite3_prepare_v2(db_,
                           "SELECT tid, rid FROM \"bg.search\" WHERE text >= ?2 COLLATE NOCASE "
                           "AND text < ?3 COLLATE NOCASE AND text LIKE ?1 ESCAPE '\\'",
                           -1, &find_, nullptr);
        sqlite3_stmt* ids = nullptr;
        sqlite3_prepare_v2(db_, "SELECT name, id FROM \"bg.search.tables\"", -1, &ids, nullptr);
        std::unordered_map<std::string, int64_t> idOf;
        while (ids && sqlite3_step(ids) == SQLITE_ROW)
            idOf.emplace(reinterpret_cast<const char*>(sqlite3_column_text(ids, 0)),
                         sqlite3_column_int64(ids, 1));
        sqlite3_finalize(ids);
        for (const auto& table : tables) {
            auto id = idOf.find(table);
            if (id == idOf.end()) continue;
            const std::string sql = "SELECT rowid, * FROM \"" + table + "\" WHERE rowid = ?";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
                rooms_.emplace(id->second, Room{st});
        }
    }
    ~BareSearch() {
        for (auto& [id, room] : rooms_) sqlite3_finalize(room.row);
        sqlite3_finalize(find_);
        sqlite3_close(db_);
    }
    BareSearch(const BareSearch&) = delete;
    BareSearch& operator=(const BareSearch&) = delete;

    // `keyword`: ASCII letters only, so its range's end is its last letter
    // moved on by one. Returns the rows read (one per room found).
    size_t search(const std::string& keyword) {
        if (!find_) return 0;
        const std::string pattern = keyword + "%";
        std::string end = keyword;
        if (!end.empty()) ++end.back();
        size_t rows = 0;
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        for (auto& [id, room] : rooms_) room.count = 0;
        sqlite3_reset(find_);
        sqlite3_bind_text(find_, 1, pattern.data(), int(pattern.size()), SQLITE_STATIC);
        sqlite3_bind_text(find_, 2, keyword.data(), int(keyword.size()), SQLITE_STATIC);
        sqlite3_bind_text(find_, 3, end.data(), int(end.size()), SQLITE_STATIC);
        while (sqlite3_step(find_) == SQLITE_ROW) {
            auto room = rooms_.find(sqlite3_column_int64(find_, 0));
            if (room == rooms_.end()) continue;
            const int64_t rid = sqlite3_column_int64(find_, 1);
            if (room->second.count++ == 0 || rid < room->second.first) room->second.first = rid;
        }
        for (auto& [id, room] : rooms_) {
            if (room.count == 0) continue;
            sqlite3_reset(room.row);
            sqlite3_bind_int64(room.row, 1, room.first);
            while (sqlite3_step(room.row) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(room.row); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(room.row, c));
                ++rows;
            }
        }
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        return rows;
    }

  private:
    struct Room {
        sqlite3_stmt* row = nullptr;
        int64_t count = 0;
        int64_t first = 0;
    };
    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    std::unordered_map<int64_t, Room> rooms_;
};

// range(0): messages per room that begin with the keyword (0, 1 or 10);
// range(1): the layout (0: 1,000 rooms x 1,000, 1: 10,000 rooms x 100).
// Searches after the first: the search readers are open; the bare side
// searches the same number of times, its connection and statements made
// before.
void BM_HistorySearch(benchmark::State& state) {
    seedSearch(int(state.range(0)), int(state.range(1)));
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
    BareSearch bareSearch(searchTables());
    size_t bareRows = bareSearch.search("needle");  // warm, as the engine's readers are
    auto start = Clock::now();
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i)
        bareRows = bareSearch.search("needle");
    auto bare = (Clock::now() - start) / std::max<int64_t>(1, int64_t(state.iterations()));
    reportAgainstBare(state, spent, int64_t(state.iterations()), bare);
    state.counters["rooms_found"] = double(found);
    state.counters["bare_rows"] = double(bareRows);
}
BENCHMARK(BM_HistorySearch)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({10, 1})
    ->Iterations(10)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The first search of a process: nothing open yet but what the app opens
// in the background after its launch (the search's connection, which reads
// the schema: warmup_ms, outside the figure).
// range(1): the layout, as above. The bare side opens its connection and
// prepares its statements inside the figure too, as a first search must.
void BM_HistorySearchFirst(benchmark::State& state) {
    seedSearch(int(state.range(0)), int(state.range(1)));
    size_t found = 0;
    Clock::duration spent{}, warmup{};
    for (auto _ : state) {
        state.PauseTiming();
        coldStart();
        seedSearch(int(state.range(0)), int(state.range(1)));
        const auto warmStart = Clock::now();
        bool ready = false;
        KBChatManager::sharedManager()->prepareSearch([&] { ready = true; });
        if (!platform::testing::waitFor([&] { return ready; }, 120)) {
            state.SkipWithError("the search connection did not open");
            return;
        }
        warmup += Clock::now() - warmStart;
        state.ResumeTiming();
        auto d = timedSearch(found);
        if (d == Clock::duration::max()) {
            state.SkipWithError("the search did not complete");
            return;
        }
        spent += d;
    }
    auto start = Clock::now();
    {
        BareSearch bareSearch(searchTables());
        bareSearch.search("needle");
    }
    auto bare = Clock::now() - start;
    reportAgainstBare(state, spent, int64_t(state.iterations()), bare);
    state.counters["rooms_found"] = double(found);
    state.counters["warmup_ms"] = seconds(warmup) / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_HistorySearchFirst)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->Repetitions(3)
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

// ---- the unread merge of 10,000 rows

std::vector<Ref<KBUnreadListData>> unreadRows(int64_t generation) {
    std::vector<Ref<KBUnreadListData>> rows;
    rows.reserve(kLoadConversations);
    for (int i = 0; i < kLoadConversations; ++i) {
        auto r = alloc<KBUnreadListData>();
        r->chatroom = "10000005" + std::to_string(30000000 + i);
        r->unread = std::to_string(1 + i % 9);
        r->msg_id = std::to_string(generation * 100000 + i);
        r->sender = std::to_string(30000000 + i);
        r->msg = "unread message " + std::to_string(i);
        r->time = 1767225600000.0 + double(generation * 100000 + i);
        r->mapping_key = std::to_string(30000000 + i);
        r->name = "Friend";
        r->uuid = "ios" + std::to_string(i);
        r->msg_type = "msg";
        rows.push_back(r);
    }
    return rows;
}

// A plain keyed merge of the same rows: the floor of any merge.
Clock::duration bareMerge(const std::vector<Ref<KBUnreadListData>>& rows) {
    const auto start = Clock::now();
    std::unordered_map<std::string, size_t> at;
    std::vector<std::pair<double, std::string>> list;
    for (const auto& r : rows) {
        auto [it, added] = at.emplace(*r->chatroom, list.size());
        if (added)
            list.emplace_back(r->time.value_or(0), *r->chatroom);
        else
            list[it->second].first = r->time.value_or(0);
    }
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    benchmark::DoNotOptimize(list);
    return Clock::now() - start;
}

// range(0): 1 when the list already holds the 10,000 conversations.
void BM_UnreadMerge(benchmark::State& state) {
    ensureEnvironment();
    auto manager = KBChatManager::sharedManager();
    int64_t generation = 1;
    Clock::duration spent{}, bare{};
    for (auto _ : state) {
        state.PauseTiming();
        manager->setAllItems({});
        if (state.range(0) != 0) manager->saveDBModelNSArray(unreadRows(generation++));
        platform::testing::runUntilIdle();
        auto rows = unreadRows(generation++);
        state.ResumeTiming();
        const auto start = Clock::now();
        manager->saveDBModelNSArray(rows);
        spent += Clock::now() - start;
        state.PauseTiming();
        bare += bareMerge(rows);
        // The background save, outside the figure.
        platform::testing::runUntilIdle();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["ms_each"] = seconds(spent) / runs * 1e3;
    state.counters["bare_ms"] = seconds(bare) / runs * 1e3;
    state.counters["engine_over_bare"] = seconds(spent) / seconds(bare);
    state.counters["listed"] = double(manager->allItems().size());
}
BENCHMARK(BM_UnreadMerge)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
